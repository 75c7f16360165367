#pragma once
// Helpers of the install-action tests: reading the registry, profile files
// and shell links back through the system, without the code under test.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

namespace ux::test {

inline std::string ExeFolder() {
    char buf[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, buf, MAX_PATH);
    std::string p = buf;
    return p.substr(0, p.find_last_of('\\'));
}

// Fixture DLLs are built next to the tests, in tools/<name>/.
inline std::string FixturePath(const std::string& tool, const std::string& file) {
    return ExeFolder() + "\\tools\\" + tool + "\\" + file;
}

inline bool KeyExists(HKEY root, const std::string& path) {
    HKEY k;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

// Type and bytes of a value; type REG_NONE when it is missing.
inline DWORD RegValue(HKEY root, const std::string& path, const std::string& name, std::string* bytes) {
    HKEY k;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return REG_NONE;
    DWORD type = REG_NONE, size = 0;
    if (RegQueryValueExA(k, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        RegCloseKey(k);
        return REG_NONE;
    }
    std::string data(size, '\0');
    RegQueryValueExA(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
    RegCloseKey(k);
    data.resize(size);
    if (bytes) *bytes = data;
    return type;
}

inline std::string RegString(HKEY root, const std::string& path, const std::string& name) {
    std::string s;
    if (RegValue(root, path, name, &s) != REG_SZ) return "<missing>";
    return s.c_str();
}

inline void RegDeleteAll(HKEY root, const std::string& path) {
    RegDeleteTreeA(root, path.c_str());
    RegDeleteKeyA(root, path.c_str());
}

inline void RegSetString(HKEY root, const std::string& path, const std::string& name, const std::string& value) {
    HKEY k;
    RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExA(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
}

inline std::string ProfileString(const std::string& file, const std::string& section, const std::string& key) {
    char buf[1024] = {};
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "<missing>", buf, sizeof buf, file.c_str());
    return buf;
}

inline bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string SystemFolderPath(int csidl) {
    char buf[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, buf, csidl, FALSE)) return "";
    return buf;
}

struct TLinkRead {
    bool ok = false;
    std::string target, arguments, icon, workDir, description;
    int iconIndex = -1;
    WORD hotKey = 0;
};

inline TLinkRead ReadLink(const std::string& path) {
    TLinkRead r;
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            std::wstring w(path.begin(), path.end());
            if (SUCCEEDED(file->Load(w.c_str(), STGM_READ))) {
                char buf[1024] = {};
                link->GetPath(buf, sizeof buf, nullptr, SLGP_RAWPATH);
                r.target = buf;
                buf[0] = 0;
                link->GetArguments(buf, sizeof buf);
                r.arguments = buf;
                buf[0] = 0;
                link->GetIconLocation(buf, sizeof buf, &r.iconIndex);
                r.icon = buf;
                buf[0] = 0;
                link->GetWorkingDirectory(buf, sizeof buf);
                r.workDir = buf;
                buf[0] = 0;
                link->GetDescription(buf, sizeof buf);
                r.description = buf;
                link->GetHotkey(&r.hotKey);
                r.ok = true;
            }
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return r;
}

}  // namespace ux::test
