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

    std::string ProgramName;     // key name and display name
    std::string AfterUninstall;  // program the uninstaller runs at the end
    std::string AfterUninstallParams;
    std::string UninstallKeyPath;  // set by Save
    std::string UninstallIcon;     // value under "Uninstall Icons" in the shared index

    TStringList Files;           // files and links to remove
    TStringList Folders;         // created folders, outermost first
    TStringList RegistryKeys;    // ROOT\key, deleted whole
    TStringList RegistryValues;  // ROOT\key=value name
    TStringList ActiveX;         // COM servers among Files, unregistered before deletion
    TStringList Texts;           // "N=text": the product's texts for the uninstaller

    // Adds a COM server that the setup registered, when it is one of the
    // files recorded for removal (the uninstaller must unregister it before
    // it deletes the file; a server the setup did not install is not ours).
    // Paths compare without regard to case; each is kept once.
    void AddActiveX(const std::string& path);

#ifdef _WIN32
    // Registers the product (when it has a name) and writes the data file.
    // Registry and file errors are raised to the caller.
    void Save(const std::string& dataFile);
    // The command that removes an installed product ("SilentUninstall"
    // preferred), or "" when there is none.
    static std::string GetUninstallCommand(const std::string& programName);
    // The command that removes it without asking anyone:
    // "QuietUninstallString", else "SilentUninstall"; never the interactive
    // "UninstallString". "" when there is none.
    static std::string GetQuietUninstallCommand(const std::string& programName);
    // True while the product's entry is in the list of installed programs.
    static bool IsRegistered(const std::string& programName);

private:
    // [General], [Registry] and [UninstallKey], through the profile functions.
    void WriteProfiles(const std::string& dataFile);
#endif
};

// Location of the uninstall entries below HKEY_LOCAL_MACHINE.
inline constexpr const char* kUninstallRegKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The two command lines of the uninstall entry: the quoted uninstaller, a
// blank, optionally "/silent" and a blank, the quoted data file.
std::string UninstallString(const std::string& uninstaller, const std::string& dataFile);
std::string SilentUninstallString(const std::string& uninstaller, const std::string& dataFile);

// The COM servers' section of the data file: written after the other
// sections, so that data files without it read as before. Replaced
// together with [Files] (its lines are a part of them): a new files list
// replaces it, and an empty server list then removes it.
inline constexpr const char* kActiveXSection = "ActiveX";
void WriteActiveXSection(const std::string& dataFile, const TStringList& servers);

// The texts the uninstaller shows, in their own section placed last: an
// uninstaller that predates it ignores it, and one that finds none shows
// its defaults.
inline constexpr const char* kTextsSection = "Texts";

// The install date as the list of installed programs keeps it: yyyymmdd.
std::string InstallDateText(int year, int month, int day);

#ifdef _WIN32
// Where the uninstaller is, as the list of installed programs must name it:
// "<SystemDir>\uxUninst.exe", except on 64-bit Windows, where a 32-bit
// setup's system folder is really the 32-bit one (SysWOW64), which a
// 64-bit program reading the entry would not look into.
std::string UninstallerPath();
#endif

}  // namespace ux
