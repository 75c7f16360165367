#pragma once
// What uninstall must undo, collected while the setup runs and written at
// its end: the per-product uninstall data file read by the separate
// uninstaller "uxUninst.exe", the product's entry in the system's list of
// installed programs, and its line in the shared "uxUninst.dat" index.
#include <string>

#include "base/StringList.h"

namespace ux {

class TUninstallINF {
public:
    TUninstallINF() = default;
    TUninstallINF(const TUninstallINF&) = delete;
    TUninstallINF& operator=(const TUninstallINF&) = delete;

    std::string ProgramName;         // key name and display name
    std::string AfterUninstall;      // program the uninstaller runs at the end
    std::string AfterUninstallParams;
    std::string UninstallKeyPath;    // set by Save
    std::string UninstallIcon;       // value under "Uninstall Icons" in the shared index

    TStringList Files;           // files and links to remove
    TStringList Folders;         // created folders, outermost first
    TStringList RegistryKeys;    // ROOT\key, deleted whole
    TStringList RegistryValues;  // ROOT\key=value name

#ifdef _WIN32
    // Registers the product (when it has a name) and writes the data file.
    // Registry and file errors are raised to the caller.
    void Save(const std::string& dataFile);
    // The command that removes an installed product ("SilentUninstall"
    // preferred), or "" when there is none.
    static std::string GetUninstallCommand(const std::string& programName);
#endif
};

// Location of the uninstall entries below HKEY_LOCAL_MACHINE.
inline constexpr const char* kUninstallRegKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The two command lines of the uninstall entry: the quoted uninstaller, a
// blank, optionally "/silent" and a blank, the quoted data file.
std::string UninstallString(const std::string& uninstaller, const std::string& dataFile);
std::string SilentUninstallString(const std::string& uninstaller, const std::string& dataFile);

}  // namespace ux
