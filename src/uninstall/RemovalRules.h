#pragma once
// What the uninstaller must never remove, whatever its data file says. The
// data file can be damaged, edited by hand or written to do harm; these
// rules stand between it and the machine. Pure functions: the uninstaller
// feeds them the real system folders at run time.
#include <string>
#include <vector>

#include "uninstall/UninstallTexts.h"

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
    // Nothing inside these is ever removed (the Windows folder, the
    // profiles of other users), each with the reason given for it.
    std::vector<std::string> Trees;
    std::vector<std::string> TreeReasons;
    // These folders themselves are never removed, nor any folder that holds
    // one of them; what is inside them may be (Program Files, Common Files,
    // profiles and their root, every shell folder).
    std::vector<std::string> Folders;
    // A product installed for one user: its seal lies where that user can
    // write it, so its data file vouches for nothing outside the user's
    // own profile. When set, every path outside it is refused.
    std::string OnlyInside;
    void AddTree(const std::string& path, const std::string& reason = texts::kWhyWindows);
    void AddFolder(const std::string& path);
};

// Why the file or folder at `path` must not be removed, or "" when it may
// be (a folder still only when it is empty, which the caller checks).
// Network paths (UNC names and the administrative shares behind them) and
// device names are refused outright: what they reach is not this machine's
// file system as the rules see it.
std::string RefusePath(const std::string& path, const TProtectedFolders& folders);
// The same for a file, which may in addition never lie directly in a
// drive root ("C:\boot.ini"): no setup puts its files there.
std::string RefuseFile(const std::string& path, const TProtectedFolders& folders);
// True when a component of the path is a device name ("NUL", "com1",
// "LPT1.txt", "CONIN$"), which opens the device instead of a file.
bool HasDeviceName(const std::string& path);
// True when two paths name the same place in the one spelling of
// NormalizePath (letter case ignored, as FoldCase ignores it).
bool SamePath(const std::string& a, const std::string& b);
// The text with its letter case folded the way names of files and
// registry keys ignore it: two spellings of one name give the same text.
// On Windows that is every alphabet's letters ("Łódź" and "ŁÓDŹ", "Ωμέγα"
// and "ΩΜΈΓΑ"), through the system's own table; elsewhere, where the
// rules only run in tests, ASCII letters.
std::string FoldCase(const std::string& text);

// A registry path "ROOT\key\subkey": the root as its HKEY_ name and the
// key below it with single backslashes.
struct TRegistryPath {
    std::string Root;  // "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER" or "HKEY_CLASSES_ROOT"
    std::string Key;   // "Software\Vendor\Product"; "" for the root itself
};

// What the registry rules know about the data file whose lines they judge.
struct TRegistryContext {
    // The data file's seal matched: its KEY=* lines are the keys the setup
    // recorded as created by it, and its value lines the values it wrote.
    // Without a seal a line may have been added by anyone who could write
    // the file, and only the refusal list judges it.
    bool Sealed = false;
    // The product's own key below "...\CurrentVersion\Uninstall" (the one
    // whose command names this data file); "" when there is none.
    std::string OwnEntry;
    // The data file's KEY=* lines: a value inside such a key belongs to the
    // product when the key itself may go.
    std::vector<std::string> CreatedKeys;
    // A product installed for one user (its seal under HKEY_CURRENT_USER,
    // which that user can write): nothing but HKEY_CURRENT_USER is touched,
    // whatever the data file says.
    bool UserOnly = false;
};

// Why the whole key (with its subkeys) must not be deleted, or "". On
// success `out` holds the key to delete. The 32-bit view (Wow6432Node) and
// the classes (HKEY_CLASSES_ROOT, Software\Classes) are each judged as the
// one key they are.
std::string RefuseRegistryKey(const std::string& path, TRegistryPath& out,
                              const TRegistryContext& context = TRegistryContext());
// Why value `name` of the key must not be deleted, or "".
std::string RefuseRegistryValue(const std::string& path, const std::string& name, TRegistryPath& out,
                                const TRegistryContext& context = TRegistryContext());
// The product's entry in the list of installed programs: only a key
// directly below "...\CurrentVersion\Uninstall" of HKEY_LOCAL_MACHINE, or
// of HKEY_CURRENT_USER for a product installed for one user (`user`).
std::string RefuseUninstallKey(const std::string& path, TRegistryPath& out, bool user = false);

}  // namespace ux
