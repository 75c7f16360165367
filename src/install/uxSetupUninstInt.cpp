#include "install/uxSetupUninstInt.h"

#include <cstdio>

#include "base/Exceptions.h"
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

std::string InstallDateText(int year, int month, int day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year % 10000, month % 100, day % 100);
    return text;
}

void TUninstallINF::AddActiveX(const std::string& path) {
    if (Files.IndexOf(path) >= 0 && ActiveX.IndexOf(path) < 0) ActiveX.Add(path);
}

void WriteActiveXSection(const std::string& dataFile, const TStringList& servers) {
    if (servers.Count() > 0) {
        ReplaceIniSection(dataFile, kActiveXSection, servers);
        return;
    }
    TStringList lines;
    try {
        lines.LoadFromFile(dataFile);
    } catch (const Exception&) {
        return;  // nothing to remove from
    }
    int i = lines.IndexOf(std::string("[") + kActiveXSection + "]");
    if (i < 0) return;
    lines.Delete(i);
    while (i < lines.Count() && (lines[i].empty() || lines[i][0] != '[')) lines.Delete(i);
    lines.SaveToFile(dataFile);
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

std::string UninstallerPath() {
    const std::string inSystem = ExpandMacros("<SystemDir>\\uxUninst.exe");
    // Looked up at run time: 32-bit Windows versions without WOW64 lack them.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    typedef BOOL(WINAPI * TIsWow64Process)(HANDLE, PBOOL);
    typedef UINT(WINAPI * TGetSystemWow64Directory)(LPSTR, UINT);
    auto isWow64 = reinterpret_cast<TIsWow64Process>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    auto wow64Dir = reinterpret_cast<TGetSystemWow64Directory>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetSystemWow64DirectoryA")));
    BOOL wow64 = FALSE;
    if (!isWow64 || !wow64Dir || !isWow64(GetCurrentProcess(), &wow64) || !wow64) return inSystem;
    char dir[MAX_PATH] = {};
    UINT n = wow64Dir(dir, sizeof dir);
    if (n == 0 || n >= sizeof dir) return inSystem;
    return JoinPath(std::string(dir, n), "uxUninst.exe");
}

void TUninstallINF::Save(const std::string& dataFile) {
    if (!ProgramName.empty()) {
        UninstallKeyPath = std::string("HKEY_LOCAL_MACHINE\\") + kUninstallRegKey + ProgramName;
        const std::string uninstaller = UninstallerPath();
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(std::string("\\") + kUninstallRegKey + ProgramName, true))
            throw ERegistryException("Failed to set data for 'DisplayName'");
        reg.WriteString("DisplayName", ProgramName);
        reg.WriteString("UninstallString", UninstallString(uninstaller, dataFile));
        reg.WriteString("SilentUninstall", SilentUninstallString(uninstaller, dataFile));
        // The name deployment tools look for; the same command.
        reg.WriteString("QuietUninstallString", SilentUninstallString(uninstaller, dataFile));
        SYSTEMTIME today;
        GetLocalTime(&today);
        reg.WriteString("InstallDate", InstallDateText(today.wYear, today.wMonth, today.wDay));
        reg.CloseKey();
        if (!UninstallIcon.empty()) {
            const std::string index = ExpandMacros("<SystemDir>\\uxUninst.dat");
            WriteProfile(index, "Uninstall Icons", ProgramName, UninstallIcon);
            FlushIniFile(index);
        }
    }
    if (Files.Count() > 0) ReplaceIniSection(dataFile, "Files", Files);
    if (Folders.Count() > 0) ReplaceIniSection(dataFile, "Folders", Folders);

    {
        TProfileFlush flush(dataFile);
        WriteProfiles(dataFile);
    }
    // After the profile writes have reached the file: the section goes last.
    if (Files.Count() > 0) WriteActiveXSection(dataFile, ActiveX);
    if (Texts.Count() > 0) ReplaceIniSection(dataFile, kTextsSection, Texts);
}

void TUninstallINF::WriteProfiles(const std::string& dataFile) {
    WriteProfile(dataFile, "General", "ProgramName", ProgramName);
    WriteProfile(dataFile, "General", "AfterUninstall", AfterUninstall);
    WriteProfile(dataFile, "General", "AfterUninstallParamString", AfterUninstallParams);
    for (int i = 0; i < RegistryKeys.Count(); ++i) WriteProfile(dataFile, "Registry", RegistryKeys[i], "*");
    for (int i = 0; i < RegistryValues.Count(); ++i) {
        const std::string& v = RegistryValues[i];
        std::size_t eq = v.find('=');
        if (eq == std::string::npos) WriteProfile(dataFile, "Registry", v, "");
        else WriteProfile(dataFile, "Registry", v.substr(0, eq), v.substr(eq + 1));
    }
    // Without a registration there is no key: an empty name with "*" would
    // ask the uninstaller to delete whatever an empty path means to it.
    if (!UninstallKeyPath.empty()) WriteProfile(dataFile, "UninstallKey", UninstallKeyPath, "*");
}

std::string TUninstallINF::GetUninstallCommand(const std::string& programName) {
    if (programName.empty()) return "";
    const std::string key = std::string("\\") + kUninstallRegKey + programName;
    // Read access is all that reading the command needs: asking for full
    // access would hide the product from a user who may not write to
    // HKEY_LOCAL_MACHINE, and the uninstaller asks for its own rights.
    TRegistryEx reg(HKEY_LOCAL_MACHINE);
    try {
        if (!reg.OpenKeyReadOnly(key)) return "";
        if (reg.ValueExists("SilentUninstall")) return reg.ReadString("SilentUninstall");
        if (reg.ValueExists("UninstallString")) return reg.ReadString("UninstallString");
    } catch (const Exception&) {
    }
    return "";
}

std::string TUninstallINF::GetQuietUninstallCommand(const std::string& programName) {
    if (programName.empty()) return "";
    TRegistryEx reg(HKEY_LOCAL_MACHINE);
    try {
        if (!reg.OpenKeyReadOnly(std::string("\\") + kUninstallRegKey + programName)) return "";
        for (const char* name : {"QuietUninstallString", "SilentUninstall"})
            if (reg.ValueExists(name)) {
                std::string command = reg.ReadString(name);
                if (!Trim(command).empty()) return command;
            }
    } catch (const Exception&) {
    }
    return "";
}

bool TUninstallINF::IsRegistered(const std::string& programName) {
    if (programName.empty()) return false;
    TRegistryEx reg(HKEY_LOCAL_MACHINE);
    return reg.KeyExists(std::string("\\") + kUninstallRegKey + programName);
}

#endif

}  // namespace ux
