// win32-only
#include "uninstall/UninstallSystem.h"

#include <shlobj.h>

#include <algorithm>

#include "base/WideText.h"
#include "install/uxSetupUninstInt.h"
#include "install/vqUtils.h"

namespace ux {

namespace {

// From this length on a path may meet the old limit: 248 characters for a
// folder, 260 with the terminator for a file, a folder's "\*" to list it.
// UTF-8 never has fewer bytes than the UTF-16 characters it makes.
constexpr std::size_t kOldLimit = 240;

std::string RegistryStringW(HKEY key, const wchar_t* name) {
    for (int tries = 0; tries < 3; ++tries) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::string();
        TWideBuffer buffer(size / sizeof(wchar_t) + 1);
        DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        const LONG r = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
        if (r == ERROR_MORE_DATA) continue;  // it grew in between
        if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::string();
        // Stored with its terminator or without: the text ends at the first null.
        const std::size_t end = std::min<std::size_t>(got / sizeof(wchar_t), buffer.size());
        std::size_t length = 0;
        while (length < end && buffer[length] != L'\0') ++length;
        return Utf8(buffer.data(), static_cast<int>(length));
    }
    return std::string();
}

// Every string value of a key (one folder a value in "Shell Folders").
std::vector<std::string> StringValues(HKEY root, const std::string& subkey) {
    std::vector<std::string> values;
    HKEY h;
    if (RegOpenKeyExW(root, TWide(subkey), 0, KEY_READ, &h) != ERROR_SUCCESS) return values;
    TWideBuffer name(16384);  // the longest value name there is, and its terminator
    for (DWORD i = 0;; ++i) {
        DWORD size = static_cast<DWORD>(name.size());
        if (RegEnumValueW(h, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        values.push_back(RegistryStringW(h, name.data()));
    }
    RegCloseKey(h);
    return values;
}

std::string ExpandEnvironment(const std::string& text) {
    if (text.empty()) return text;
    TWide source(text);
    // The one call of its kind that counts the terminator on success.
    return WideResult([&](wchar_t* buffer, DWORD size) -> DWORD {
        const DWORD n = ExpandEnvironmentStringsW(source, buffer, size);
        return n > size ? n : n > 0 ? n - 1 : 0;
    });
}

std::string ShellFolder(int id) {
    wchar_t buffer[MAX_PATH];  // the size the call is defined with
    buffer[0] = L'\0';
    return SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK ? Utf8(buffer) : std::string();
}

}  // namespace

std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    wchar_t name[256];  // key names are at most 255 characters
    for (DWORD i = 0;; ++i) {
        DWORD size = 256;
        if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(Utf8(name, static_cast<int>(size)));
    }
    return names;
}

std::string SystemPathForm(const std::string& path) {
    if (path.size() < kOldLimit) return path;
    const std::string normal = NormalizePath(path);
    if (normal.empty()) return path;
    return normal[1] == ':' ? "\\\\?\\" + normal : "\\\\?\\UNC\\" + normal.substr(2);
}

std::string WithoutLongPrefix(const std::string& path) {
    if (path.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + path.substr(8);
    if (path.compare(0, 4, "\\\\?\\") == 0) return path.substr(4);
    return path;
}

std::string LongPathName(const std::string& path) {
    if (path.empty()) return path;
    TWide wide(SystemPathForm(path));
    return WithoutLongPrefix(WideResult([&](wchar_t* b, DWORD n) { return GetLongPathNameW(wide, b, n); }));
}

std::string ShortPathName(const std::string& path) {
    if (path.empty()) return path;
    TWide wide(SystemPathForm(path));
    return WithoutLongPrefix(WideResult([&](wchar_t* b, DWORD n) { return GetShortPathNameW(wide, b, n); }));
}

std::string RegistryString(HKEY key, const std::string& name) { return RegistryStringW(key, TWide(name)); }

std::vector<TUninstallEntry> ReadUninstallEntries() {
    std::vector<TUninstallEntry> entries;
    // The machine's list first: of two entries alike, the machine's wins.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY list;
        if (RegOpenKeyExW(root, TWide(kUninstallRegKey), 0, KEY_READ, &list) != ERROR_SUCCESS) continue;
        for (const std::string& name : SubkeyNames(list)) {
            HKEY h;
            if (RegOpenKeyExW(list, TWide(name), 0, KEY_READ, &h) != ERROR_SUCCESS) continue;
            TUninstallEntry e;
            e.Name = name;
            e.UninstallString = RegistryStringW(h, L"UninstallString");
            e.SilentUninstall = RegistryStringW(h, L"SilentUninstall");
            e.Digest = RegistryString(h, kUninstallDigestValue);
            e.NextDigest = RegistryString(h, kUninstallNextDigestValue);
            e.User = root == HKEY_CURRENT_USER;
            RegCloseKey(h);
            entries.push_back(e);
        }
        RegCloseKey(list);
    }
    return entries;
}

std::string UserProfileFolder() { return ShellFolder(CSIDL_PROFILE | CSIDL_FLAG_DONT_VERIFY); }

TProtectedFolders SystemProtectedFolders() {
    TProtectedFolders folders;
    // Each folder as written and in its long form: TEMP is often given in
    // its short form, and a long spelling must not pass the rules.
    auto addFolder = [&](const std::string& path) {
        folders.AddFolder(path);
        const std::string longForm = LongPathName(path);
        if (!longForm.empty() && !SamePath(longForm, path)) folders.AddFolder(longForm);
    };
    auto addTree = [&](const std::string& path, const char* reason) {
        folders.AddTree(path, reason);
        const std::string longForm = LongPathName(path);
        if (!longForm.empty() && !SamePath(longForm, path)) folders.AddTree(longForm, reason);
    };
    const char* windows = texts::kWhyWindows;
    addTree(WindowsDirectory(), windows);
    addTree(WideResult([](wchar_t* b, DWORD n) { return GetSystemWindowsDirectoryW(b, n); }), windows);
    addTree(SystemDirectory(), windows);
    for (int id : {CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_SYSTEMX86}) addTree(ShellFolder(id), windows);
    // Every shell folder there is: desktop, start menu, programs, startup,
    // documents, application data, Program Files, Common Files..., for the
    // user and for all users.
    for (int id = 0; id <= 0x3F; ++id) addFolder(ShellFolder(id | CSIDL_FLAG_DONT_VERIFY));
    const std::string shellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (const std::string& folder : StringValues(root, shellFolders)) addFolder(folder);
    }
    for (const char* var : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "CommonProgramFiles",
                            "CommonProgramFiles(x86)", "CommonProgramW6432", "SystemRoot", "windir", "USERPROFILE",
                            "ALLUSERSPROFILE", "PUBLIC", "ProgramData", "APPDATA", "LOCALAPPDATA", "TEMP", "TMP"}) {
        TWide name(var);
        addFolder(WideResult([&](wchar_t* b, DWORD n) { return GetEnvironmentVariableW(name, b, n); }));
    }
    for (const char* macro : {"<ProgramFilesDir>", "<CommonFilesDir>", "<TempDir>", "<AppDataAll>", "<AppDataCU>"}) {
        try {
            addFolder(ExpandMacros(macro));
        } catch (const std::exception&) {
        }
    }
    // The profiles: their root and every profile of this machine. The
    // current user's shell folders are protected above; another user's
    // profile is protected whole, with its shell folders wherever they
    // were moved: nothing of theirs is this product's to remove.
    const std::string current = ShellFolder(CSIDL_PROFILE | CSIDL_FLAG_DONT_VERIFY);
    if (!current.empty()) addFolder(RemoveTrailingBackslash(ExtractFilePath(NormalizePath(current))));
    HKEY profiles;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0, KEY_READ,
                      &profiles) == ERROR_SUCCESS) {
        addFolder(ExpandEnvironment(RegistryStringW(profiles, L"ProfilesDirectory")));
        for (const std::string& sid : SubkeyNames(profiles)) {
            HKEY one;
            if (RegOpenKeyExW(profiles, TWide(sid), 0, KEY_READ, &one) != ERROR_SUCCESS) continue;
            const std::string path = ExpandEnvironment(RegistryStringW(one, L"ProfileImagePath"));
            RegCloseKey(one);
            if (path.empty()) continue;
            addFolder(path);
            if (SamePath(path, current)) continue;
            addTree(path, texts::kWhyOtherProfile);
            // That user's shell folders, when the hive is loaded.
            for (const std::string& folder : StringValues(HKEY_USERS, sid + "\\" + shellFolders))
                addTree(folder, texts::kWhyOtherShellFolder);
        }
        RegCloseKey(profiles);
    }
    return folders;
}

}  // namespace ux
