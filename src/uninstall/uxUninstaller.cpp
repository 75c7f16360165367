// win32-only
#include "uninstall/uxUninstaller.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <set>

#include "base/OsApi.h"
#include "install/Registry.h"
#include "install/tsUtils.h"
#include "install/vqUtils.h"
#include "storage/PackageTexts.h"

namespace ux {

namespace {

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

// The path as the file system resolves its folders: a junction or link on
// the way may lead somewhere the written path does not show. The last
// component is not followed (deleting a link deletes the link). "" when
// the folder cannot be opened.
std::string ResolvedPath(const std::string& normal) {
    std::size_t slash = normal.find_last_of('\\');
    if (slash == std::string::npos || slash + 1 >= normal.size()) return "";
    std::string parent = normal.substr(0, slash + 1);
    HANDLE h = CreateFileA(parent.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "";
    char buf[MAX_PATH * 4];
    DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    if (n == 0 || n >= sizeof buf) return "";
    std::string resolved(buf, n);
    if (resolved.compare(0, 8, "\\\\?\\UNC\\") == 0) resolved = "\\\\" + resolved.substr(8);
    else if (resolved.compare(0, 4, "\\\\?\\") == 0) resolved = resolved.substr(4);
    return JoinPath(resolved, normal.substr(slash + 1));
}

std::string LongPath(const std::string& path) {
    char buf[MAX_PATH * 4];
    DWORD n = GetLongPathNameA(path.c_str(), buf, sizeof buf);
    return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

int Depth(const std::string& path) { return static_cast<int>(std::count(path.begin(), path.end(), '\\')); }

HKEY RootHandle(const std::string& root) {
    if (root == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (root == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    return HKEY_CLASSES_ROOT;
}

bool FolderIsEmpty(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool empty = true;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") empty = false;
    } while (empty && FindNextFileA(h, &found));
    FindClose(h);
    return empty;
}

}  // namespace

TUninstaller::TUninstaller(TUninstallData data, std::string dataFile, TProtectedFolders folders)
    : Data(std::move(data)), DataFile(std::move(dataFile)), Protected(std::move(folders)) {
    try {
        IndexFile = ExpandMacros("<SystemDir>\\uxUninst.dat");
    } catch (const std::exception&) {
    }
}

std::string TUninstaller::Text(int line) const {
    auto it = Data.Texts.find(line);
    return TextOrDefault(line, it == Data.Texts.end() ? std::string() : it->second);
}

std::string TUninstaller::ProductName() const {
    if (!Data.ProgramName.empty()) return Data.ProgramName;
    std::string name = ExtractFileName(DataFile);
    return name.substr(0, name.size() - ExtractFileExt(name).size());
}

void TUninstaller::Execute(const TProgress& progress) {
    progress_ = progress;
    total_ = static_cast<int>(Data.ActiveX.size() + Data.Files.size() + Data.Folders.size() + Data.Registry.size() +
                              Data.UninstallKeys.size()) +
             4;
    // 0. Lines the reader could not use are reported, never guessed at.
    for (const std::string& line : Data.Malformed) Problems.push_back({TProblemKind::Refused, line, "damaged line"});
    // 1. COM servers first: their registration code lives in files that
    //    the next step deletes.
    Step(Text(tlUninstallStepServers));
    UnregisterServers();
    // 2. Files and shell links.
    Step(Text(tlUninstallStepFiles));
    RemoveFiles();
    // 3. The data file, then the folders deepest first, each only when
    //    empty, and last the folder that held the data file.
    Step(Text(tlUninstallStepFolders));
    RemoveFolders();
    // 4. The registry entries the setup made.
    Step(Text(tlUninstallStepRegistry));
    RemoveRegistry();
    // 5. The product leaves the list of installed programs.
    RemoveRegistration();
    Tick();
    // 6. The package's own after-uninstall program, not waited for.
    StartAfterUninstall();
    if (progress_) progress_(100, stepText_);
}

void TUninstaller::Step(const std::string& text) {
    stepText_ = text;
    if (progress_) progress_(done_ * 100 / total_, text);
}

void TUninstaller::Tick() {
    ++done_;
    if (progress_) progress_(std::min(100, done_ * 100 / total_), stepText_);
}

bool TUninstaller::Allowed(const std::string& path) {
    std::string reason = RefusePath(path, Protected);
    // The same place under other names: its long form, and the folders on
    // the way as the file system resolves them.
    const std::string normal = NormalizePath(path);
    if (reason.empty()) {
        for (const std::string& other : {LongPath(normal), ResolvedPath(normal)}) {
            if (!other.empty() && reason.empty()) reason = RefusePath(other, Protected);
        }
    }
    if (reason.empty()) return true;
    Problems.push_back({TProblemKind::Refused, path, reason});
    return false;
}

void TUninstaller::UnregisterServers() {
    // Only servers whose file this uninstall removes: the others belong to
    // someone else.
    std::set<std::string> files;
    for (const std::string& f : Data.Files) files.insert(LowerCase(NormalizePath(f)));
    const bool com = SUCCEEDED(CoInitialize(nullptr));
    for (const std::string& server : Data.ActiveX) {
        Tick();
        const std::string normal = NormalizePath(server);
        if (normal.empty() || !files.count(LowerCase(normal))) continue;
        if (!Allowed(server) || GetFileAttributesA(normal.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        // Its own folder for the server's dependencies, then the system's.
        HMODULE lib = LoadLibraryExA(normal.c_str(), nullptr,
                                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!lib) lib = LoadLibraryExA(normal.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        bool ok = false;
        if (lib) {
            using TServerProc = HRESULT(WINAPI*)();
            auto proc = reinterpret_cast<TServerProc>(
                reinterpret_cast<void*>(GetProcAddress(lib, "DllUnregisterServer")));
            ok = proc && SUCCEEDED(proc());
            FreeLibrary(lib);
        }
        if (!ok) Problems.push_back({TProblemKind::Failed, server, "its COM registration could not be removed"});
    }
    if (com) CoUninitialize();
}

void TUninstaller::RemoveFile(const std::string& path) {
    const std::string normal = NormalizePath(path);
    DWORD attributes = GetFileAttributesA(normal.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (!IsMissing(error)) Problems.push_back({TProblemKind::Failed, path, os::ErrorText(error)});
        return;  // already gone
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        Problems.push_back({TProblemKind::Refused, path, "a folder, listed as a file"});
        return;
    }
    const DWORD locked = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (attributes & locked) SetFileAttributesA(normal.c_str(), (attributes & ~locked) | FILE_ATTRIBUTE_ARCHIVE);
    if (DeleteFileA(normal.c_str())) return;
    DWORD error = GetLastError();
    if (IsMissing(error)) return;
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION ||
        error == ERROR_USER_MAPPED_FILE) {
        // In use: the system deletes it at the next start.
        if (MoveFileExA(normal.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            Problems.push_back({TProblemKind::InUse, path, ""});
            return;
        }
        error = GetLastError();
    }
    Problems.push_back({TProblemKind::Failed, path, os::ErrorText(error)});
}

void TUninstaller::RemoveFiles() {
    for (const std::string& file : Data.Files) {
        Tick();
        if (Allowed(file)) RemoveFile(file);
    }
}

void TUninstaller::RemoveFolderIfEmpty(const std::string& folder) {
    if (!Allowed(folder)) return;
    const std::string normal = NormalizePath(folder);
    DWORD attributes = GetFileAttributesA(normal.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (!IsMissing(error)) Problems.push_back({TProblemKind::Failed, folder, os::ErrorText(error)});
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Problems.push_back({TProblemKind::Refused, folder, "a file, listed as a folder"});
        return;
    }
    // Never recursive: what is still inside belongs to someone.
    if (!FolderIsEmpty(normal)) {
        Problems.push_back({TProblemKind::NotEmpty, folder, ""});
        return;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(normal.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!RemoveDirectoryA(normal.c_str())) {
        DWORD error = GetLastError();
        if (!IsMissing(error)) Problems.push_back({TProblemKind::Failed, folder, os::ErrorText(error)});
    }
}

void TUninstaller::RemoveFolders() {
    // The data file goes first: it stands in a folder removed below.
    if (!DataFile.empty() && Allowed(DataFile)) RemoveFile(DataFile);
    Tick();
    // Deepest first, the data file's own folder among them (after the
    // listed folders of its depth): a listed folder that holds it can then
    // go too. A folder listed twice is tried once.
    std::vector<std::string> folders = Data.Folders;
    const std::string own = RemoveTrailingBackslash(ExtractFilePath(NormalizePath(DataFile)));
    if (!own.empty()) folders.push_back(own);
    std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return Depth(NormalizePath(a)) > Depth(NormalizePath(b));
    });
    std::set<std::string> tried;
    for (const std::string& folder : folders) {
        Tick();
        const std::string key = LowerCase(NormalizePath(folder));
        if (!key.empty() && !tried.insert(key).second) continue;
        RemoveFolderIfEmpty(folder);
    }
}

void TUninstaller::RemoveRegistry() {
    for (const TRegistryEntry& entry : Data.Registry) {
        Tick();
        TRegistryPath key;
        const std::string item = entry.Key + (entry.WholeKey        ? std::string()
                                              : entry.Value.empty() ? std::string(", default value")
                                                                    : ", value \"" + entry.Value + "\"");
        std::string reason = entry.WholeKey ? RefuseRegistryKey(entry.Key, key)
                                            : RefuseRegistryValue(entry.Key, entry.Value, key);
        if (!reason.empty()) {
            Problems.push_back({TProblemKind::Refused, item, reason});
            continue;
        }
        TRegistry reg(RootHandle(key.Root));
        const std::string path = "\\" + key.Key;
        if (!reg.KeyExists(path)) continue;
        bool ok;
        if (entry.WholeKey) {
            ok = reg.DeleteKey(path);
        } else {
            ok = reg.OpenKey(path, false) && (!reg.ValueExists(entry.Value) || reg.DeleteValue(entry.Value));
        }
        if (!ok) Problems.push_back({TProblemKind::Failed, item, "the registry refused the deletion"});
    }
}

void TUninstaller::RemoveRegistration() {
    for (const std::string& path : Data.UninstallKeys) {
        Tick();
        TRegistryPath key;
        std::string reason = RefuseUninstallKey(path, key);
        if (!reason.empty()) {
            Problems.push_back({TProblemKind::Refused, path, reason});
            continue;
        }
        TRegistry reg(RootHandle(key.Root));
        if (reg.KeyExists("\\" + key.Key) && !reg.DeleteKey("\\" + key.Key))
            Problems.push_back({TProblemKind::Failed, path, "the registry refused the deletion"});
    }
    // The product's line in the shared index; a name that the profile
    // functions would read as something else is left alone.
    const std::string& name = Data.ProgramName;
    if (name.empty() || IndexFile.empty() || name.find('=') != std::string::npos || name[0] == '[' || name[0] == ';' ||
        GetFileAttributesA(IndexFile.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    const char* section = "Uninstall Icons";
    char probe[4] = {};
    if (GetPrivateProfileStringA(section, name.c_str(), "\x01", probe, sizeof probe, IndexFile.c_str()) == 1 &&
        probe[0] == '\x01')
        return;  // no line for this product
    if (!WritePrivateProfileStringA(section, name.c_str(), nullptr, IndexFile.c_str()))
        Problems.push_back({TProblemKind::Failed, IndexFile + ", line " + name, os::ErrorText(GetLastError())});
    char keys[4] = {};
    if (GetPrivateProfileStringA(section, nullptr, "", keys, sizeof keys, IndexFile.c_str()) == 0)
        WritePrivateProfileStringA(section, nullptr, nullptr, IndexFile.c_str());
    FlushIniFile(IndexFile);
}

void TUninstaller::StartAfterUninstall() {
    if (Data.AfterUninstall.empty()) return;
    std::string program;
    try {
        program = ExpandMacros(Data.AfterUninstall);
        if (StartProgram(program, ExpandMacros(Data.AfterUninstallParams), std::string())) return;
    } catch (const std::exception&) {
    }
    Problems.push_back({TProblemKind::Failed, program.empty() ? Data.AfterUninstall : program,
                        "the program to run after uninstall could not be started"});
}

// ---- the folders of this system ----

TProtectedFolders SystemProtectedFolders() {
    TProtectedFolders folders;
    char buf[MAX_PATH * 2];
    auto query = [&](UINT n) { return n && n < sizeof buf ? std::string(buf, n) : std::string(); };
    folders.AddTree(query(GetWindowsDirectoryA(buf, sizeof buf)));
    folders.AddTree(query(GetSystemWindowsDirectoryA(buf, sizeof buf)));
    folders.AddTree(query(GetSystemDirectoryA(buf, sizeof buf)));
    for (int id : {CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_SYSTEMX86}) {
        if (SHGetFolderPathA(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, buf) == S_OK) folders.AddTree(buf);
    }
    // Every shell folder there is: desktop, start menu, programs, startup,
    // documents, application data, Program Files, Common Files..., for the
    // user and for all users.
    for (int id = 0; id <= 0x3F; ++id) {
        buf[0] = '\0';
        if (SHGetFolderPathA(nullptr, id | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, buf) == S_OK)
            folders.AddFolder(buf);
    }
    for (const char* root : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"}) {
        TRegistryEx reg(RootHandle(root));
        try {
            if (!reg.OpenKeyReadOnly("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"))
                continue;
            for (const std::string& value : reg.GetValueNames()) folders.AddFolder(reg.ReadString(value));
        } catch (const std::exception&) {
        }
    }
    for (const char* var : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "CommonProgramFiles",
                            "CommonProgramFiles(x86)", "CommonProgramW6432", "SystemRoot", "windir", "USERPROFILE",
                            "ALLUSERSPROFILE", "PUBLIC", "ProgramData", "APPDATA", "LOCALAPPDATA", "TEMP", "TMP"}) {
        DWORD n = GetEnvironmentVariableA(var, buf, sizeof buf);
        if (n && n < sizeof buf) folders.AddFolder(std::string(buf, n));
    }
    for (const char* macro : {"<ProgramFilesDir>", "<CommonFilesDir>", "<TempDir>", "<AppDataAll>", "<AppDataCU>"}) {
        try {
            folders.AddFolder(ExpandMacros(macro));
        } catch (const std::exception&) {
        }
    }
    // The profiles: their root and each profile of this machine.
    TRegistryEx profiles(HKEY_LOCAL_MACHINE);
    try {
        const std::string list = "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
        if (profiles.OpenKeyReadOnly(list)) {
            std::vector<std::string> paths = {profiles.ReadString("ProfilesDirectory")};
            for (const std::string& sid : profiles.GetKeyNames()) {
                TRegistryEx one(HKEY_LOCAL_MACHINE);
                if (one.OpenKeyReadOnly(list + "\\" + sid)) paths.push_back(one.ReadString("ProfileImagePath"));
            }
            for (const std::string& p : paths) {
                DWORD n = ExpandEnvironmentStringsA(p.c_str(), buf, sizeof buf);
                if (n && n <= sizeof buf) folders.AddFolder(buf);
            }
        }
    } catch (const std::exception&) {
    }
    if (SHGetFolderPathA(nullptr, CSIDL_PROFILE | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, buf) == S_OK)
        folders.AddFolder(RemoveTrailingBackslash(ExtractFilePath(NormalizePath(buf))));
    return folders;
}

}  // namespace ux
