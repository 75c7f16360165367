#pragma once
// What the uninstaller asks of the system, in UTF-8: the forms of a path,
// the folders it must never remove and the entries of the list of
// installed programs. Every call that carries text is the system's wide
// (W) form; nothing here passes through a code page.
#include <windows.h>

#include <string>
#include <vector>

#include "uninstall/RemovalRules.h"
#include "uninstall/UninstallSeal.h"

namespace ux {

// The path as the file functions take it. A full path that the old limit
// of 260 characters could cut reaches them with the "\\?\" prefix, which
// works whether or not long paths are enabled for programs; it is given
// in the one spelling of NormalizePath, since the prefix turns off the
// system's own clean-up of the name. Shorter paths, and anything
// NormalizePath refuses, stay as they are.
std::string SystemPathForm(const std::string& path);
// A path the system gave back, without the "\\?\" (or "\\?\UNC\") prefix.
std::string WithoutLongPrefix(const std::string& path);

// The long form of an existing path ("C:\Program Files\..." for
// "C:\PROGRA~1\...") and its short form; "" when the system cannot tell.
std::string LongPathName(const std::string& path);
std::string ShortPathName(const std::string& path);

// A string value (REG_SZ or REG_EXPAND_SZ, unexpanded) of an open key, up
// to its first null; "" when there is none.
std::string RegistryString(HKEY key, const std::string& name);

// The folders of this system that are never removed: the Windows folder
// (with all it holds), Program Files and Common Files (both views), every
// profile and its root, every shell folder of the user, of all users and
// of every other profile (whose contents are never removed either), each
// as written and in its long form.
TProtectedFolders SystemProtectedFolders();

// The current user's profile folder ("C:\Users\me").
std::string UserProfileFolder();
// The entries of the list of installed programs, for the seal: the
// machine's, then the current user's.
std::vector<TUninstallEntry> ReadUninstallEntries();

// The names of a registry key's subkeys, read before anything is changed
// below it.
std::vector<std::string> SubkeyNames(HKEY key);

}  // namespace ux
