// win32-only
#include "uninstall/uxUninstaller.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <winternl.h>

#include <algorithm>

#include "base/OsApi.h"
#include "base/WideText.h"
#include "install/UninstallIndex.h"
#include "install/tsUtils.h"
#include "install/uxFileReplace.h"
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

// Opens a file or folder without following a reparse point at its last
// name: a link is opened as itself, never as what it points to.
HANDLE OpenNoFollow(const std::string& normal, DWORD access) {
    return CreateFileAt(SystemPathForm(normal), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
}

// Where the handle really is, as the file system resolved every name on
// the way. "" when the system cannot tell.
std::string FinalPath(HANDLE h) { return FinalPathOf(h); }

// Why the opened handle must not be acted on: it is somewhere other than
// the path meant (a link, a junction or a Unix link on the way or at the
// end), or that place is protected. The same handle is then used for the
// deletion, so nothing can be swapped in between.
std::string CheckHandle(HANDLE h, const std::string& normal, const TProtectedFolders& folders, bool isFile) {
    const std::string final = FinalPath(h);
    if (final.empty()) return texts::kWhyUnconfirmed;
    if (!SamePath(final, normal) && !SamePath(final, LongPathName(normal))) return texts::kWhyLinkTo + final;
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

bool Exists(const std::string& normal) { return FileAttributesAt(SystemPathForm(normal)) != INVALID_FILE_ATTRIBUTES; }

int Depth(const std::string& path) { return static_cast<int>(std::count(path.begin(), path.end(), '\\')); }

// The one spelling of a path under which it meets its other spellings.
std::string Key(const std::string& path) { return FoldCase(NormalizePath(path)); }

HKEY RootHandle(const std::string& root) {
    if (root == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (root == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    return HKEY_CLASSES_ROOT;
}

// A registry link (REG_OPTION_CREATE_LINK) shows its target in this value
// when it is opened as itself.
bool IsLinkKey(HKEY h) {
    DWORD type = 0;
    return RegQueryValueExW(h, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

// Deletes the key behind the handle itself (a link as the link, never its
// target), which RegDeleteKey, working by name, cannot promise.
LONG DeleteKeyByHandle(HKEY h) {
    using TNtDeleteKey = LONG(WINAPI*)(HANDLE);
    static const auto ntDeleteKey = reinterpret_cast<TNtDeleteKey>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
    if (!ntDeleteKey) return ERROR_CALL_NOT_IMPLEMENTED;
    return ntDeleteKey(h) == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The key and all its subkeys, opened one by one as themselves: a link
// among them is deleted as a link and not followed.
LONG DeleteKeyTree(HKEY parent, const std::string& name) {
    HKEY h;
    LONG r = RegOpenKeyExW(parent, TWide(name), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | DELETE,
                           &h);
    if (r == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (r != ERROR_SUCCESS) return r;
    if (!IsLinkKey(h)) {
        for (const std::string& s : SubkeyNames(h)) {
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
        const TWide part(parts[i]);
        HKEY next;
        LONG r = RegOpenKeyExW(current, part, REG_OPTION_OPEN_LINK,
                               last ? access : KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &next);
        if (r == ERROR_SUCCESS && !last && IsLinkKey(next)) {
            RegCloseKey(next);
            if (!IsSystemLinkPath(prefix)) r = kThroughLink;
            else r = RegOpenKeyExW(current, part, 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &next);
        }
        if (current != root) RegCloseKey(current);
        if (r != ERROR_SUCCESS) return r;
        current = next;
    }
    out = current;
    return ERROR_SUCCESS;
}

// Starts the program with its parameters in its own folder (the current
// one when that is gone), and does not wait for it.
bool StartDetached(const std::string& program, const std::string& parameters) {
    const TWide command(CommandLineOf(program, parameters));
    TWideBuffer line(command);  // the call may write to it
    std::string folder = ExtractFilePath(ReplaceText(program, "\"", "", 0));
    if (folder.size() > 3) folder = RemoveTrailingBackslash(folder);
    const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : FileAttributesAt(folder);
    const bool inFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    const TWide workingFolder(inFolder ? folder.c_str() : nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, workingFolder,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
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
    countsReleased_ = CountsReleased();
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
        // The counts before the data file: an uninstall killed between the
        // two finds its data file again and ends the work; the mark in the
        // entry keeps it from lowering a count twice.
        if (!countsReleased_) {
            MarkCountsReleased();
            UpdateSharedCounts();
        }
        if (!DataFile.empty() && Allowed(DataFile, true)) RemoveFile(DataFile);
        // A data file that would not go keeps the entry that names it.
        EntryKept = KeepsRegistration(Problems);
    }
    if (!EntryKept) {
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
        const std::string longForm = LongPathName(NormalizePath(path));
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
        if (normal.empty() || !files.count(FoldCase(normal))) continue;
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
        const TWide library(normal);
        HMODULE lib = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!lib) lib = LoadLibraryExW(library, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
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
    if (!MoveFileExW(TWide(SystemPathForm(normal)), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return false;
    scheduled_.insert(FoldCase(normal));
    Problems.push_back({TProblemKind::InUse, item, ""});
    return true;
}

void TUninstaller::RemoveFile(const std::string& path, const TProtectedFolders* rules) {
    const std::string normal = NormalizePath(path);
    HANDLE h = OpenNoFollow(normal, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE);
    DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (h == INVALID_HANDLE_VALUE && IsMissing(error)) return;  // already gone
    if (h != INVALID_HANDLE_VALUE) {
        const std::string reason = CheckHandle(h, normal, rules ? *rules : Protected, true);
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
    // The system folder (and the one the setup names so, should the two
    // differ), folded, with its separator.
    std::vector<std::string> systemFolders;
    for (const std::string& system : {SystemDirectory(), ExpandMacros("<SystemDir>")})
        if (!system.empty()) systemFolders.push_back(FoldCase(RemoveTrailingBackslash(NormalizePath(system)) + "\\"));
    auto inSystemFolder = [&systemFolders](const std::string& normal) {
        return std::find(systemFolders.begin(), systemFolders.end(), FoldCase(ExtractFilePath(normal))) !=
               systemFolders.end();
    };
    // The rules for the last copy of a counted file in the system folder:
    // without the trees that hold it (the Windows folder's own protection),
    // everything else as ever.
    TProtectedFolders systemRules = Protected;
    systemRules.Trees.clear();
    systemRules.TreeReasons.clear();
    for (std::size_t i = 0; i < Protected.Trees.size(); ++i) {
        const std::string tree = FoldCase(RemoveTrailingBackslash(Protected.Trees[i])) + "\\";
        if (std::any_of(systemFolders.begin(), systemFolders.end(),
                        [&tree](const std::string& system) { return system.compare(0, tree.size(), tree) == 0; }))
            continue;
        systemRules.Trees.push_back(Protected.Trees[i]);
        systemRules.TreeReasons.push_back(i < Protected.TreeReasons.size() ? Protected.TreeReasons[i] : std::string());
    }
    for (const std::string& file : Data.Files) {
        Tick();
        // A shared file goes only with the last product that counts it; the
        // new count is written once the whole removal has succeeded.
        const std::string normal = NormalizePath(file);
        bool counted = false;
        DWORD others = 0;
        HKEY shared;
        // The counts are the machine's: a product of one user has none.
        if (!User &&
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, TWide(kSharedDllsKey), 0, KEY_QUERY_VALUE, &shared) == ERROR_SUCCESS) {
            DWORD count = 0, type = 0, size = sizeof count;
            counted = RegQueryValueExW(shared, TWide(normal), nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) ==
                          ERROR_SUCCESS &&
                      type == REG_DWORD;
            RegCloseKey(shared);
            // This product's own count is in the figure, unless an earlier
            // run of this uninstall took it off already.
            if (counted) others = countsReleased_ ? count : (count > 1 ? count - 1 : 0);
        }
        // The system folder is the Windows folder's, and refused; a file
        // that the product's sealed record lists there and that is counted
        // is shared as the count says: kept while another product counts
        // it, and gone with its last product.
        const bool countedSystemFile = Sealed && counted && inSystemFolder(normal);
        const bool lastSystemCopy = countedSystemFile && others == 0;
        if (!countedSystemFile && !Allowed(file, true)) continue;
        if (counted) {
            sharedCounts_[normal] = others;
            if (others > 0) {
                keptShared_.insert(FoldCase(normal));
                continue;  // another product still uses it
            }
        }
        RemoveFile(file, lastSystemCopy ? &systemRules : nullptr);
        // The last product of a shared file takes the folders that only held
        // it, though another product's setup may have made them.
        if (!lastSystemCopy && sharedCounts_.count(normal) && !Exists(normal)) {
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
    // What it holds that is none of the setup's: named in the report, so
    // that the customer sees which of their files kept the folder.
    std::string held;
    std::size_t heldCount = 0;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(TWide(SystemPathForm(normal) + "\\*"), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = Utf8(found.cFileName);
            if (name == "." || name == "..") continue;
            empty = false;
            const std::string inner = FoldCase(normal + "\\" + name);
            const bool scheduled = scheduled_.count(inner) != 0, shared = keptShared_.count(inner) != 0;
            if (!scheduled) allScheduled = false;
            if (!shared) allShared = false;
            if (!scheduled && !shared && ++heldCount <= 3) held += (held.empty() ? "" : ", ") + name;
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    if (heldCount > 3) held += ", ...";
    if (!empty) {
        // The data file's own folder, when the setup did not create it, is
        // only removed when it is empty now: it was there before.
        if (allScheduled && !quietWhenKept && Schedule(normal, folder)) return false;
        // Only files that another product still counts: kept for it, as
        // they are, without a word.
        if (allShared) {
            keptShared_.insert(FoldCase(normal));
            return false;
        }
        if (!quietWhenKept) Problems.push_back({TProblemKind::NotEmpty, folder, held});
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
    context.UserOnly = User;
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
            r = RegDeleteValueW(h, TWide(entry.Value));
            RegCloseKey(h);
            if (r == ERROR_FILE_NOT_FOUND) r = ERROR_SUCCESS;
        }
        if (r != ERROR_SUCCESS) Problems.push_back({TProblemKind::Failed, item, os::ErrorText(static_cast<DWORD>(r))});
    }
}

bool TUninstaller::CountsReleased() const {
    if (OwnEntry.empty()) return false;
    HKEY h;
    if (RegOpenKeyExW(EntryRootKey(), TWide(std::string(kUninstallRegKey) + OwnEntry), 0, KEY_QUERY_VALUE, &h) !=
        ERROR_SUCCESS)
        return false;
    const bool released = RegQueryValueExW(h, TWide(kCountsReleasedValue), nullptr, nullptr, nullptr, nullptr) ==
                          ERROR_SUCCESS;
    RegCloseKey(h);
    return released;
}

void TUninstaller::MarkCountsReleased() {
    if (OwnEntry.empty() || sharedCounts_.empty()) return;
    HKEY h;
    if (RegOpenKeyExW(EntryRootKey(), TWide(std::string(kUninstallRegKey) + OwnEntry), 0, KEY_SET_VALUE, &h) !=
        ERROR_SUCCESS)
        return;
    const DWORD one = 1;
    RegSetValueExW(h, TWide(kCountsReleasedValue), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(h);
}

void TUninstaller::UpdateSharedCounts() {
    if (sharedCounts_.empty() || User) return;
    HKEY shared;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, TWide(kSharedDllsKey), 0, KEY_SET_VALUE, &shared) != ERROR_SUCCESS) return;
    for (const auto& count : sharedCounts_) {
        // A count that reached zero goes with the file; one still in use
        // elsewhere is only lowered.
        const TWide name(count.first);
        if (count.second == 0 && (!Exists(count.first) || scheduled_.count(FoldCase(count.first)))) {
            RegDeleteValueW(shared, name);
        } else if (count.second > 0) {
            const DWORD value = count.second;
            RegSetValueExW(shared, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        }
    }
    RegCloseKey(shared);
}

void TUninstaller::RemoveRegistration() {
    // The entry is the one whose command names this data file. A line of
    // the data file that names another entry is refused: an edited file
    // could otherwise remove any product from the list.
    const char* root = User ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
    const std::string list = std::string(root) + "\\" + kUninstallRegKey;
    for (const std::string& path : Data.UninstallKeys) {
        Tick();
        TRegistryPath key;
        std::string reason = RefuseUninstallKey(path, key, User);
        const std::string name = key.Key.substr(key.Key.find_last_of('\\') + 1);
        if (reason.empty() && FoldCase(name) == FoldCase(OwnEntry)) continue;  // removed below
        if (reason.empty()) {
            HKEY h;
            if (RegOpenKeyExW(EntryRootKey(), TWide(key.Key), 0, KEY_READ, &h) != ERROR_SUCCESS) continue;
            RegCloseKey(h);
            reason = texts::kWhyOtherEntry;
        }
        Problems.push_back({TProblemKind::Refused, path, reason});
    }
    if (!OwnEntry.empty())
        DeleteRegistryKey(root, std::string(kUninstallRegKey) + OwnEntry, list + OwnEntry);
    // The product's line in the shared index; a name that the profile
    // functions would read as something else is left alone, and so is the
    // line of a product that is still registered under that name.
    std::string name = OwnEntry;
    if (name.empty()) {
        name = Data.ProgramName;
        HKEY h;
        if (!name.empty() &&
            RegOpenKeyExW(EntryRootKey(), TWide(kUninstallRegKey + name), 0, KEY_READ, &h) == ERROR_SUCCESS) {
            RegCloseKey(h);
            return;
        }
    }
    std::string icon;
    if (name.empty() || IndexFile.empty() || !ReadIndexLine(IndexFile, name, icon)) return;
    try {
        // Replaced whole under the lock that every setup takes for it.
        WriteIndexLine(IndexFile, name, nullptr);
    } catch (const std::exception& e) {
        Problems.push_back({TProblemKind::Failed, IndexFile + ", line " + name, e.what()});
    }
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
        if (StartDetached(program, ExpandMacros(Data.AfterUninstallParams))) return;
    } catch (const std::exception&) {
    }
    Problems.push_back({TProblemKind::Refused, program.empty() ? Data.AfterUninstall : program, texts::kWhyNotStarted});
}

}  // namespace ux
