#include "install/uxSetupUninstInt.h"

#include "install/tsUtils.h"
#include "install/vqUtils.h"

#ifdef _WIN32
#include <windows.h>

#include "install/Registry.h"
#endif

namespace ux {

std::string UninstallString(const std::string& uninstaller, const std::string& dataFile) {
    return QuoteProgram(uninstaller) + " " + QuoteProgram(dataFile);
}

std::string SilentUninstallString(const std::string& uninstaller, const std::string& dataFile) {
    return QuoteProgram(uninstaller) + " /silent " + QuoteProgram(dataFile);
}

#ifdef _WIN32

namespace {

void WriteProfile(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value) {
    if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()))
        throw EWriteError("Unable to write to " + file);
}

// Flushes the profile cache of the data file on every way out of Save.
struct TProfileFlush {
    explicit TProfileFlush(const std::string& f) : file(f) {}
    ~TProfileFlush() { FlushIniFile(file); }
    std::string file;
};

}  // namespace

void TUninstallINF::Save(const std::string& dataFile) {
    if (!ProgramName.empty()) {
        UninstallKeyPath = std::string("HKEY_LOCAL_MACHINE\\") + kUninstallRegKey + ProgramName;
        const std::string uninstaller = ExpandMacros("<SystemDir>\\uxUninst.exe");
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(std::string("\\") + kUninstallRegKey + ProgramName, true))
            throw ERegistryException("Failed to set data for 'DisplayName'");
        reg.WriteString("DisplayName", ProgramName);
        reg.WriteString("UninstallString", UninstallString(uninstaller, dataFile));
        reg.WriteString("SilentUninstall", SilentUninstallString(uninstaller, dataFile));
        reg.CloseKey();
        if (!UninstallIcon.empty()) {
            const std::string index = ExpandMacros("<SystemDir>\\uxUninst.dat");
            WriteProfile(index, "Uninstall Icons", ProgramName, UninstallIcon);
            FlushIniFile(index);
        }
    }
    if (Files.Count() > 0) ReplaceIniSection(dataFile, "Files", Files);
    if (Folders.Count() > 0) ReplaceIniSection(dataFile, "Folders", Folders);

    TProfileFlush flush(dataFile);
    WriteProfile(dataFile, "General", "ProgramName", ProgramName);
    WriteProfile(dataFile, "General", "AfterUninstall", AfterUninstall);
    WriteProfile(dataFile, "General", "AfterUninstallParamString", AfterUninstallParams);
    for (int i = 0; i < RegistryKeys.Count(); ++i) WriteProfile(dataFile, "Registry", RegistryKeys[i], "*");
    for (int i = 0; i < RegistryValues.Count(); ++i) {
        const std::string& v = RegistryValues[i];
        std::size_t eq = v.find('=');
        if (eq == std::string::npos)
            WriteProfile(dataFile, "Registry", v, "");
        else
            WriteProfile(dataFile, "Registry", v.substr(0, eq), v.substr(eq + 1));
    }
    // Without a registration there is no key: an empty name with "*" would
    // ask the uninstaller to delete whatever an empty path means to it.
    if (!UninstallKeyPath.empty()) WriteProfile(dataFile, "UninstallKey", UninstallKeyPath, "*");
}

std::string TUninstallINF::GetUninstallCommand(const std::string& programName) {
    if (programName.empty()) return "";
    const std::string key = std::string("\\") + kUninstallRegKey + programName;
    TRegistryEx reg(HKEY_LOCAL_MACHINE);
    try {
        if (!reg.OpenKeyReadOnly(key)) return "";
        reg.CloseKey();
        // Full access, as the removal of the earlier version needs it.
        TRegistry full(HKEY_LOCAL_MACHINE);
        if (!full.OpenKey(key, false)) return "";
        if (full.ValueExists("SilentUninstall")) return full.ReadString("SilentUninstall");
        if (full.ValueExists("UninstallString")) return full.ReadString("UninstallString");
    } catch (const Exception&) {
    }
    return "";
}

#endif

}  // namespace ux
