#include "install/uxRunJournal.h"

#include <cctype>

#ifdef _WIN32
#include <windows.h>

#include "base/OsApi.h"
#include "base/WideText.h"
#include "install/uxFileReplace.h"
#include "install/vqUtils.h"
#endif

namespace ux {

std::string FormatJournalEntry(const TJournalEntry& entry) {
    std::string line(1, static_cast<char>(entry.Kind));
    line += '\t' + entry.Path;
    if (entry.Kind == TJournalEntry::Backup) line += '\t' + entry.Target;
    return line + "\r\n";
}

bool ParseJournalEntry(const std::string& text, TJournalEntry& entry) {
    std::string line = text;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.size() < 3 || line[1] != '\t') return false;
    const char kind = line[0];
    std::string rest = line.substr(2);
    if (kind == TJournalEntry::Backup) {
        std::size_t tab = rest.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 >= rest.size()) return false;
        entry.Kind = TJournalEntry::Backup;
        entry.Path = rest.substr(0, tab);
        entry.Target = rest.substr(tab + 1);
        return entry.Target.find('\t') == std::string::npos;
    }
    if (kind != TJournalEntry::Temporary && kind != TJournalEntry::PrivateFolder && kind != TJournalEntry::Withdrawn &&
        kind != TJournalEntry::LoaderFolder)
        return false;
    if (rest.find('\t') != std::string::npos) return false;
    entry.Kind = static_cast<TJournalEntry::TKind>(kind);
    entry.Path = rest;
    entry.Target.clear();
    return true;
}

bool IsPrivateFolderName(const std::string& name) {
    if (name.size() != 18 || name.compare(0, 2, "ux") != 0) return false;
    for (std::size_t i = 2; i < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

#ifdef _WIN32

namespace {

constexpr const char* kJournalPrefix = "uxrun-";
constexpr const char* kJournalExt = ".jnl";

// A journal's paths as UTF-8. Journals are written in UTF-8; one whose
// bytes are no UTF-8 was written by an earlier setup in the system's code
// page. The decision goes by the whole lines: a run killed in the middle
// of a line may have cut a character in two.
std::string JournalText(const std::string& bytes) {
    const std::size_t whole = bytes.rfind('\n') + 1;  // 0 when there is no line end
    if (whole == 0 ||
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(whole), nullptr, 0) > 0)
        return bytes;
    return FromCodePage(bytes, CP_ACP);
}

// Opens a run file of an earlier run for deletion or renaming: only a
// plain file under a marked name, not a link, and only if it is where the
// journal says.
HANDLE OpenRunFile(const std::string& path) {
    if (!IsRunFileName(ExtractFileName(path))) return INVALID_HANDLE_VALUE;
    HANDLE h = CreateFileAt(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) return h;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !SameFilePath(FinalPathOf(h), FullPathName(path))) {
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
    }
    return h;
}

bool DeleteByHandle(HANDLE h) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool RenameByHandle(HANDLE h, const std::string& target) {
    const TWide wide(target);
    if (wide.size() == 0) return false;
    const std::size_t length = static_cast<std::size_t>(wide.size());  // without the terminator
    std::vector<char> buf(sizeof(FILE_RENAME_INFO) + length * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
    std::copy(wide.c_str(), wide.c_str() + length, info->FileName);
    return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buf.size())) != 0;
}

int CleanEntry(const TJournalEntry& entry, const std::string& tempFolder) {
    if (entry.Kind == TJournalEntry::PrivateFolder || entry.Kind == TJournalEntry::LoaderFolder) {
        std::string folder = RemoveTrailingBackslash(entry.Path);
        if (!IsPrivateFolderName(ExtractFileName(folder)) || !SameFilePath(ExtractFilePath(folder), tempFolder))
            return 0;
        // The folder is the setup's own (its libraries, its downloads): its
        // plain files go; a folder or link inside it is never followed.
        int n = 0;
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW(TWidePath(folder + "\\*"), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
                const TWidePath file(JoinPath(folder, Utf8(found.cFileName)));
                if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(file, FILE_ATTRIBUTE_NORMAL);
                n += DeleteFileW(file) ? 1 : 0;
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        RemoveDirectoryW(TWidePath(folder));
        return n;
    }
    HANDLE h = OpenRunFile(entry.Path);
    if (h == INVALID_HANDLE_VALUE) return 0;
    bool done;
    if (entry.Kind == TJournalEntry::Backup && IsBackupFileName(ExtractFileName(entry.Path)) &&
        FileAttributesAt(entry.Target) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND &&
        SameFilePath(ExtractFilePath(entry.Path), ExtractFilePath(entry.Target))) {
        // The run died between the old file stepping aside and the new one
        // taking its name: the old one goes back, it is never deleted.
        done = RenameByHandle(h, entry.Target);
    } else {
        done = DeleteByHandle(h);
    }
    CloseHandle(h);
    return done ? 1 : 0;
}

}  // namespace

void* NewJournalFile(const std::string& folder, std::string& path, std::string& why) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The system's formatter, in its wide form: it is there anyway, and
        // the name is ASCII.
        wchar_t name[64];
        wsprintfW(name, L"%hs%08lx-%08lx-%u%hs", kJournalPrefix, GetCurrentProcessId(), GetTickCount(), attempt,
                  kJournalExt);
        path = JoinPath(folder, Utf8(name));
        HANDLE h = CreateFileAt(path, GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (h != INVALID_HANDLE_VALUE) return h;
        const DWORD error = GetLastError();
        why = path + ": " + os::ErrorText(error);
        if (error != ERROR_FILE_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

std::vector<std::string> JournalFiles(const std::string& folder) {
    std::vector<std::string> journals;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(TWidePath(JoinPath(folder, std::string(kJournalPrefix) + "*" + kJournalExt)), &found);
    if (find == INVALID_HANDLE_VALUE) return journals;
    do {
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            journals.push_back(JoinPath(folder, Utf8(found.cFileName)));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return journals;
}

TRunJournal::~TRunJournal() { Close(); }

bool TRunJournal::IsOpen() const { return handle_ != nullptr; }

std::string TRunJournal::Open() {
    if (handle_) return "";
    const std::string folder = GetTempFolder();
    if (folder.empty()) return "no temporary folder";
    // What the journal must outlive is the process, not the machine: the
    // system's cache keeps each line once it is written, so no write waits
    // for the disk.
    std::string path, why;
    HANDLE h = NewJournalFile(folder, path, why);
    if (h == INVALID_HANDLE_VALUE) return why;
    handle_ = h;
    path_ = path;
    return "";
}

void TRunJournal::Note(const TJournalEntry& entry) {
    if (!handle_) return;
    const std::string line = FormatJournalEntry(entry);
    DWORD written = 0;
    WriteFile(static_cast<HANDLE>(handle_), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void TRunJournal::Close() {
    if (!handle_) return;
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    DeleteFileAt(path_);
    path_.clear();
}

int TRunJournal::CleanStale() {
    const std::string folder = GetTempFolder();
    const std::vector<std::string> journals = JournalFiles(folder);
    int cleaned = 0;
    for (const std::string& path : journals) {
        // Exclusive, and deleted when closed: fails while its run is alive.
        HANDLE h = CreateFileAt(path, GENERIC_READ | DELETE, 0, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE);
        if (h == INVALID_HANDLE_VALUE) continue;
        std::string text;
        char buf[4096];
        DWORD n = 0;
        while (text.size() < (1u << 20) && ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
        text = JournalText(text);
        // Backups last: a temporary file of the same target is gone first.
        std::vector<TJournalEntry> entries;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            TJournalEntry e;
            if (ParseJournalEntry(text.substr(start, end - start), e)) entries.push_back(e);
            start = end + 1;
        }
        // A name withdrawn after it was noted was never the run's file.
        auto withdrawn = [&entries](const TJournalEntry& b) {
            for (const auto& e : entries)
                if (e.Kind == TJournalEntry::Withdrawn && SameFilePath(e.Path, b.Path)) return true;
            return false;
        };
        for (const auto& e : entries)
            if (e.Kind == TJournalEntry::Temporary && !withdrawn(e)) cleaned += CleanEntry(e, folder);
        for (const auto& e : entries)
            if (e.Kind == TJournalEntry::Backup && !withdrawn(e)) cleaned += CleanEntry(e, folder);
        for (const auto& e : entries)
            if (e.Kind == TJournalEntry::PrivateFolder || e.Kind == TJournalEntry::LoaderFolder)
                cleaned += CleanEntry(e, folder);
        CloseHandle(h);
    }
    return cleaned;
}

#endif

}  // namespace ux
