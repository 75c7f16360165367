/*
 * Keeps a machine-wide undo journal for an elevated run, one text line per undo step, in a folder
 * under common application data that only Administrators and SYSTEM may write. FormatUndoStep and
 * ParseUndoStep are inverses: they escape text fields and hex-encode numbers and data, and
 * ParseUndoSteps drops torn or malformed lines. TMachineJournal::Open checks the folder and opens
 * a new journal, Append writes steps to it, and Close marks it deleted, so normally only a killed
 * run leaves one behind. TakeBackDeadRuns, in a later elevated run, opens each journal
 * exclusively, undoes its steps through TSetupUndo::TakeBack and deletes it.
 */
#include "install/uxMachineJournal.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include "base/OsApi.h"
#include "base/WideText.h"
#include "install/ShLinks.h"
#include "install/tsUtils.h"
#include "install/uxRunJournal.h"
#include "install/uxSetupUndo.h"
#endif

namespace ux {

namespace {

// Lower case only; HexDigit accepts no upper-case letters, so the format is case-sensitive.
const char kHex[] = "0123456789abcdef";

void AppendText(std::string& line, const std::string& text) {
    // Every field begins with a tab, and escaping keeps raw tabs and line breaks out of field
    // text, so tabs split fields and newlines split steps unambiguously.
    line += '\t';
    for (char c : text) {
        switch (c) {
            // Backslash is escaped too, so a text of backslash then "t" becomes "\\t" and cannot
            // be read back as a tab.
            case '\\': line += "\\\\"; break;
            case '\t': line += "\\t"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            case '\0': line += "\\0"; break;
            default: line += c;
        }
    }
}

void AppendNumber(std::string& line, std::uint32_t n) {
    line += '\t';
    // Always eight digits: 1 becomes "00000001" and 0x80000003 becomes "80000003".
    for (int shift = 28; shift >= 0; shift -= 4) line += kHex[(n >> shift) & 15];
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool ParseText(const std::string& field, std::string& text) {
    text.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash at the very end of a field has nothing to escape, so the field is rejected.
        if (++i == field.size()) return false;
        switch (field[i]) {
            case '\\': text += '\\'; break;
            case 't': text += '\t'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case '0': text += '\0'; break;
            // Any escape that AppendText never writes rejects the field.
            default: return false;
        }
    }
    return true;
}

bool ParseNumber(const std::string& field, std::uint32_t& n) {
    // Exactly eight lower-case digits are required, as AppendNumber writes.
    if (field.size() != 8) return false;
    n = 0;
    for (char c : field) {
        int d = HexDigit(c);
        if (d < 0) return false;
        n = n << 4 | static_cast<std::uint32_t>(d);
    }
    return true;
}

bool IsKind(char c) {
    // Eleven kind letters are accepted; a line with any other letter is dropped.
    for (char k : {'F', 'R', 'D', 'K', 'V', 'I', 'S', 'X', 'C', 'L', 'W'})
        if (c == k) return true;
    return false;
}

}  // namespace

std::string FormatUndoStep(const TUndoStep& s) {
    std::string line(1, static_cast<char>(s.Kind));
    AppendNumber(line, s.Root);
    // Existed is stored as 0 or 1, and the parser rejects anything above 1.
    AppendNumber(line, s.Existed ? 1 : 0);
    AppendNumber(line, s.Type);
    AppendText(line, s.Path);
    AppendText(line, s.Name);
    AppendText(line, s.Extra);
    line += '\t';
    // Data is written as two hex digits per byte and needs no escaping. For example, bytes 0x0A
    // 0xFF become "0aff".
    for (std::uint8_t b : s.Data) {
        line += kHex[b >> 4];
        line += kHex[b & 15];
    }
    // The newline ends the record; ParseUndoSteps ignores any text that lacks one.
    return line + "\n";
}

bool ParseUndoStep(const std::string& text, TUndoStep& s) {
    std::size_t end = text.size();
    // Only one trailing newline is removed, so the last field runs to end.
    if (end && text[end - 1] == '\n') --end;
    // Eight fields: kind, root, existed, type, path, name, extra, data.
    std::string fields[8];
    for (std::size_t i = 0, at = 0; i < 8; ++i) {
        std::size_t tab = text.find('\t', at);
        // npos and tabs past the end are clamped to end, so the last field stops there.
        if (tab > end) tab = end;
        // Fields 0 to 6 must end at a tab before end, and field 7 must reach end. For example,
        // with only six tabs, field 6 hits end and the line is rejected; with eight, field 7 stops
        // at a tab and the line is rejected too.
        if ((i < 7) != (tab < end)) return false;  // a field missing, or one too many
        fields[i].assign(text, at, tab - at);
        at = tab + 1;
    }
    std::uint32_t existed = 0;
    if (fields[0].size() != 1 || !IsKind(fields[0][0]) || !ParseNumber(fields[1], s.Root) ||
        !ParseNumber(fields[2], existed) || existed > 1 || !ParseNumber(fields[3], s.Type) ||
        !ParseText(fields[4], s.Path) || !ParseText(fields[5], s.Name) || !ParseText(fields[6], s.Extra) ||
        fields[7].size() % 2 != 0 || s.Path.empty())
        return false;
    s.Kind = static_cast<TUndoKind>(fields[0][0]);
    s.Existed = existed != 0;
    // The registry steps name a predefined root (HKEY_CLASSES_ROOT to
    // HKEY_CURRENT_CONFIG); a handle's number means nothing to another run.
    const bool registry = s.Kind == TUndoKind::Key || s.Kind == TUndoKind::Value;
    // Registry steps need a nonzero root, and every other kind must have root 0.
    if (registry != (s.Root != 0) || (registry && (s.Root < 0x80000000u || s.Root > 0x80000005u))) return false;
    s.Data.clear();
    // The even length was checked above, so i + 1 is always inside the field.
    for (std::size_t i = 0; i < fields[7].size(); i += 2) {
        int hi = HexDigit(fields[7][i]), lo = HexDigit(fields[7][i + 1]);
        if (hi < 0 || lo < 0) return false;
        s.Data.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return true;
}

std::vector<TUndoStep> ParseUndoSteps(const std::string& text) {
    std::vector<TUndoStep> steps;
    for (std::size_t start = 0;;) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline, such as one cut short by a kill mid-write, is left out.
        if (end == std::string::npos) break;  // torn, or the end
        TUndoStep s;
        // A malformed line is skipped alone; the steps around it keep their order.
        if (ParseUndoStep(text.substr(start, end - start), s)) steps.push_back(std::move(s));
        start = end + 1;
    }
    return steps;
}

#ifdef _WIN32

namespace {

// The predefined HKEY_CURRENT_USER and HKEY_USERS roots, as ParseUndoStep's range check expects.
constexpr std::uint32_t kCurrentUser = 0x80000001u, kUsers = 0x80000003u;

bool IsAdministrator() {
    // A member of Administrators whose token is filtered (not elevated)
    // has that group for denying only, and is no administrator here.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &admins))
        return false;
    BOOL member = FALSE;
    // A failed check counts as not a member, so no journal is written or read.
    if (!CheckTokenMembership(nullptr, admins, &member)) member = FALSE;
    FreeSid(admins);
    return member != FALSE;
}

// The process's account, in a buffer that outlives the token.
struct TAccount {
    // The union gives TOKEN_USER 256 bytes, enough room for the SID that follows it in the buffer.
    union {
        TOKEN_USER User;
        char Bytes[256];
    } Info;
    bool Known = false;
    TAccount() {
        HANDLE token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        // Known stays false when the buffer is too small or the call fails, and Sid() then returns
        // null.
        Known = GetTokenInformation(token, TokenUser, &Info, sizeof Info, &size) != 0;
        CloseHandle(token);
    }
    PSID Sid() { return Known ? Info.User.User.Sid : nullptr; }
};

// Wine keeps no owner on files: it gives the Unix owner as the account
// that runs it, which under Wine is an administrator; a folder others may
// write still shows as such (its mode).
bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// A null or invalid SID is never trusted. self matches only when the caller passes it, which
// happens only under Wine.
bool IsTrustedSid(PSID sid, PSID self) {
    return sid && IsValidSid(sid) &&
           (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid) ||
            (self && EqualSid(sid, self)));
}

// Why the folder behind the handle must not hold journals; "" when only
// Administrators and SYSTEM own it and may write in it or in its files.
std::string Untrusted(HANDLE h) {
    TAccount account;
    // Outside Wine, self is null, so the running account is trusted only through the
    // Administrators or SYSTEM groups.
    PSID self = UnderWine() ? account.Sid() : nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return os::ErrorText(GetLastError());
    // A reparse point is refused even if it points to a folder, so journals are never read through
    // a link.
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return "it is a link or no folder";
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // owner and dacl point into sd, which is freed with LocalFree after the checks.
    DWORD r = GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &sd);
    if (r != ERROR_SUCCESS) return "its security cannot be read: " + os::ErrorText(r);
    std::string why;
    if (!IsTrustedSid(owner, self)) why = "its owner is not Administrators or SYSTEM";
    else if (!dacl) why = "it has no access list";
    // Every entry counts, also those only its files inherit: a journal is
    // one of those files.
    constexpr DWORD kWrites = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_EA | FILE_DELETE_CHILD |
                              FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; why.empty() && i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) why = "its access list cannot be read";
        else if (ace->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
            PSID sid = &allowed->SidStart;
            // The creator of a file in it is an administrator already.
            if ((allowed->Mask & kWrites) && !IsTrustedSid(sid, self) && !IsWellKnownSid(sid, WinCreatorOwnerSid))
                why = "others may write in it";
        }
    }
    LocalFree(sd);
    return why;
}

// The folder of the journals, opened without following a link and so that
// nobody can move it away while it is held; "" in `why` when it can be used.
HANDLE OpenRunsFolder(bool create, std::string& why) {
    std::string folder;
    // CSIDL_COMMON_APPDATA is shared by all accounts on the machine.
    if (!SpecialFolderPath(CSIDL_COMMON_APPDATA, folder)) {
        why = "no common application data folder";
        return INVALID_HANDLE_VALUE;
    }
    folder += "\\uxSetup";
    const std::string runs = folder + "\\Runs";
    if (create) {
        // Administrators and SYSTEM alone, nothing inherited from above.
        PSECURITY_DESCRIPTOR sd = nullptr;
        // Owner and group are Administrators; the DACL is protected from inheritance and gives
        // full access only to SYSTEM and Administrators, inherited by files and subfolders (OICI).
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAG:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                                                                 SDDL_REVISION_1, &sd, nullptr)) {
            SECURITY_ATTRIBUTES sa = {sizeof sa, sd, FALSE};
            // Results are ignored: a folder that already exists keeps its own security and is
            // judged by Untrusted below.
            CreateDirectoryW(TWidePath(folder), &sa);
            CreateDirectoryW(TWidePath(runs), &sa);
            LocalFree(sd);
        }
    }
    HANDLE h = CreateFileAt(runs, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Only a run that wrote a journal made the folder.
        if (!create && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) why.clear();
        else why = runs + ": " + os::ErrorText(error);
        return h;
    }
    why = Untrusted(h);
    if (!why.empty()) {
        why = runs + ": " + why;
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    // On success, why carries the folder path rather than a reason.
    why = runs;  // the caller's folder, on success
    return h;
}

std::string CurrentUserSid() {
    std::string text;
    TAccount account;
    wchar_t* sid = nullptr;
    // Returns "" when the account is unknown or the SID cannot be converted.
    if (account.Known && ConvertSidToStringSidW(account.Sid(), &sid)) {
        text = Utf8(sid);
        LocalFree(sid);
    }
    return text;
}

bool MarkDeleted(HANDLE h) {
    // The file goes when its last handle closes, so no one can reopen it by name in between.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

TMachineJournal::~TMachineJournal() { Close(); }

std::string TMachineJournal::Open() {
    // A second Open, or a run that is not elevated, returns "" without opening a journal; Append
    // then does nothing.
    if (handle_ || !IsAdministrator()) return "";
    std::string runs;
    HANDLE folder = OpenRunsFolder(true, runs);
    if (folder == INVALID_HANDLE_VALUE) return runs;
    // Read before the journal exists, so Append can rewrite current-user steps from the first step
    // on.
    userSid_ = CurrentUserSid();
    std::string path, why;
    HANDLE h = NewJournalFile(runs, path, why);
    if (h == INVALID_HANDLE_VALUE) {
        CloseHandle(folder);
        return why;
    }
    handle_ = h;
    // The folder handle stays open with the journal, keeping the folder in place until Close.
    folder_ = folder;
    return "";
}

void TMachineJournal::Append(const TUndoStep& step) {
    if (!handle_) return;
    std::string line;
    // Current-user steps are stored as HKEY_USERS plus the SID, so a later run under another
    // account undoes the right hive. For example, "Software\X" becomes "<sid>\Software\X".
    if (step.Root == kCurrentUser && !userSid_.empty()) {
        TUndoStep mine = step;
        mine.Root = kUsers;
        mine.Path = userSid_ + "\\" + step.Path;
        line = FormatUndoStep(mine);
    } else {
        line = FormatUndoStep(step);
    }
    DWORD written = 0;
    // A failed or short write is not reported; the step just goes missing from the journal.
    WriteFile(static_cast<HANDLE>(handle_), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Safe to call twice; the destructor calls it again after an explicit Close.
void TMachineJournal::Close() {
    if (handle_) {
        // Marked deleted first, so a finished run leaves no journal for TakeBackDeadRuns.
        MarkDeleted(static_cast<HANDLE>(handle_));
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
    }
    if (folder_) CloseHandle(static_cast<HANDLE>(folder_));
    folder_ = nullptr;
}

int TMachineJournal::TakeBackDeadRuns() {
    // A run that is not elevated neither reads nor deletes journals and returns 0.
    if (!IsAdministrator()) return 0;
    std::string runs;
    HANDLE folder = OpenRunsFolder(false, runs);
    if (folder == INVALID_HANDLE_VALUE) {
        // No folder: no run has left anything. One that is there but not
        // safe is said, and steers nothing.
        if (!runs.empty())
            LogPlainEvent(0, "Machine Journal Code 281", "Journals of killed runs not read: " + runs);
        return 0;
    }
    const std::vector<std::string> journals = JournalFiles(runs);
    int taken = 0;
    for (const std::string& path : journals) {
        // Exclusive: fails while its run is alive.
        HANDLE h = CreateFileAt(path, GENERIC_READ | DELETE, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
        if (h == INVALID_HANDLE_VALUE) continue;
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(h, &info) ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            info.nNumberOfLinks != 1) {
            CloseHandle(h);
            continue;
        }
        std::string text;
        char buf[16384];
        DWORD n = 0;
        while (text.size() < (64u << 20) && ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
        const std::vector<TUndoStep> steps = ParseUndoSteps(text);
        // Undone before deletion, so a crash during the undo leaves the journal for the next run.
        const int failed = TSetupUndo::TakeBack(steps);
        // Deleted even when some steps failed, so a journal is taken back only once.
        MarkDeleted(h);
        CloseHandle(h);
        ++taken;
        LogPlainEvent(0, "Machine Journal Code 280",
                      "A setup that was killed has been taken back (" + std::to_string(steps.size()) + " steps, " +
                          std::to_string(failed) + " not undone): " + path);
    }
    CloseHandle(folder);
    return taken;
}

#endif

}  // namespace ux
