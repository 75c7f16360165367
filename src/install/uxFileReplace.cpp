/*
 * Writes new content beside a target under short names of the setup's own, then swaps it in by
 * renames so the target is never missing. Names come from RunFileName with a number from
 * NextNumber. NewRunFile and the backup loop in PlaceNewFile each try up to 200 names, and report
 * every name through a note callback before touching the disk, then withdraw it if the attempt
 * fails. PlaceNewFile, PutBack and DeleteRunFile form the replace, restore and cleanup path, while
 * ReplaceFileWith writes, flushes and renames in one call. SameFilePath, FinalPathOf and
 * LinkOnTheWay let callers refuse to write through links below a root.
 */
#include "install/uxFileReplace.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/Exceptions.h"

#ifdef _WIN32
#include <windows.h>
#include <winternl.h>

#include "base/WideText.h"
#include "install/vqUtils.h"
#endif

namespace ux {

namespace {
// IsRunFileName and IsBackupFileName hard-code this prefix's length of 3, so those checks must
// change with it.
constexpr const char* kMarker = "~ux";
// Only the low 20 bits of a number reach a name. For example, 0x12345678 and 0x00045678 both give
// "~ux45678".
constexpr std::size_t kDigits = 5;
}  // namespace

std::string RunFileName(std::uint32_t number, bool backup) {
    static const char kHex[] = "0123456789abcdef";
    std::string name = kMarker;
    // Emits the most significant digit first: shift runs 16, 12, 8, 4, 0. For number 0xABCDE this
    // gives "~uxabcde", always in lower case.
    for (int shift = 4 * (kDigits - 1); shift >= 0; shift -= 4) name += kHex[(number >> shift) & 15];
    return name + (backup ? ".bak" : ".tmp");
}

bool IsRunFileName(const std::string& fileName) {
    // The name must be exactly 12 characters (3 + 5 + 4). The prefix is compared case-sensitively,
    // but the extension below is not.
    if (fileName.size() != 3 + kDigits + 4 || fileName.compare(0, 3, kMarker) != 0) return false;
    // isxdigit also accepts upper-case digits, so "~uxABCDE.TMP" counts as a run file, though
    // RunFileName only writes lower case.
    for (std::size_t i = 3; i < 3 + kDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(fileName[i]))) return false;
    std::string ext = fileName.substr(3 + kDigits);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".tmp" || ext == ".bak";
}

bool IsBackupFileName(const std::string& fileName) {
    if (!IsRunFileName(fileName)) return false;
    // IsRunFileName has already fixed the length, so the last four characters are the extension.
    std::string ext = fileName.substr(fileName.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".bak";
}

#ifdef _WIN32

namespace {

// A name nobody can count on in advance; CREATE_NEW decides anyway.
std::uint32_t NextNumber() {
    // Seeded once per process on the first call; later calls keep stepping the same state.
    static std::uint32_t state = 0;
    if (state == 0) {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        state = static_cast<std::uint32_t>(counter.QuadPart) ^ (GetCurrentProcessId() << 12) ^ GetTickCount();
        // Xorshift maps zero to zero forever, so a zero seed is moved to 1.
        if (state == 0) state = 1;
    }
    // xorshift32
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Falls back to "error N" when the system has no text. Otherwise trailing dots, spaces and line
// breaks are trimmed, so "Access is denied.\r\n" with code 5 becomes "Access is denied (error 5)".
std::string SystemReason(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string s = Utf8(text);
    if (text) LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s.empty() ? "error " + std::to_string(error) : s + " (error " + std::to_string(error) + ")";
}

bool InUseError(DWORD error) {
    // Access denied counts as in use too, so PlaceNewFile answers InUse instead of raising for any
    // of these three codes.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Every rename in this file goes through MoveFileAt with the caller's flags.
bool Move(const std::string& from, const std::string& to, DWORD flags) { return MoveFileAt(from, to, flags); }

// CreateRunFile, keeping the new file open for writing.
HANDLE NewRunFile(const std::string& folder, bool backup, const TNameTaken& taken, const TRunFileNote& note,
                  const TRunFileNote& noteWithdrawn, std::string& path) {
    // Starts as "exists" so that if the taken callback refuses all 200 names, the raised reason
    // still reads as a name clash.
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 200; ++attempt) {
        path = JoinPath(folder, RunFileName(NextNumber(), backup));
        // A taken name is skipped before it is noted, so the journal never hears of it.
        if (taken && taken(path)) continue;
        // Noted before creation, so a run killed between CreateFileAt and the return still has the
        // file in its journal.
        if (note) note(path);
        // CREATE_NEW fails on any existing name. A share mode of 0 keeps the new file exclusive
        // while this handle is open.
        HANDLE h = CreateFileAt(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (h != INVALID_HANDLE_VALUE) return h;
        error = GetLastError();
        // The name was someone else's (or none could be made): not ours to clean.
        if (noteWithdrawn) noteWithdrawn(path);
        // Errors other than a name clash, such as access denied or a missing folder, would recur
        // under any name, so the loop stops.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    Raise<EFCreateError>("Cannot create a file in \"" + folder + "\": " + SystemReason(error));
}

}  // namespace

// The caller's path is assigned only after NewRunFile returns, so if it raises the caller's string
// stays unchanged.
void* CreateOpenRunFile(const std::string& folder, bool backup, const TNameTaken& taken, std::string& path,
                        const TRunFileNote& note, const TRunFileNote& noteWithdrawn) {
    std::string made;
    HANDLE h = NewRunFile(folder, backup, taken, note, noteWithdrawn, made);
    path = made;
    return h;
}

std::string CreateRunFile(const std::string& folder, bool backup, const TNameTaken& taken, const TRunFileNote& note,
                          const TRunFileNote& noteWithdrawn) {
    std::string path;
    // The handle is closed at once, leaving an empty file whose name the caller uses.
    CloseHandle(NewRunFile(folder, backup, taken, note, noteWithdrawn, path));
    return path;
}

TPlaceResult PlaceNewFile(const std::string& part, const std::string& target, std::string& backup,
                          const TNameTaken& taken, const TRunFileNote& noteBackup, const TRunFileNote& noteWithdrawn) {
    // Cleared first, so Created, InUse and every raise leave backup empty; only Replaced fills it.
    backup.clear();
    DWORD attributes = FileAttributesAt(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        Raise<EFCreateError>("\"" + target + "\" is a folder");
    // A missing target skips the backup step entirely.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // No file to replace: the new one takes the name, and never over a
        // file that appeared meanwhile.
        if (Move(part, target, 0)) return TPlaceResult::Created;
        DWORD error = GetLastError();
        Raise<EFCreateError>("Cannot move the new content to \"" + target + "\": " + SystemReason(error));
    }
    // The old file steps aside under a new name of ours: a rename is
    // allowed where a delete would only be pending (a file another program
    // holds with delete sharing), and it keeps the old bytes. The move
    // never replaces anything, so a name taken meanwhile is simply skipped.
    const std::string folder = ExtractFilePath(target);
    std::string spare;
    DWORD error = ERROR_FILE_EXISTS;
    // Ends on the first successful move or after 200 candidates, whichever comes first.
    for (int attempt = 0; attempt < 200 && spare.empty(); ++attempt) {
        std::string candidate = JoinPath(folder, RunFileName(NextNumber(), true));
        if (taken && taken(candidate)) continue;
        if (noteBackup) noteBackup(candidate);
        if (Move(target, candidate, 0)) {
            spare = candidate;
            break;
        }
        error = GetLastError();
        if (noteWithdrawn) noteWithdrawn(candidate);
        // The candidate was already withdrawn above, so a clash just tries the next number.
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
        // Returns with the target untouched and part still in place; part remains the caller's to
        // keep or delete.
        if (InUseError(error)) return TPlaceResult::InUse;
        Raise<EFCreateError>("Cannot move \"" + target + "\" aside: " + SystemReason(error));
    }
    // Reached only when every candidate was taken or already existed.
    if (spare.empty()) Raise<EFCreateError>("Cannot move \"" + target + "\" aside: " + SystemReason(error));
    if (!Move(part, target, 0)) {
        DWORD error = GetLastError();
        // Puts the old file back over whatever stands at target; the result is ignored because the
        // raise follows either way, and part is left for the caller.
        Move(spare, target, MOVEFILE_REPLACE_EXISTING);
        Raise<EFCreateError>("Cannot move the new content to \"" + target + "\": " + SystemReason(error));
    }
    // The backup stays on disk for the caller to delete later or restore with PutBack.
    backup = spare;
    return TPlaceResult::Replaced;
}

bool PutBack(const std::string& backup, const std::string& target) {
    const TWidePath wideTarget(target);
    DWORD a = GetFileAttributesW(wideTarget);
    // Clears read-only on the current target so the replacing move below is not refused because of
    // it.
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(wideTarget, a & ~FILE_ATTRIBUTE_READONLY);
    return MoveFileExW(TWidePath(backup), wideTarget, MOVEFILE_REPLACE_EXISTING) != 0;
}

TRunFileFate DeleteRunFile(const std::string& path, unsigned long* error) {
    const TWidePath wide(path);
    // The common case first: one call.
    if (DeleteFileW(wide)) return TRunFileFate::Gone;
    DWORD a = GetFileAttributesW(wide);
    // A file that is no longer there after the failed delete counts as gone.
    if (a == INVALID_FILE_ATTRIBUTES) return TRunFileFate::Gone;
    // Replaces all attributes with NORMAL, not just the read-only bit.
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(wide)) return TRunFileFate::Gone;
    if (MoveFileExW(wide, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return TRunFileFate::AtRestart;
    // error is written only in the Left case.
    if (error) *error = GetLastError();
    return TRunFileFate::Left;
}

void ReplaceFileWith(const std::string& target, const std::string& bytes, const TRunFileNote& note,
                     const TRunFileNote& noteWithdrawn) {
    std::string part;
    // No taken callback is passed, so any free run name in the target's folder may be used.
    HANDLE h = NewRunFile(ExtractFilePath(target), false, nullptr, note, noteWithdrawn, part);
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();) {
        // Writes at most 1 MiB per call so the DWORD cast cannot overflow. For example, 2.5 MiB
        // goes as 1 MiB, 1 MiB, then 0.5 MiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD n = 0;
        // A short write stops the loop and counts as a failure.
        written = WriteFile(h, bytes.data() + done, chunk, &n, nullptr) && n == chunk;
        done += n;
    }
    // On the disk before the name changes: otherwise a crash right after
    // the rename could leave the name on a file whose bytes never arrived.
    written = written && FlushFileBuffers(h);
    // Captured before CloseHandle, which may change the last error.
    DWORD error = written ? 0 : GetLastError();
    CloseHandle(h);
    if (!written) {
        // The fate of the partial file is ignored, because the write error is what gets raised.
        DeleteRunFile(part);
        Raise<EWriteError>("Cannot write \"" + target + "\": " + SystemReason(error));
    }
    // MOVEFILE_WRITE_THROUGH makes the call return only after the rename itself has reached the
    // disk.
    if (!Move(part, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        DeleteRunFile(part);
        Raise<EFCreateError>("Cannot replace \"" + target + "\": " + SystemReason(error));
    }
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    // Shares read only, so no writer can change the file during the single read below.
    HANDLE h = CreateFileAt(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    // The size must be under 64 MiB, not equal to it. An empty file succeeds without calling
    // ReadFile.
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart < 64 * 1024 * 1024;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD read = 0;
        // bytes holds meaningful content only when true is returned; after a failed read it may be
        // sized but partly filled.
        ok = bytes.empty() ||
             (ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
    }
    CloseHandle(h);
    return ok;
}

#endif

#ifdef _WIN32
bool SameFilePath(const std::string& a, const std::string& b) {
    // Compares whole strings ignoring only case, with no path normalisation: "C:\a" and "C:/a"
    // differ, and so do a relative and an absolute spelling.
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, TWide(a), -1, TWide(b), -1) == CSTR_EQUAL;
}

namespace {

// The name the object manager keeps for the handle, when it is a DOS path
// (\??\C:\...); "" for a device name (\Device\HarddiskVolume2\...),
// which has no drive letter to compare with.
std::string DosObjectName(HANDLE h) {
    using TNtQueryObject = LONG(WINAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, void*, ULONG, ULONG*);
    // Looked up once per process; without the export, every call answers "".
    static const auto query = reinterpret_cast<TNtQueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    if (!query) return std::string();
    // Room for the longest name there is (32767 characters) behind its header.
    std::vector<ULONG_PTR> buffer((sizeof(UNICODE_STRING) + 65536) / sizeof(ULONG_PTR) + 1);
    const ULONG size = static_cast<ULONG>(buffer.size() * sizeof(ULONG_PTR));
    ULONG needed = 0;
    // Any status other than zero counts as failure.
    if (query(h, ObjectNameInformation, buffer.data(), size, &needed) != 0) return std::string();
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
    // Length is in bytes, so it is halved to get a wchar_t count.
    const std::string path = Utf8(name->Buffer, name->Length / static_cast<int>(sizeof(wchar_t)));
    if (path.compare(0, 8, "\\??\\UNC\\") == 0) return "\\\\" + path.substr(8);
    return path.compare(0, 4, "\\??\\") == 0 ? path.substr(4) : std::string();
}

}  // namespace

std::string FinalPathOf(void* handle) {
    HANDLE h = static_cast<HANDLE>(handle);
    std::string s = WideResult([h](wchar_t* b, DWORD n) {
        return GetFinalPathNameByHandleW(h, b, n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    // Wine answers only up to 260 characters, from a buffer of fixed size;
    // the object's name it makes the answer of has no such limit.
    if (s.empty() && GetLastError() == ERROR_MORE_DATA) return DosObjectName(h);
    // "\\?\UNC\srv\share\f" becomes "\\srv\share\f", and "\\?\C:\x" becomes "C:\x" on the next
    // line.
    if (s.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + s.substr(8);
    if (s.compare(0, 4, "\\\\?\\") == 0) s = s.substr(4);
    return s;
}

std::string LinkOnTheWay(const std::string& root, const std::string& path, TNameSet* checked) {
    std::string base = RemoveTrailingBackslash(root);
    std::string rest = path;
    // The path must start with the root, ignoring case, and continue with a backslash. With root
    // "C:\P\" and path "C:\P\a\b.txt", the steps checked are "C:\P\a" and then "C:\P\a\b.txt".
    if (rest.size() <= base.size() + 1 || !SameFilePath(rest.substr(0, base.size()), base) || rest[base.size()] != '\\')
        return std::string();  // not below the root: nothing of ours to check
    for (std::size_t at = base.size() + 1; at <= rest.size();) {
        std::size_t end = rest.find('\\', at);
        if (end == std::string::npos) end = rest.size();
        // An empty component, as in "a\\b", ends the walk without an answer.
        if (end == at) break;
        const std::string step = rest.substr(0, end);
        const bool folder = end < rest.size();
        // Only folders are cached; the final step, the file itself, is opened every time.
        if (folder && checked && checked->count(LowerCase(step))) {
            at = end + 1;
            continue;
        }
        HANDLE h = CreateFileAt(step, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
        if (h == INVALID_HANDLE_VALUE) break;  // not there yet: what follows is made new
        BY_HANDLE_FILE_INFORMATION info;
        // A step counts as a link if its information cannot be read, if it is a reparse point, or
        // if its final path differs from its full name.
        const bool link = !GetFileInformationByHandle(h, &info) ||
                          (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                          !SameFilePath(FinalPathOf(h), FullPathName(step));
        CloseHandle(h);
        if (link) return step;
        // Stored in lower case to match the lookup above.
        if (folder && checked) checked->insert(LowerCase(step));
        at = end + 1;
    }
    return std::string();
}
#endif

}  // namespace ux
