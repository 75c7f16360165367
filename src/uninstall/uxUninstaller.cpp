// win32-only
#include "uninstall/uxUninstaller.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>

#include "base/OsApi.h"
#include "install/Registry.h"
#include "install/tsUtils.h"
#include "install/uxSetupUninstInt.h"
#include "install/vqUtils.h"
#include "storage/PackageTexts.h"
#include "uninstall/UninstallTexts.h"

namespace ux {

namespace {

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

bool IsInUse(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_USER_MAPPED_FILE;
}

std::string LongPath(const std::string& path) {
    char buf[MAX_PATH * 4];
    DWORD n = GetLongPathNameA(path.c_str(), buf, sizeof buf);
    return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

// Opens a file or folder without following a reparse point at its last
// name: a link is opened as itself, never as what it points to.
HANDLE OpenNoFollow(const std::string& normal, DWORD access) {
    return CreateFileA(normal.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Where the handle really is, as the file system resolved every name on
// the way. "" when the system cannot tell.
std::string FinalPath(HANDLE h) {
    char buf[MAX_PATH * 4];
    DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= sizeof buf) return "";
    std::string path(buf, n);
    if (path.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + path.substr(8);
    if (path.compare(0, 4, "\\\\?\\") == 0) return path.substr(4);
    return path;
}

// Why the opened handle must not be acted on: it is somewhere other than
// the path meant (a link, a junction or a Unix link on the way or at the
// end), or that place is protected. The same handle is then used for the
// deletion, so nothing can be swapped in between.
std::string CheckHandle(HANDLE h, const std::string& normal, const TProtectedFolders& folders, bool isFile) {
    const std::string final = FinalPath(h);
    if (final.empty()) return texts::kWhyUnconfirmed;
    if (!SamePath(final, normal) && !SamePath(final, LongPath(normal))) return texts::kWhyLinkTo + final;
    const std::string reason = isFile ? RefuseFile(final, folders) : RefusePath(final, folders);
    return reason;
}

bool SetAttributes(HANDLE h, DWORD attributes) {
    FILE_BASIC_INFO info = {};
    info.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info) != 0;
}

bool DeleteByHandle(HANDLE h) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool Exists(const std::string& normal) { return GetFileAttributesA(normal.c_str()) != INVALID_FILE_ATTRIBUTES; }

int Depth(const std::string& path) { return static_cast<int>(std::count(path.begin(), path.end(), '\\')); }

std::string Key(const std::string& path) { return LowerCase(NormalizePath(path)); }

HKEY RootHandle(const std::string& root) {
    if (root == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (root == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    return HKEY_CLASSES_ROOT;
}

// A registry link (REG_OPTION_CREATE_LINK) shows its target in this value
// when it is opened as itself.
bool IsLinkKey(HKEY h) {
    DWORD type = 0;
    return RegQueryValueExA(h, "SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

// Deletes the key behind the handle itself (a link as the link, never its
// target), which RegDeleteKey, working by name, cannot promise.
LONG DeleteKeyByHandle(HKEY h) {
    using TNtDeleteKey = LONG(WINAPI*)(HANDLE);
    static const auto ntDeleteKey = reinterpret_cast<TNtDeleteKey>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
    if (!ntDeleteKey) return ERROR_CALL_NOT_IMPLEMENTED;
    return ntDeleteKey(h) == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The key and all its subkeys, opened one by one as themselves: a link
// among them is deleted as a link and not followed.
LONG DeleteKeyTree(HKEY parent, const std::string& name) {
    HKEY h;
    LONG r = RegOpenKeyExA(parent, name.c_str(), REG_OPTION_OPEN_LINK,
                           KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | DELETE, &h);
    if (r == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (r != ERROR_SUCCESS) return r;
    if (!IsLinkKey(h)) {
        std::vector<std::string> subkeys;
        char sub[256];
        for (DWORD i = 0;; ++i) {
            DWORD size = sizeof sub;
            if (RegEnumKeyExA(h, i, sub, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            subkeys.emplace_back(sub, size);
        }
        for (const std::string& s : subkeys) {
            r = DeleteKeyTree(h, s);
            if (r != ERROR_SUCCESS) {
                RegCloseKey(h);
                return r;
            }
        }
    }
    r = DeleteKeyByHandle(h);
    RegCloseKey(h);
    return r;
}

// The registry's own links on the way to a product's key: the user's
// classes, the 32-bit view of the classes, the current control set. Any
// other link on the way is refused: a link planted below a key that the
// user may write would otherwise lead an elevated run anywhere.
bool IsSystemLinkPath(const std::string& lowerPrefix) {
    return lowerPrefix == "software\\classes" || lowerPrefix == "software\\wow6432node\\classes" ||
           lowerPrefix == "wow6432node" || lowerPrefix == "system\\currentcontrolset";
}

const LONG kThroughLink = -1;

// Opens root\path component by component, each as itself: a link on the
// way (other than the system's own) gives kThroughLink; the last
// component is opened as itself, link or not.
LONG OpenKeyNoLinks(HKEY root, const std::string& path, REGSAM access, HKEY& out) {
    std::vector<std::string> parts;
    for (std::size_t p = 0; p <= path.size();) {
        std::size_t e = path.find('\\', p);
        if (e == std::string::npos) e = path.size();
        if (e > p) parts.push_back(path.substr(p, e - p));
        p = e + 1;
    }
    if (parts.empty()) return ERROR_INVALID_PARAMETER;
    HKEY current = root;
    std::string prefix;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        prefix += (prefix.empty() ? "" : "\\") + LowerCase(parts[i]);
        HKEY next;
        LONG r = RegOpenKeyExA(current, parts[i].c_str(), REG_OPTION_OPEN_LINK,
                               last ? access : KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &next);
        if (r == ERROR_SUCCESS && !last && IsLinkKey(next)) {
            RegCloseKey(next);
            if (!IsSystemLinkPath(prefix)) r = kThroughLink;
            else r = RegOpenKeyExA(current, parts[i].c_str(), 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &next);
        }
        if (current != root) RegCloseKey(current);
        if (r != ERROR_SUCCESS) return r;
        current = next;
    }
    out = current;
    return ERROR_SUCCESS;
}

std::string ReadRegString(HKEY h, const char* name) {
    char buf[2048];
    DWORD type = 0, size = sizeof buf - 1;
    if (RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return "";
    buf[size] = '\0';
    return buf;
}

// True when `file` lies somewhere inside `folder`.
bool Holds(const std::string& folder, const std::string& file) {
    const std::string f = Key(folder), p = Key(file);
    return !f.empty() && p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '\\';
}

}  // namespace

TUninstaller::TUninstaller(TUninstallData data, std::string dataFile, TProtectedFolders folders)
    : Data(std::move(data)), DataFile(std::move(dataFile)), Protected(std::move(folders)) {
    try {
        IndexFile = ExpandMacros("<SystemDir>\\uxUninst.dat");
    } catch (const std::exception&) {
    }
}

std::string TUninstaller::ProductName() const {
    if (!Data.ProgramName.empty()) return Data.ProgramName;
    if (!OwnEntry.empty()) return OwnEntry;
    std::string name = ExtractFileName(DataFile);
    return name.substr(0, name.size() - ExtractFileExt(name).size());
}

void TUninstaller::Execute(const TProgress& progress) {
    progress_ = progress;
    total_ = static_cast<int>(Data.ActiveX.size() + Data.Files.size() + Data.Folders.size() + Data.Registry.size() +
                              Data.UninstallKeys.size()) +
             4;
    // 0. Lines the reader could not use are reported, never guessed at.
    for (const std::string& line : Data.Malformed) Problems.push_back({TProblemKind::Damaged, line, ""});
    if (!Sealed) Notes.push_back(texts::kUnsealed);
    // 1. COM servers first: their registration code lives in files that
    //    the next step deletes. Then files, folders and registry lines.
    Step(texts::Say(tlUninstallStepServers, texts::kStepServers));
    UnregisterServers();
    Step(texts::Say(tlUninstallStepFiles, texts::kStepFiles));
    RemoveFiles();
    Step(texts::Say(tlUninstallStepFolders, texts::kStepFolders));
    RemoveFolders(false);
    Step(texts::Say(tlUninstallStepRegistry, texts::kStepRegistry));
    RemoveRegistry();
    // 2. Only when nothing failed that a second run could mend: the data
    //    file, the shared counts, the entry and the index line, and the
    //    folders that held the data file. Otherwise all of these stay, so
    //    that the product can be removed again once the items are free.
    Step(texts::Say(tlUninstallStepEntry, texts::kStepEntry));
    EntryKept = KeepsRegistration(Problems);
    if (!EntryKept) {
        if (!DataFile.empty() && Allowed(DataFile, true)) RemoveFile(DataFile);
        // A data file that would not go keeps the entry that names it.
        EntryKept = KeepsRegistration(Problems);
    }
    if (!EntryKept) {
        UpdateSharedCounts();
        RemoveRegistration();
        RemoveFolders(true);
    }
    Tick();
    // 3. The package's own after-uninstall program, not waited for.
    StartAfterUninstall();
    if (progress_) progress_(100, stepText_);
}

void TUninstaller::RemoveEntryOnly() {
    RemoveRegistration();
    Notes.push_back(texts::Fill(texts::kDataFileGone, DataFile, ProductName()));
}

void TUninstaller::Step(const std::string& text) {
    stepText_ = text;
    if (progress_) progress_(done_ * 100 / total_, text);
}

void TUninstaller::Tick() {
    ++done_;
    if (progress_) progress_(std::min(100, done_ * 100 / total_), stepText_);
}

bool TUninstaller::Allowed(const std::string& path, bool isFile) {
    std::string reason = isFile ? RefuseFile(path, Protected) : RefusePath(path, Protected);
    // The same place under its long name: a short "PROGRA~1" must meet the
    // rules as "Program Files".
    if (reason.empty()) {
        const std::string longForm = LongPath(NormalizePath(path));
        if (!longForm.empty()) reason = isFile ? RefuseFile(longForm, Protected) : RefusePath(longForm, Protected);
    }
    if (reason.empty()) return true;
    Problems.push_back({TProblemKind::Refused, path, reason});
    return false;
}

void TUninstaller::UnregisterServers() {
    // Only servers whose file this uninstall removes: the others belong to
    // someone else. And only for a sealed data file: loading a library
    // runs its code with the uninstaller's rights.
    std::set<std::string> files;
    for (const std::string& f : Data.Files) files.insert(Key(f));
    const bool com = Sealed && SUCCEEDED(CoInitialize(nullptr));
    for (const std::string& server : Data.ActiveX) {
        Tick();
        const std::string normal = NormalizePath(server);
        if (normal.empty() || !files.count(LowerCase(normal))) continue;
        if (!Sealed) {
            Notes.push_back(server + ": " + texts::kNotUnregistered);
            continue;
        }
        if (!Allowed(server, true) || !Exists(normal)) continue;
        // The library must be the file listed, not what a link leads to.
        HANDLE h = OpenNoFollow(normal, FILE_READ_ATTRIBUTES);
        if (h == INVALID_HANDLE_VALUE) continue;
        const std::string reason = CheckHandle(h, normal, Protected, true);
        CloseHandle(h);
        if (!reason.empty()) {
            Problems.push_back({TProblemKind::Refused, server, reason});
            continue;
        }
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
        if (!ok) Problems.push_back({TProblemKind::Refused, server, texts::kWhyComFailed});
    }
    if (com) CoUninitialize();
}

bool TUninstaller::Schedule(const std::string& normal, const std::string& item) {
    if (!MoveFileExA(normal.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return false;
    scheduled_.insert(LowerCase(normal));
    Problems.push_back({TProblemKind::InUse, item, ""});
    return true;
}

void TUninstaller::RemoveFile(const std::string& path) {
    const std::string normal = NormalizePath(path);
    HANDLE h = OpenNoFollow(normal, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE);
    DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (h == INVALID_HANDLE_VALUE && IsMissing(error)) return;  // already gone
    if (h != INVALID_HANDLE_VALUE) {
        const std::string reason = CheckHandle(h, normal, Protected, true);
        BY_HANDLE_FILE_INFORMATION info = {};
        GetFileInformationByHandle(h, &info);
        if (!reason.empty() || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            CloseHandle(h);
            Problems.push_back({TProblemKind::Refused, path, reason.empty() ? texts::kWhyFolderAsFile : reason});
            return;
        }
        const DWORD locked = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if (info.dwFileAttributes & locked) SetAttributes(h, info.dwFileAttributes & ~locked);
        const bool marked = DeleteByHandle(h);
        error = marked ? ERROR_SUCCESS : GetLastError();
        CloseHandle(h);
        if (marked && !Exists(normal)) return;
        if (marked) error = ERROR_SHARING_VIOLATION;  // another handle keeps its name until it closes
    }
    if (!IsInUse(error)) {
        Problems.push_back({TProblemKind::Failed, path, os::ErrorText(error)});
        return;
    }
    // In use: the system deletes it at the next start, once it is known to
    // be the file meant (a handle that only reads attributes is granted
    // even while another program holds the file).
    h = OpenNoFollow(normal, FILE_READ_ATTRIBUTES);
    if (h != INVALID_HANDLE_VALUE) {
        const std::string reason = CheckHandle(h, normal, Protected, true);
        CloseHandle(h);
        if (!reason.empty()) {
            Problems.push_back({TProblemKind::Refused, path, reason});
            return;
        }
        if (Schedule(normal, path)) return;
        error = GetLastError();
    }
    Problems.push_back({TProblemKind::Failed, path, os::ErrorText(error)});
}

void TUninstaller::RemoveFiles() {
    for (const std::string& file : Data.Files) {
        Tick();
        if (!Allowed(file, true)) continue;
        // A shared file goes only with the last product that counts it; the
        // new count is written once the whole removal has succeeded.
        const std::string normal = NormalizePath(file);
        HKEY shared;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_QUERY_VALUE, &shared) == ERROR_SUCCESS) {
            DWORD count = 0, type = 0, size = sizeof count;
            const bool counted = RegQueryValueExA(shared, normal.c_str(), nullptr, &type,
                                                  reinterpret_cast<BYTE*>(&count), &size) == ERROR_SUCCESS &&
                                 type == REG_DWORD;
            RegCloseKey(shared);
            if (counted) {
                sharedCounts_[normal] = count > 1 ? count - 1 : 0;
                if (count > 1) {
                    keptShared_.insert(LowerCase(normal));
                    continue;  // another product still uses it
                }
            }
        }
        RemoveFile(file);
        // The last product of a shared file takes the folders that only held
        // it, though another product's setup may have made them.
        if (sharedCounts_.count(normal) && !Exists(normal)) {
            for (std::string f = RemoveTrailingBackslash(ExtractFilePath(normal)); Depth(f) >= 2;
                 f = RemoveTrailingBackslash(ExtractFilePath(f)))
                sharedFolders_.push_back(f);
        }
    }
}

bool TUninstaller::RemoveFolder(const std::string& folder, bool quietWhenKept) {
    const std::string normal = NormalizePath(folder);
    // First only looked at: where it is, and what it holds. A handle with
    // the right to delete would keep the folder from being listed.
    HANDLE h = OpenNoFollow(normal, FILE_READ_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (IsMissing(error)) return true;
        Problems.push_back({TProblemKind::Failed, folder, os::ErrorText(error)});
        return false;
    }
    std::string reason = CheckHandle(h, normal, Protected, false);
    BY_HANDLE_FILE_INFORMATION info = {};
    GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!reason.empty() || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Problems.push_back({TProblemKind::Refused, folder, reason.empty() ? texts::kWhyFileAsFolder : reason});
        return false;
    }
    // Never recursive: what is still inside belongs to someone, unless it
    // is all waiting for the restart; then the folder waits with it.
    bool empty = true, allScheduled = true, allShared = true;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((normal + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            empty = false;
            const std::string inner = LowerCase(normal + "\\" + name);
            if (!scheduled_.count(inner)) allScheduled = false;
            if (!keptShared_.count(inner)) allShared = false;
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    if (!empty) {
        // The data file's own folder, when the setup did not create it, is
        // only removed when it is empty now: it was there before.
        if (allScheduled && !quietWhenKept && Schedule(normal, folder)) return false;
        // Only files that another product still counts: kept for it, as
        // they are, without a word.
        if (allShared) {
            keptShared_.insert(LowerCase(normal));
            return false;
        }
        if (!quietWhenKept) Problems.push_back({TProblemKind::NotEmpty, folder, ""});
        return false;
    }
    // Then deleted through a handle checked again: the folder may not have
    // been swapped for a link in between.
    h = OpenNoFollow(normal, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (IsMissing(error)) return true;
        Problems.push_back({TProblemKind::Failed, folder, os::ErrorText(error)});
        return false;
    }
    reason = CheckHandle(h, normal, Protected, false);
    if (!reason.empty()) {
        CloseHandle(h);
        Problems.push_back({TProblemKind::Refused, folder, reason});
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        SetAttributes(h, info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
    const bool marked = DeleteByHandle(h);
    const DWORD error = marked ? ERROR_SUCCESS : GetLastError();
    CloseHandle(h);
    if (marked && !Exists(normal)) return true;
    if (!marked && error == ERROR_DIR_NOT_EMPTY) {
        // Something arrived since it was listed: someone's, kept.
        if (!quietWhenKept) Problems.push_back({TProblemKind::NotEmpty, folder, ""});
        return false;
    }
    Problems.push_back({TProblemKind::Failed, folder, marked ? texts::kWhyKept : os::ErrorText(error)});
    return false;
}

void TUninstaller::RemoveFolders(bool afterDataFile) {
    if (afterDataFile) {
        // The folders that held the data file, deepest first; its own
        // folder, which the setup may have found there, is kept silently
        // when it holds anything else.
        const std::string own = Key(RemoveTrailingBackslash(ExtractFilePath(NormalizePath(DataFile))));
        bool ownListed = false;
        for (const std::string& folder : Data.Folders) ownListed = ownListed || Key(folder) == own;
        for (const std::string& folder : deferred_) {
            if (Allowed(folder, false)) RemoveFolder(folder, Key(folder) == own && !ownListed);
        }
        return;
    }
    // Deepest first, the data file's own folder among them; a folder listed
    // twice is tried once. The folders that hold the data file wait for it.
    std::vector<std::string> folders = Data.Folders;
    const std::string own = RemoveTrailingBackslash(ExtractFilePath(NormalizePath(DataFile)));
    if (!own.empty()) folders.push_back(own);
    std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return Depth(NormalizePath(a)) > Depth(NormalizePath(b));
    });
    std::set<std::string> tried;
    for (const std::string& folder : folders) {
        Tick();
        const std::string key = Key(folder);
        if (!key.empty() && !tried.insert(key).second) continue;
        if (!DataFile.empty() && Holds(folder, DataFile) && Exists(NormalizePath(DataFile))) {
            deferred_.push_back(folder);
            continue;
        }
        if (Allowed(folder, false)) RemoveFolder(folder, false);
    }
    for (const std::string& folder : sharedFolders_) {
        if (tried.count(Key(folder)) || !RefusePath(folder, Protected).empty()) continue;
        tried.insert(Key(folder));
        if (!RemoveFolder(folder, true)) break;  // kept: the folders above it are not empty either
    }
}

void TUninstaller::DeleteRegistryKey(const std::string& root, const std::string& key, const std::string& item) {
    // The key's parent is reached without passing a link; the key itself,
    // and every key below it, is opened as itself.
    const std::size_t slash = key.find_last_of('\\');
    HKEY parent = RootHandle(root);
    LONG r = ERROR_SUCCESS;
    if (slash != std::string::npos) {
        r = OpenKeyNoLinks(RootHandle(root), key.substr(0, slash), KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, parent);
        // The parent itself a link: what lies below it is somewhere else.
        if (r == ERROR_SUCCESS && IsLinkKey(parent)) {
            RegCloseKey(parent);
            r = kThroughLink;
        }
    }
    if (r == ERROR_FILE_NOT_FOUND) return;  // already gone
    if (r == kThroughLink) {
        Problems.push_back({TProblemKind::Refused, item, texts::kWhyThroughLink});
        return;
    }
    if (r == ERROR_SUCCESS) {
        r = DeleteKeyTree(parent, slash == std::string::npos ? key : key.substr(slash + 1));
        if (parent != RootHandle(root)) RegCloseKey(parent);
    }
    if (r != ERROR_SUCCESS) Problems.push_back({TProblemKind::Failed, item, os::ErrorText(static_cast<DWORD>(r))});
}

void TUninstaller::RemoveRegistry() {
    TRegistryContext context;
    context.Sealed = Sealed;
    context.OwnEntry = OwnEntry;
    for (const TRegistryEntry& entry : Data.Registry)
        if (entry.WholeKey) context.CreatedKeys.push_back(entry.Key);
    for (const TRegistryEntry& entry : Data.Registry) {
        Tick();
        TRegistryPath key;
        const std::string item = entry.Key + (entry.WholeKey        ? std::string()
                                              : entry.Value.empty() ? std::string(texts::kDefaultValue)
                                                                    : texts::Fill(texts::kNamedValue, entry.Value));
        std::string reason = entry.WholeKey ? RefuseRegistryKey(entry.Key, key, context)
                                            : RefuseRegistryValue(entry.Key, entry.Value, key, context);
        if (!reason.empty()) {
            Problems.push_back({TProblemKind::Refused, item, reason});
            continue;
        }
        if (entry.WholeKey) {
            DeleteRegistryKey(key.Root, key.Key, item);
            continue;
        }
        HKEY h;
        LONG r = OpenKeyNoLinks(RootHandle(key.Root), key.Key, KEY_QUERY_VALUE | KEY_SET_VALUE, h);
        if (r == ERROR_FILE_NOT_FOUND) continue;
        if (r == kThroughLink || (r == ERROR_SUCCESS && IsLinkKey(h))) {
            if (r == ERROR_SUCCESS) RegCloseKey(h);
            Problems.push_back({TProblemKind::Refused, item, texts::kWhyRegistryLink});
            continue;
        }
        if (r == ERROR_SUCCESS) {
            r = RegDeleteValueA(h, entry.Value.c_str());
            RegCloseKey(h);
            if (r == ERROR_FILE_NOT_FOUND) r = ERROR_SUCCESS;
        }
        if (r != ERROR_SUCCESS) Problems.push_back({TProblemKind::Failed, item, os::ErrorText(static_cast<DWORD>(r))});
    }
}

void TUninstaller::UpdateSharedCounts() {
    if (sharedCounts_.empty()) return;
    HKEY shared;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_SET_VALUE, &shared) != ERROR_SUCCESS) return;
    for (const auto& count : sharedCounts_) {
        // A count that reached zero goes with the file; one still in use
        // elsewhere is only lowered.
        if (count.second == 0 && (!Exists(count.first) || scheduled_.count(LowerCase(count.first)))) {
            RegDeleteValueA(shared, count.first.c_str());
        } else if (count.second > 0) {
            const DWORD value = count.second;
            RegSetValueExA(shared, count.first.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value);
        }
    }
    RegCloseKey(shared);
}

void TUninstaller::RemoveRegistration() {
    // The entry is the one whose command names this data file. A line of
    // the data file that names another entry is refused: an edited file
    // could otherwise remove any product from the list.
    const std::string list = std::string("HKEY_LOCAL_MACHINE\\") + kUninstallRegKey;
    for (const std::string& path : Data.UninstallKeys) {
        Tick();
        TRegistryPath key;
        std::string reason = RefuseUninstallKey(path, key);
        const std::string name = key.Key.substr(key.Key.find_last_of('\\') + 1);
        if (reason.empty() && LowerCase(name) == LowerCase(OwnEntry)) continue;  // removed below
        if (reason.empty()) {
            HKEY h;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.Key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) continue;
            RegCloseKey(h);
            reason = texts::kWhyOtherEntry;
        }
        Problems.push_back({TProblemKind::Refused, path, reason});
    }
    if (!OwnEntry.empty())
        DeleteRegistryKey("HKEY_LOCAL_MACHINE", std::string(kUninstallRegKey) + OwnEntry, list + OwnEntry);
    // The product's line in the shared index; a name that the profile
    // functions would read as something else is left alone, and so is the
    // line of a product that is still registered under that name.
    std::string name = OwnEntry;
    if (name.empty()) {
        name = Data.ProgramName;
        HKEY h;
        if (!name.empty() && RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kUninstallRegKey) + name).c_str(), 0,
                                           KEY_READ, &h) == ERROR_SUCCESS) {
            RegCloseKey(h);
            return;
        }
    }
    if (name.empty() || IndexFile.empty() || name.find('=') != std::string::npos || name[0] == '[' || name[0] == ';' ||
        !Exists(IndexFile))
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
    // A program named by an unsealed file could be anything: it is not run
    // with the uninstaller's rights.
    if (!Sealed) {
        Notes.push_back(Data.AfterUninstall + ": " + texts::kNotStarted);
        return;
    }
    std::string program;
    try {
        program = ExpandMacros(Data.AfterUninstall);
        if (StartProgram(program, ExpandMacros(Data.AfterUninstallParams), std::string())) return;
    } catch (const std::exception&) {
    }
    Problems.push_back({TProblemKind::Refused, program.empty() ? Data.AfterUninstall : program, texts::kWhyNotStarted});
}

// ---- what the system knows ----

std::vector<TUninstallEntry> ReadUninstallEntries() {
    std::vector<TUninstallEntry> entries;
    HKEY list;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, std::string(kUninstallRegKey).c_str(), 0, KEY_READ, &list) != ERROR_SUCCESS)
        return entries;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(list, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY h;
        if (RegOpenKeyExA(list, name, 0, KEY_READ, &h) != ERROR_SUCCESS) continue;
        TUninstallEntry e;
        e.Name.assign(name, size);
        e.UninstallString = ReadRegString(h, "UninstallString");
        e.SilentUninstall = ReadRegString(h, "SilentUninstall");
        e.Digest = ReadRegString(h, kUninstallDigestValue);
        RegCloseKey(h);
        entries.push_back(e);
    }
    RegCloseKey(list);
    return entries;
}

TProtectedFolders SystemProtectedFolders() {
    TProtectedFolders folders;
    char buf[MAX_PATH * 2];
    auto query = [&](UINT n) { return n && n < sizeof buf ? std::string(buf, n) : std::string(); };
    // Each folder as written and in its long form: TEMP is often given in
    // its short form, and a long spelling must not pass the rules.
    auto addFolder = [&](const std::string& path) {
        folders.AddFolder(path);
        const std::string longForm = LongPath(path);
        if (!longForm.empty() && !SamePath(longForm, path)) folders.AddFolder(longForm);
    };
    auto addTree = [&](const std::string& path, const char* reason) {
        folders.AddTree(path, reason);
        const std::string longForm = LongPath(path);
        if (!longForm.empty() && !SamePath(longForm, path)) folders.AddTree(longForm, reason);
    };
    const char* windows = texts::kWhyWindows;
    addTree(query(GetWindowsDirectoryA(buf, sizeof buf)), windows);
    addTree(query(GetSystemWindowsDirectoryA(buf, sizeof buf)), windows);
    addTree(query(GetSystemDirectoryA(buf, sizeof buf)), windows);
    for (int id : {CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_SYSTEMX86}) {
        if (SHGetFolderPathA(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, buf) == S_OK) addTree(buf, windows);
    }
    // Every shell folder there is: desktop, start menu, programs, startup,
    // documents, application data, Program Files, Common Files..., for the
    // user and for all users.
    std::vector<std::string> userFolders;
    for (int id = 0; id <= 0x3F; ++id) {
        buf[0] = '\0';
        if (SHGetFolderPathA(nullptr, id | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, buf) == S_OK) {
            addFolder(buf);
            userFolders.push_back(buf);
        }
    }
    for (const char* root : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"}) {
        TRegistryEx reg(RootHandle(root));
        try {
            if (!reg.OpenKeyReadOnly("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"))
                continue;
            for (const std::string& value : reg.GetValueNames()) {
                addFolder(reg.ReadString(value));
                userFolders.push_back(reg.ReadString(value));
            }
        } catch (const std::exception&) {
        }
    }
    for (const char* var : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "CommonProgramFiles",
                            "CommonProgramFiles(x86)", "CommonProgramW6432", "SystemRoot", "windir", "USERPROFILE",
                            "ALLUSERSPROFILE", "PUBLIC", "ProgramData", "APPDATA", "LOCALAPPDATA", "TEMP", "TMP"}) {
        DWORD n = GetEnvironmentVariableA(var, buf, sizeof buf);
        if (n && n < sizeof buf) addFolder(std::string(buf, n));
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
    std::string current;
    if (SHGetFolderPathA(nullptr, CSIDL_PROFILE | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, buf) == S_OK)
        current = buf;
    if (!current.empty()) addFolder(RemoveTrailingBackslash(ExtractFilePath(NormalizePath(current))));
    const std::string list = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
    HKEY profiles;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, list.c_str(), 0, KEY_READ, &profiles) == ERROR_SUCCESS) {
        auto expand = [&](const std::string& p) {
            DWORD n = ExpandEnvironmentStringsA(p.c_str(), buf, sizeof buf);
            return n && n <= sizeof buf ? std::string(buf) : std::string();
        };
        addFolder(expand(ReadRegString(profiles, "ProfilesDirectory")));
        char sid[256];
        for (DWORD i = 0;; ++i) {
            DWORD size = sizeof sid;
            if (RegEnumKeyExA(profiles, i, sid, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            HKEY one;
            if (RegOpenKeyExA(profiles, sid, 0, KEY_READ, &one) != ERROR_SUCCESS) continue;
            const std::string path = expand(ReadRegString(one, "ProfileImagePath"));
            RegCloseKey(one);
            if (path.empty()) continue;
            addFolder(path);
            if (SamePath(path, current)) continue;
            addTree(path, texts::kWhyOtherProfile);
            // That user's shell folders, when the hive is loaded.
            HKEY shell;
            const std::string userShell = std::string(sid, size) +
                                          "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
            if (RegOpenKeyExA(HKEY_USERS, userShell.c_str(), 0, KEY_READ, &shell) == ERROR_SUCCESS) {
                char value[512];
                for (DWORD v = 0;; ++v) {
                    DWORD vsize = sizeof value;
                    if (RegEnumValueA(shell, v, value, &vsize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                        break;
                    addTree(ReadRegString(shell, value), texts::kWhyOtherShellFolder);
                }
                RegCloseKey(shell);
            }
        }
        RegCloseKey(profiles);
    }
    return folders;
}

}  // namespace ux
