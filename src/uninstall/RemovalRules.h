#pragma once
// What the uninstaller must never remove, whatever its data file says. The
// data file can be damaged, edited by hand or written to do harm; these
// rules stand between it and the machine. Pure functions: the uninstaller
// feeds them the real system folders at run time.
#include <string>
#include <vector>

namespace ux {

// A path in one spelling: backslashes only, no empty, "." or ".."
// components, no trailing dots or blanks on a component (the file system
// drops them too), no trailing backslash except on a drive root ("C:\").
// "" when the path is not absolute ("X:\..." or "\\server\share\...") or
// could not name a plain file: a device or "\\?\" prefix, a stream (":"),
// wildcard, quote, control character, or ".." above the root.
std::string NormalizePath(const std::string& path);

// Folders the uninstaller protects. Paths are normalised when added;
// folders that the system does not have (empty) are ignored.
struct TProtectedFolders {
    // Nothing inside these is ever removed (the Windows folder).
    std::vector<std::string> Trees;
    // These folders themselves are never removed, nor any folder that holds
    // one of them; what is inside them may be (Program Files, Common Files,
    // profiles and their root, every shell folder).
    std::vector<std::string> Folders;
    void AddTree(const std::string& path);
    void AddFolder(const std::string& path);
};

// Why the file or folder at `path` must not be removed, or "" when it may
// be (a folder still only when it is empty, which the caller checks).
std::string RefusePath(const std::string& path, const TProtectedFolders& folders);

// A registry path "ROOT\key\subkey": the root as its HKEY_ name and the
// key below it with single backslashes.
struct TRegistryPath {
    std::string Root;  // "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER" or "HKEY_CLASSES_ROOT"
    std::string Key;   // "Software\Vendor\Product"; "" for the root itself
};

// Why the whole key (with its subkeys) must not be deleted, or "". On
// success `out` holds the key to delete.
std::string RefuseRegistryKey(const std::string& path, TRegistryPath& out);
// Why value `name` of the key must not be deleted, or "".
std::string RefuseRegistryValue(const std::string& path, const std::string& name, TRegistryPath& out);
// The product's entry in the list of installed programs: only a key
// directly below "...\CurrentVersion\Uninstall" of HKEY_LOCAL_MACHINE.
std::string RefuseUninstallKey(const std::string& path, TRegistryPath& out);

}  // namespace ux
