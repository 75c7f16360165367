#pragma once
// Whether this account may install: write access to the system folders and
// to the machine's registry, tried by writing and removing a test file and
// a test value.
#include <windows.h>

#include <string>

namespace ux {

// Program Files, Windows and system folders, then HKEY_CURRENT_USER\Software,
// HKEY_LOCAL_MACHINE\Software and HKEY_CLASSES_ROOT\Classes, stopping at the
// first that cannot be written.
bool CheckWriteAccess();
// Creates the folder (macros allowed) when missing, creates and deletes a
// file in it, and removes again the folders it created.
bool CanWriteFolder(const std::string& macroFolder);
// Writes and deletes the value "CheckWriteKey.TestValue" in the key,
// creating the key first when missing and deleting it again afterwards.
bool CanWriteRegistryKey(HKEY root, const std::string& keyPath);

}  // namespace ux
