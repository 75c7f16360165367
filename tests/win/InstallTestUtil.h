#pragma once
// Helpers of the install-action tests: reading the registry, profile files
// and shell links back through the system, without the code under test.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "base/WideText.h"

namespace ux::test {

// Paths, names and texts are UTF-8 and reach the system in its wide
// forms, so that they hold characters of any script; the registry's raw
// bytes (RegValue) are read as the ANSI call gives them.

inline std::string ExeFolder() {
    std::string p = ModuleFileName(nullptr);
    return p.substr(0, p.find_last_of('\\'));
}

// Fixture DLLs are built next to the tests, in tools/<name>/.
inline std::string FixturePath(const std::string& tool, const std::string& file) {
    return ExeFolder() + "\\tools\\" + tool + "\\" + file;
}

inline bool KeyExists(HKEY root, const std::string& path) {
    HKEY k;
    if (RegOpenKeyExW(root, TWide(path), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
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

// A REG_SZ value as UTF-8, or "<missing>".
inline std::string RegString(HKEY root, const std::string& path, const std::string& name) {
    HKEY k;
    if (RegOpenKeyExW(root, TWide(path), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<missing>";
    const TWide wideName(name);
    DWORD type = REG_NONE, size = 0;
    std::vector<wchar_t> data;
    if (RegQueryValueExW(k, wideName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        data.assign(size / 2 + 1, L'\0');
        RegQueryValueExW(k, wideName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    }
    RegCloseKey(k);
    return type == REG_SZ ? Utf8(data.data()) : "<missing>";
}

inline void RegDeleteAll(HKEY root, const std::string& path) {
    RegDeleteTreeW(root, TWide(path));
    RegDeleteKeyW(root, TWide(path));
}

inline void RegSetString(HKEY root, const std::string& path, const std::string& name, const std::string& value) {
    HKEY k;
    RegCreateKeyExW(root, TWide(path), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    const TWide wide(value);
    RegSetValueExW(k, TWide(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
}

inline std::string ProfileString(const std::string& file, const std::string& section, const std::string& key) {
    wchar_t buf[1024] = {};
    GetPrivateProfileStringW(TWide(section), TWide(key), L"<missing>", buf, 1024, TWide(file));
    return Utf8(buf);
}

inline bool FileExists(const std::string& path) { return GetFileAttributesW(TWide(path)) != INVALID_FILE_ATTRIBUTES; }

inline std::string SystemFolderPath(int csidl) {
    wchar_t buf[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, buf, csidl, FALSE)) return "";
    return Utf8(buf);
}

struct TLinkRead {
    bool ok = false;
    std::string target, arguments, icon, workDir, description;
    // The target as the link's item list names it. Wine keeps the plain
    // path (target) in the code page only; the item list holds the real
    // one, as Windows keeps both.
    std::string itemTarget;
    int iconIndex = -1;
    WORD hotKey = 0;
};

// Reads a link through the shell's wide link object: paths and texts as
// UTF-8, whatever the code page.
inline TLinkRead ReadLink(const std::string& path) {
    TLinkRead r;
    CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            if (SUCCEEDED(file->Load(TWide(path), STGM_READ))) {
                wchar_t buf[1024] = {};
                link->GetPath(buf, 1024, nullptr, SLGP_RAWPATH);
                r.target = Utf8(buf);
                buf[0] = 0;
                link->GetArguments(buf, 1024);
                r.arguments = Utf8(buf);
                buf[0] = 0;
                link->GetIconLocation(buf, 1024, &r.iconIndex);
                r.icon = Utf8(buf);
                buf[0] = 0;
                link->GetWorkingDirectory(buf, 1024);
                r.workDir = Utf8(buf);
                buf[0] = 0;
                link->GetDescription(buf, 1024);
                r.description = Utf8(buf);
                link->GetHotkey(&r.hotKey);
                LPITEMIDLIST items = nullptr;
                if (SUCCEEDED(link->GetIDList(&items)) && items) {
                    buf[0] = 0;
                    if (SHGetPathFromIDListW(items, buf)) r.itemTarget = Utf8(buf);
                    CoTaskMemFree(items);
                }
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
