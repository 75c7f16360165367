/*
 * Path and command-line text helpers, expansion of folder macros such as "<ProgramFilesDir>",
 * checks on target folder text, and Windows wrappers for folders, temporary names, file times,
 * replacing files at reboot, the log file and starting programs. The portable part works on text
 * alone and is used by the Windows part. ExpandMacros expands against a pair of macro sources that
 * it builds once. "<TargetDir>" expands only after SetTargetDirMacro has given it a non-empty
 * folder; until then it stays in the text. PrepareFileReplacement fills the source and target
 * lists that ScheduleReplaceAtReboot later uses, either through MoveFileEx or through WININIT.INI
 * via AddWininitRenames. StartProgram and RunAndWait both go through Launch and BuildCommandLine.
 */
#include "install/vqUtils.h"

#include <cctype>
#include <vector>

#include "base/Exceptions.h"
#include "base/Streams.h"
#include "install/tsUtils.h"

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>
#include <wincrypt.h>

#include "base/WideText.h"
#include "install/Registry.h"
#include "install/vqShell.h"
// Older MinGW headers lack it.
#ifndef ERROR_ELEVATION_REQUIRED
#define ERROR_ELEVATION_REQUIRED 740
#endif
#endif

namespace ux {

// ---- portable ----

std::string ReplaceText(const std::string& text, const std::string& pattern, const std::string& replacement,
                        int count) {
    // An empty pattern would match at every position without moving on, so the text is returned
    // unchanged.
    if (pattern.empty()) return text;
    std::string out;
    std::size_t pos = 0;
    int done = 0;
    // A count of zero or less replaces every match; otherwise at most count matches are replaced.
    // For example, ("aXbXc", "X", "-", 1) gives "a-bXc".
    while (count <= 0 || done < count) {
        std::size_t hit = text.find(pattern, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out += replacement;
        // The search resumes after the match and scans only the input, never the replacement, so
        // ("aaaa", "aa", "a", 0) gives "aa".
        pos = hit + pattern.size();
        ++done;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder leaves the name as it is, and a folder that already ends in a backslash gets
    // no second one: ("C:\\", "x") gives "C:\\x".
    if (folder.empty()) return name;
    if (folder.back() == '\\') return folder + name;
    return folder + "\\" + name;
}

std::string RemoveTrailingBackslash(const std::string& path) {
    // Only one trailing backslash is removed, and "C:\\" becomes "C:", so callers that need a
    // drive root keep 3-character paths apart.
    if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
    return path;
}

// A drive colon delimits as well as a backslash, so "C:x.txt" splits after the colon.
static std::size_t LastDelimiter(const std::string& path) { return path.find_last_of("\\:"); }

std::string ExtractFilePath(const std::string& path) {
    std::size_t p = LastDelimiter(path);
    // The delimiter is kept: "C:\\a\\b.txt" gives "C:\\a\\". A path without any delimiter gives an
    // empty string.
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& path) {
    std::size_t p = LastDelimiter(path);
    // "C:\\a\\b.txt" gives "b.txt". A path without a delimiter is returned whole.
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string ExtractFileExt(const std::string& path) {
    std::size_t p = path.find_last_of("\\:.");
    // A dot counts only when no delimiter comes after it, and the dot is part of the result:
    // "b.tar.gz" gives ".gz", while "C:\\a.d\\b" gives "".
    if (p == std::string::npos || path[p] != '.') return std::string();
    return path.substr(p);
}

std::string RegistryAccessMessage(const std::string& location) {
    // Callers pass the location as ROOT\key or ROOT\key:value, and it is placed between the two
    // fixed sentences.
    return ConvertLineBreaks("Cannot access system registry infromation in:\\n" + location +
                             "\\n\\nPlease make sure that you have proper access rights to the system.");
}

namespace {

// The order must match kMacroNames entry by entry. Expand tries the kinds in this order, so
// "<TargetDir>" is handled last.
enum MacroKind {
    kProgramFiles,
    kCommonFiles,
    kWindows,
    kSystem,
    kTemp,
    kThis,
    kShell,
    kAppDataAll,
    kAppDataCU,
    kTarget
};
// "<sh:" has no closing ">" because the shell folder's name follows it, up to the first ">".
const char* const kMacroNames[] = {"<ProgramFilesDir>", "<CommonFilesDir>", "<WindowsDir>", "<SystemDir>",
                                   "<TempDir>",         "<ThisDir>",        "<sh:",         "<AppDataAll>",
                                   "<AppDataCU>",       "<TargetDir>"};

// A source that is not set gives an empty value, so its macro is removed from the text rather than
// left in it.
std::string Call(TMacroSource::TValue f) { return f ? f() : std::string(); }

// A value that itself holds a macro would otherwise expand for ever; the
// passes stop after this many.
constexpr int kMaxPasses = 32;

// Each call handles only the first kind, in enum order, that occurs in the text, and replaces
// every occurrence of it. If a "<" is left, it calls itself again on the result, which gives the
// other macros their turn. For example, "<SystemDir>\\<TempDir>" has <SystemDir> replaced on pass
// 0 and <TempDir> on pass 1.
std::string Expand(const std::string& text, const TMacroSource& src, int pass) {
    for (int kind = kProgramFiles; kind <= kTarget; ++kind) {
        const std::string macro = kMacroNames[kind];
        if (text.find(macro) == std::string::npos) continue;
        // Not chosen yet: the macro waits for a later expansion.
        if (kind == kTarget && !src.TargetDir) continue;
        // The shell kind returns at once. Its result does not go through the backslash collapse
        // below, and it gets no further pass, so other macros in the same text stay unexpanded.
        if (kind == kShell) {
            // Works only at the very start: whatever precedes the first ">"
            // becomes the folder's name.
            std::string s = ReplaceText(text, macro, "", 0);
            // For "<sh:Desktop>\\x", s is "Desktop>\\x", so the name is "Desktop" and the rest is
            // "\\x". Without any ">", the whole remainder is the rest and the name is empty.
            std::size_t gt = s.find('>');
            std::string name = gt == std::string::npos ? std::string() : s.substr(0, gt);
            std::string rest = gt == std::string::npos ? s : s.substr(gt + 1);
            // Without a ShellFolder source, only the rest of the text remains.
            std::string folder = src.ShellFolder ? src.ShellFolder(name) : std::string();
            return folder + rest;
        }
        std::string value;
        switch (kind) {
            case kProgramFiles: value = Call(src.ProgramFilesDir); break;
            case kCommonFiles: value = Call(src.CommonFilesDir); break;
            case kWindows: value = Call(src.WindowsDir); break;
            case kSystem: value = Call(src.SystemDir); break;
            case kTemp: value = Call(src.TempDir); break;
            case kThis: value = Call(src.ThisDir); break;
            case kAppDataAll: value = Call(src.AppDataAll); break;
            // The target's trailing backslash is dropped so that "<TargetDir>\\bin" does not start
            // out with a doubled separator.
            case kTarget: value = RemoveTrailingBackslash(Call(src.TargetDir)); break;
            default: value = Call(src.AppDataCU); break;
        }
        std::string s = ReplaceText(text, macro, value, 0);
        // Doubled backslashes are collapsed where a value ends in one and the text goes on with
        // another: "C:\\" followed by "\\x" gives "C:\\x".
        s = ReplaceText(s, "\\\\", "\\", 0);
        // The cap stops a value that contains its own macro: after 32 passes the text is returned
        // with the macro still in it.
        if (s.find('<') != std::string::npos && pass + 1 < kMaxPasses) return Expand(s, src, pass + 1);
        return s;
    }
    return text;
}

}  // namespace

std::string ExpandMacrosWith(const std::string& text, const TMacroSource& source) { return Expand(text, source, 0); }

// This reports the macro whether or not a target has been set, so a caller can tell that the text
// depends on the target folder.
bool HasTargetDirMacro(const std::string& text) { return text.find(kMacroNames[kTarget]) != std::string::npos; }

namespace {
// Only ASCII letters are lowered, so bytes above 0x7F, including UTF-8 letters, are compared with
// their case.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

// The name is appended unless the folder already ends with it, ignoring ASCII case:
// ("C:\\Apps\\Tool", "tool\\") returns the folder unchanged, while ("C:\\Apps", "Tool") gives
// "C:\\Apps\\Tool". An empty name or an empty folder returns the folder.
std::string AppendFolderName(const std::string& folder, const std::string& name) {
    std::string bare = RemoveTrailingBackslash(name);
    while (!bare.empty() && bare[0] == '\\') bare.erase(0, 1);
    if (bare.empty() || folder.empty()) return folder;
    std::string f = RemoveTrailingBackslash(folder);
    const std::string tail = "\\" + Lower(bare);
    // On a match the original folder is returned, including any trailing backslash it had.
    if (f.size() >= tail.size() && Lower(f.substr(f.size() - tail.size())) == tail) return folder;
    return JoinPath(f, bare);
}

// The check looks at text only and never at the disk. It returns the first fault found, in this
// order: not absolute, root or Windows folder, then "." or ".." parts.
TFolderFault CheckTargetFolderText(const std::string& folder, const std::string& windowsDir) {
    std::string f = folder;
    while (f.size() > 3 && f.back() == '\\') f.pop_back();
    // A drive path needs a letter, a colon and a backslash, so "C:" and "C:foo" count as not
    // absolute.
    bool drive = f.size() >= 3 && std::isalpha(static_cast<unsigned char>(f[0])) && f[1] == ':' && f[2] == '\\';
    bool share = false;
    if (f.compare(0, 2, "\\\\") == 0) {
        // \\server\share is the share's root; a folder below it is fine.
        std::size_t server = f.find('\\', 2);
        std::size_t shareEnd = server == std::string::npos ? std::string::npos : f.find('\\', server + 1);
        // "\\\\srv" has no backslash after the server, and "\\\\\\x" has an empty server name;
        // both are NotAbsolute.
        if (server == std::string::npos || server == 2 || server + 1 >= f.size()) return TFolderFault::NotAbsolute;
        // "\\\\srv\\share" is the share itself and counts as a root, while "\\\\srv\\share\\app"
        // passes.
        if (shareEnd == std::string::npos || shareEnd + 1 >= f.size()) return TFolderFault::RootOrWindows;
        share = true;
    }
    if (!drive && !share) return TFolderFault::NotAbsolute;
    if (drive && f.size() == 3) return TFolderFault::RootOrWindows;
    // Only the Windows folder itself is refused, compared ignoring ASCII case; a folder below it
    // passes this check.
    if (!windowsDir.empty() && Lower(f) == Lower(RemoveTrailingBackslash(windowsDir)))
        return TFolderFault::RootOrWindows;
    // "C:\a\..\" and the like name a folder the text does not show.
    for (std::size_t pos = 0; pos <= f.size();) {
        std::size_t end = f.find('\\', pos);
        if (end == std::string::npos) end = f.size();
        std::string part = f.substr(pos, end - pos);
        if (part == "." || part == "..") return TFolderFault::NotAbsolute;
        pos = end + 1;
    }
    return TFolderFault::None;
}

std::string QuoteProgram(const std::string& program) {
    // An empty program gives an empty prefix, so the command line is the parameters alone.
    if (program.empty()) return std::string();
    // Only a program with a blank that is not already quoted gets quotes. A blank is always
    // appended, so "C:\\P F\\a.exe" gives "\"C:\\P F\\a.exe\" ", and a program without parameters
    // leaves a trailing blank.
    if (program.find(' ') != std::string::npos && program[0] != '"') return "\"" + program + "\" ";
    return program + " ";
}

std::string CommandLineOf(const std::string& program, const std::string& parameters) {
    return QuoteProgram(program) + parameters;
}

void SplitCommandLine(const std::string& commandLine, std::string& program, std::string& parameters) {
    std::size_t i = commandLine.find_first_not_of(' ');
    program.clear();
    parameters.clear();
    if (i == std::string::npos) return;
    std::size_t end;
    if (commandLine[i] == '"') {
        end = commandLine.find('"', i + 1);
        program = commandLine.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        end = end == std::string::npos ? commandLine.size() : end + 1;
    } else {
        end = commandLine.find(' ', i);
        if (end == std::string::npos) end = commandLine.size();
        program = commandLine.substr(i, end - i);
    }
    std::size_t rest = commandLine.find_first_not_of(' ', end);
    if (rest != std::string::npos) parameters = commandLine.substr(rest);
}

// Each pair becomes a line "target=source" under [rename], or "NUL=source" when no targets are
// given. The section is put first in the file when it is missing.
void AddWininitRenames(TStringList& lines, const TStringList& shortSources, const TStringList* shortTargets) {
    int header = lines.IndexOf("[rename]");
    if (header < 0) {
        lines.Insert(0, "[rename]");
        header = 0;
    }
    int n = shortSources.Count();
    // Pairs beyond the shorter of the two lists are dropped.
    if (shortTargets && shortTargets->Count() < n) n = shortTargets->Count();
    for (int i = 0; i < n; ++i)
        lines.Insert(header + 1, (shortTargets ? (*shortTargets)[i] : std::string("NUL")) + "=" + shortSources[i]);
}

#ifdef _WIN32

// ---- folder macros against the real system ----

namespace {

const char* const kCurrentVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";

std::string CurrentVersionValue(const char* name) {
    TRegistryEx reg(HKEY_LOCAL_MACHINE);
    // A missing key raises with the full HKEY_LOCAL_MACHINE path in the message.
    if (!reg.OpenKeyReadOnly(kCurrentVersionKey))
        Raise<Exception>(RegistryAccessMessage(std::string("HKEY_LOCAL_MACHINE\\") + kCurrentVersionKey));
    return reg.ReadString(name);
}

std::string OptionalShellFolder(HKEY root, const char* name) {
    TRegistryEx reg(root);
    // Unlike ShellFolderPath, a missing key gives an empty folder instead of raising.
    if (!reg.OpenKeyReadOnly(kShellFoldersKey)) return std::string();
    return reg.ReadString(name);
}

}  // namespace

// Each folder is given as a callable, so the system is read when a macro expands and not when the
// source is built. TargetDir is left unset.
TMacroSource SystemMacroSource() {
    TMacroSource s;
    s.ProgramFilesDir = [] { return CurrentVersionValue("ProgramFilesDir"); };
    s.CommonFilesDir = [] { return CurrentVersionValue("CommonFilesDir"); };
    s.WindowsDir = WindowsDirectory;
    s.SystemDir = SystemDirectory;
    s.TempDir = TempPath;
    s.ThisDir = [] {
        std::string folder = ExtractFilePath(ProgramPath());
        // A drive root keeps its backslash: "C:\\" stays "C:\\", while "C:\\Setup\\" becomes
        // "C:\\Setup".
        return folder.size() > 3 ? RemoveTrailingBackslash(folder) : folder;
    };
    s.ShellFolder = ShellFolderPath;
    s.AppDataAll = [] { return OptionalShellFolder(HKEY_LOCAL_MACHINE, "Common AppData"); };
    s.AppDataCU = [] { return OptionalShellFolder(HKEY_CURRENT_USER, "AppData"); };
    return s;
}

namespace {
// An empty value means no target has been chosen. ExpandMacros picks its source by this value.
std::string g_targetDir;
}

// The folder is stored without its trailing backslash, so "D:\\App\\" is stored as "D:\\App", and
// a lone "\\" is stored as empty, which means no target.
void SetTargetDirMacro(const std::string& folder) { g_targetDir = RemoveTrailingBackslash(folder); }

std::string ExpandMacros(const std::string& text) {
    // Made once and kept for the life of the process: the ten callables
    // built and destroyed at every expansion cost the stub their code there.
    // The second source knows the target folder, the first leaves it alone.
    static const TMacroSource* const sources = [] {
        // Both sources are built the same way. Only the second gets TargetDir, which reads
        // g_targetDir on every call, so a later SetTargetDirMacro takes effect without rebuilding.
        // The array is never freed.
        TMacroSource* made = new TMacroSource[2]{SystemMacroSource(), SystemMacroSource()};
        made[1].TargetDir = [] { return g_targetDir; };
        return made;
    }();
    // With no target set, source 0 is used; its TargetDir is unset, so Expand skips "<TargetDir>"
    // and leaves it in the text.
    return ExpandMacrosWith(text, sources[g_targetDir.empty() ? 0 : 1]);
}

bool FolderCanBeCreated(const std::string& folder) {
    std::string f = RemoveTrailingBackslash(folder);
    // The search for "<>\"|?*" starts at index 2.
    if (f.find_first_of("<>\"|?*", 2) != std::string::npos) return false;
    if (FolderExists(f)) return true;
    // The first missing folder below the deepest one that exists is made
    // and removed again: that is the test the setup would meet.
    std::string missing = f;
    for (;;) {
        std::string parent = RemoveTrailingBackslash(ExtractFilePath(missing));
        // An empty parent, or a parent that no longer gets shorter, means no existing folder was
        // found up the path, so false is returned.
        if (parent.empty() || parent == missing) return false;
        // A two-character parent such as "D:" gets its backslash back, so that the drive's root is
        // tested.
        DWORD a = FileAttributesAt(parent.size() == 2 ? parent + "\\" : parent);
        if (a != INVALID_FILE_ATTRIBUTES) {
            // A file standing where a folder would be blocks everything below it.
            if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return false;
            break;
        }
        missing = parent;
    }
    const TWidePath wideMissing(missing);
    // Only the outermost missing folder is created and then removed. For "D:\\a\\b\\c" with only
    // "D:\\" present, "D:\\a" is the probe, and the deeper levels are not tried.
    if (!CreateDirectoryW(wideMissing, nullptr)) return false;
    RemoveDirectoryW(wideMissing);
    return true;
}

// ---- folders and files ----

bool FolderExists(const std::string& path) {
    std::size_t n = path.size();
    // Empty and one-character paths are false. A bare "C:" and "C:\\" are taken as existing
    // without a look at the disk.
    if (n <= 1) return false;
    if (n == 2) return path[1] == ':';
    if (n == 3 && path[1] == ':' && path[2] == '\\') return true;
    DWORD a = FileAttributesAt(RemoveTrailingBackslash(path));
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Each folder this call creates is added to `created`, outermost first. On a failure it returns
// false, and the folders made so far stay on disk and in the list.
bool ForceFolders(const std::string& path, TStringList* created) {
    if (path.empty()) return false;
    std::string p = RemoveTrailingBackslash(path);
    if (FolderExists(p)) return true;

    // The root ("C:\", "\\server\share" or "\") is never created;
    // every folder below it that is missing is, outermost first.
    std::string prefix;
    std::size_t pos = 0;
    if (p.size() >= 2 && p[1] == ':') {
        prefix = p.substr(0, 2) + "\\";
        pos = 2;
    } else if (p.compare(0, 2, "\\\\") == 0) {
        std::size_t server = p.find('\\', 2);
        std::size_t share = server == std::string::npos ? std::string::npos : p.find('\\', server + 1);
        prefix = p.substr(0, share);
        pos = share == std::string::npos ? p.size() : share;
    } else if (p[0] == '\\') {
        prefix = "\\";
        pos = 1;
    }
    while (pos < p.size()) {
        std::size_t next = p.find('\\', pos);
        if (next == std::string::npos) next = p.size();
        // Empty parts, left by doubled backslashes, are skipped.
        if (next > pos) {
            // A relative path has an empty prefix, so its first part is created relative to the
            // current folder.
            prefix = prefix.empty() ? p.substr(pos, next - pos) : JoinPath(prefix, p.substr(pos, next - pos));
            if (!FolderExists(prefix)) {
                if (!CreateDirectoryW(TWidePath(prefix), nullptr)) return false;
                if (created) created->Add(prefix);
            }
        }
        pos = next + 1;
    }
    // Success requires the full path to exist at the end.
    return FolderExists(p);
}

// The missing parents are created first, by recursion, and nothing is recorded: for "D:\\x\\y",
// "D:\\x" is made before "D:\\x\\y". A relative name without a parent returns false.
bool ForceFolder(const std::string& path) {
    if (path.empty()) return false;
    if (FolderExists(path)) return true;
    std::string p = RemoveTrailingBackslash(path);
    std::string parent = ExtractFilePath(p);
    if (parent.empty() || RemoveTrailingBackslash(parent) == p) return false;
    if (!ForceFolder(parent)) return false;
    return CreateDirectoryW(TWidePath(p), nullptr) != 0;
}

// The longest leading part that exists is turned into its long spelling, and the missing tail is
// added back as written. For example, "C:\\PROGRA~1\\NewApp", where NewApp does not exist yet,
// becomes "C:\\Program Files\\NewApp". A trailing backslash on the input is kept.
std::string CanonicalPath(const std::string& path) {
    const std::string full = FullPathName(path);
    // The long spelling of the longest part that exists; what follows it
    // does not exist yet, so it has no short name to undo.
    std::string head = RemoveTrailingBackslash(full), tail;
    while (!head.empty()) {
        const TWide wide(head);
        std::string longer = WideResult([&wide](wchar_t* b, DWORD n) { return GetLongPathNameW(wide, b, n); });
        if (!longer.empty()) return RemoveTrailingBackslash(longer) + tail + (full.back() == '\\' ? "\\" : "");
        const std::size_t cut = head.find_last_of('\\');
        if (cut == std::string::npos || cut < 2) break;
        tail = head.substr(cut) + tail;
        head.erase(cut);
    }
    // When no part resolves, the full path from FullPathName is returned unchanged.
    return full;
}

std::string CanonicalFolder(const std::string& folder) {
    const bool absolute = (folder.size() >= 3 && folder[1] == ':' && folder[2] == '\\') || folder.compare(0, 2, "\\\\") == 0;
    // Relative text, and text still holding a macro, is returned untouched, because resolving it
    // would tie it to the current folder or to a literal "<" in the name.
    return absolute && folder.find('<') == std::string::npos ? CanonicalPath(folder) : folder;
}

std::string GetShortPath(const std::string& path) {
    std::string s = ShortPathOf(path);
    // A path without a short form (missing) stays as it is.
    return s.empty() ? path : s;
}

std::string GetTempFolder() {
    std::string s = TempPath();
    // The result always ends in a backslash, even when no temporary path is known.
    if (s.empty() || s.back() != '\\') s += '\\';
    return s;
}

std::string MakeTempFileName(const std::string& folder, const std::string& extension) {
    std::string dir = folder.empty() ? GetTempFolder() : folder;
    // A folder shorter than three characters, such as "\\" from an empty temporary path, raises
    // ESilentAbort.
    if (dir.size() < 3) throw ESilentAbort();
    // Names run "tmp~00000.ext", "tmp~00001.ext" and so on; past 99999 the numbers simply get
    // longer. Only a name is returned and nothing is created.
    std::string base = dir.back() == '\\' ? dir + "tmp~" : dir + "\\tmp~";
    for (std::uint32_t n = 0;; ++n) {
        std::string num = std::to_string(n);
        if (num.size() < 5) num.insert(0, 5 - num.size(), '0');
        std::string candidate = base + num + extension;
        // A folder of that name counts as taken too: the caller will create a file there.
        if (FileAttributesAt(candidate) == INVALID_FILE_ATTRIBUTES) return candidate;
    }
}

bool IsProcessElevated() {
    HANDLE token = nullptr;
    // If the token cannot be opened, the process counts as not elevated.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    // TokenElevation (20) where the system knows it; before that, an
    // administrator's process always ran with the administrator's rights.
    DWORD elevated = 0, size = 0;
    bool known = GetTokenInformation(token, static_cast<TOKEN_INFORMATION_CLASS>(20), &elevated, sizeof elevated,
                                     &size);
    CloseHandle(token);
    // When the elevation query succeeds, its answer decides. Otherwise membership of the built-in
    // Administrators group is checked for the caller.
    if (known) return elevated != 0;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    BOOL member = FALSE;
    if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                 &admins)) {
        if (!CheckTokenMembership(nullptr, admins, &member)) member = FALSE;
        FreeSid(admins);
    }
    return member != FALSE;
}

namespace {
std::string RandomHex(int bytes) {
    // The result has two lowercase hex digits per byte, so 8 bytes give 16 digits.
    std::vector<BYTE> buf(static_cast<std::size_t>(bytes));
    HCRYPTPROV provider = 0;
    bool ok = CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT);
    if (ok) {
        ok = CryptGenRandom(provider, static_cast<DWORD>(buf.size()), buf.data());
        CryptReleaseContext(provider, 0);
    }
    if (!ok) {
        // No provider: the clock, the counter and the process still make a
        // name nobody can rely on in advance; creation decides anyway.
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        // The fallback mixes the performance counter, the process id shifted up and the tick
        // count, then takes each byte from the top 8 bits of a 64-bit multiply-add step.
        unsigned long long x = static_cast<unsigned long long>(counter.QuadPart) ^
                               (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ GetTickCount();
        for (BYTE& b : buf) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            b = static_cast<BYTE>(x >> 56);
        }
    }
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (BYTE b : buf) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}
}  // namespace

std::string CreatePrivateFolder(const std::string& parent, bool adminsOnly) {
    std::string base = parent.empty() ? GetTempFolder() : parent;
    // An empty parent means the temporary folder, which already ends in a backslash.
    if (base.back() != '\\') base += '\\';
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Protected: nothing is inherited from the temporary folder.
    if (adminsOnly && !ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)",
                                                                            SDDL_REVISION_1, &descriptor, nullptr))
        Raise<EOSError>("Cannot make the access list of a private folder");
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    std::string result;
    // Up to 100 random names "ux" plus 16 hex digits are tried. Only a name that is already taken
    // leads to another try; any other error stops the loop, and an exception is raised.
    for (int attempt = 0; attempt < 100 && result.empty(); ++attempt) {
        std::string candidate = base + "ux" + RandomHex(8);
        // Fails when anything is at that name already: a folder, a file or
        // a link someone put there is never used.
        if (CreateDirectoryW(TWidePath(candidate), adminsOnly ? &attributes : nullptr)) result = candidate + "\\";
        else if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    // The descriptor is freed before the exception below is raised.
    if (descriptor) LocalFree(descriptor);
    if (result.empty()) Raise<EOSError>("Cannot create a private folder in " + base);
    return result;
}

void RemoveFolder(const std::string& path) {
    const TWidePath wide(path);
    // Clearing the attributes first lets a read-only folder be removed. Failures are ignored, and
    // RemoveDirectoryW removes only an empty folder.
    SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(wide);
}

namespace {

// Local date-time (days since 30 Dec 1899) -> UTC file time.
bool ToUtcFileTime(double dateTime, FILETIME& out) {
    const long long msPerDay = 86400000LL;
    const long long epochShiftDays = 109205;  // 1 Jan 1601 -> 30 Dec 1899
    // The fraction is rounded to the nearest millisecond, half away from zero: 0.5, which is noon
    // on 30 Dec 1899, gives 43200000 ms.
    long long ms = static_cast<long long>(dateTime * msPerDay + (dateTime >= 0 ? 0.5 : -0.5));
    long long ticks = (ms + epochShiftDays * msPerDay) * 10000LL;
    // Times before 1601 give negative ticks and are refused.
    if (ticks < 0) return false;
    FILETIME local;
    local.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    local.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    // The value is read as local time and converted to UTC.
    return LocalFileTimeToFileTime(&local, &out) != 0;
}

}  // namespace

bool SetFileTimes(const std::string& file, double creation, double lastAccess, double lastWrite) {
    FILETIME c{}, a{}, w{};
    // A zero time, or one that cannot be converted, is passed as null, so that time of the file
    // stays as it is.
    bool hc = creation != 0 && ToUtcFileTime(creation, c);
    bool ha = lastAccess != 0 && ToUtcFileTime(lastAccess, a);
    bool hw = lastWrite != 0 && ToUtcFileTime(lastWrite, w);
    // Only an existing file is opened; a missing one returns false.
    HANDLE h = CreateFileAt(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) return false;
    BOOL ok = SetFileTime(h, hc ? &c : nullptr, ha ? &a : nullptr, hw ? &w : nullptr);
    CloseHandle(h);
    return ok != 0;
}

bool SetFileDate(const std::string& file, std::uint32_t dosDateTime) {
    FILETIME local, utc;
    // The DOS value carries the date in its high word and the time in its low word. It is read as
    // local time, and only the last-write time is set.
    if (!DosDateTimeToFileTime(static_cast<WORD>(dosDateTime >> 16), static_cast<WORD>(dosDateTime & 0xFFFF), &local) ||
        !LocalFileTimeToFileTime(&local, &utc))
        return false;
    HANDLE h = CreateFileAt(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) return false;
    BOOL ok = SetFileTime(h, nullptr, nullptr, &utc);
    CloseHandle(h);
    return ok != 0;
}

void WriteTextFile(const std::string& text, const std::string& fileName) {
    // fmCreate creates the file or empties an existing one, so empty text leaves an empty file.
    TFileStream f(fileName, os::fmCreate);
    if (!text.empty()) f.WriteBuffer(text.data(), static_cast<std::int32_t>(text.size()));
}

// When set, this path replaces the module's own path in ProgramPath, and with it in <ThisDir> and
// in the log's name. The string is not owned.
const char* SetupSourcePath = nullptr;

std::string ProgramPath() { return SetupSourcePath ? std::string(SetupSourcePath) : ModuleFileName(nullptr); }

// The log in the package's code page, for the readers that know only it;
// UTF-8 when the package is, or when the log names something (a folder, a
// user) that the code page cannot hold. The byte-order mark tells an
// editor, and a person, that it is UTF-8 and not that code page.
std::string EventLogBytes(const std::string& text, unsigned codePage) {
    std::string bytes;
    // A code page of CP_UTF8 skips the conversion and goes straight to the byte-order mark.
    if (codePage != CP_UTF8 && ToCodePage(text, codePage, bytes)) return bytes;
    return "\xEF\xBB\xBF" + text;
}

void SaveEventLogFile(const std::string& requested, unsigned codePage) {
    // Nothing is written when the log is empty.
    if (EventLogText().empty()) return;
    const std::string name = ExtractFileName(ProgramPath());
    // The log is named after the program: "setup.exe" gives "setup.log", and a name without an
    // extension just gets ".log" added.
    const std::string leaf = name.substr(0, name.size() - ExtractFileExt(name).size()) + ".log";
    std::string first = requested;
    if (first.empty()) {
        first = "C:\\" + leaf;
    } else {
        // A requested name is made absolute before writing.
        first = FullPathName(requested);
    }
    try {
        WriteTextFile(EventLogBytes(EventLogText(), codePage), first);
        return;
    } catch (...) {
        // Without administrator rights the root of drive C is not ours to
        // write; the log is still wanted.
    }
    const std::string fallback = JoinPath(GetTempFolder(), leaf);
    // The log text is read again for the fallback write, after this event has been logged.
    LogPlainEvent(0, "Log File Code 279", "The log could not be written to " + first + "; it is here: " + fallback);
    try {
        WriteTextFile(EventLogBytes(EventLogText(), codePage), fallback);
    } catch (...) {
        // The log is a report; a run does not fail for want of it.
    }
}

bool IsWindowsNT() {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;  // the extended record
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // Only the platform id is read: true for the NT family.
    BOOL ok = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
#pragma GCC diagnostic pop
    return ok && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// ---- files in use ----

void PrepareFileReplacement(std::string& path, TStringList* sources, TStringList* targets) {
    const TWidePath wide(path);
    DWORD a = GetFileAttributesW(wide);
    // A missing file, or a folder, is left alone and the path stays the same.
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return;
    // Setting the archive attribute alone clears read-only, so the delete can succeed.
    SetFileAttributesW(wide, FILE_ATTRIBUTE_ARCHIVE);
    // Once the file is deleted, the caller writes to the original path.
    if (DeleteFileW(wide)) return;
    if (!sources || !targets) return;
    // If the file cannot be deleted, the caller is sent to a new temporary name in the same
    // folder, and the pair is recorded so that ScheduleReplaceAtReboot can move it over the
    // original. Without both lists, the path stays and the file stays as it is.
    std::string temp = MakeTempFileName(ExtractFilePath(path), ".tmp");
    targets->Add(path);
    sources->Add(temp);
    path = temp;
}

std::vector<int> ScheduleReplaceAtReboot(const TStringList& sources, const TStringList* targets) {
    return ScheduleReplaceAtReboot(sources, targets, IsWindowsNT());
}

// The result holds the indices that failed. Pairs beyond the shorter list are neither scheduled
// nor reported.
std::vector<int> ScheduleReplaceAtReboot(const TStringList& sources, const TStringList* targets, bool isNT) {
    int n = sources.Count();
    if (targets && targets->Count() < n) n = targets->Count();
    std::vector<int> failed;
    if (isNT) {
        for (int i = 0; i < n; ++i) {
            BOOL ok;
            if (targets)
                ok = MoveFileAt(sources[i], (*targets)[i], MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT);
            else ok = MoveFileExW(TWidePath(sources[i]), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            if (!ok) failed.push_back(i);
        }
        return failed;
    }
    std::string path = JoinPath(WindowsDirectory(), "WININIT.INI");
    TStringList lines;
    // An existing WININIT.INI is loaded first, so earlier entries are kept.
    if (FileAttributesAt(path) != INVALID_FILE_ATTRIBUTES) lines.LoadFromFile(path);
    TStringList shortSources, shortTargets;
    for (int i = 0; i < n; ++i) {
        // A path without a short form keeps its long spelling.
        shortSources.Add(GetShortPath(sources[i]));
        if (targets) shortTargets.Add(GetShortPath((*targets)[i]));
    }
    AddWininitRenames(lines, shortSources, targets ? &shortTargets : nullptr);
    try {
        lines.SaveToFile(path);
    } catch (const std::exception&) {
        // On the WININIT path a failed save marks every index as failed, because the lines are
        // written together.
        for (int i = 0; i < n; ++i) failed.push_back(i);
    }
    return failed;
}

// ---- programs ----

void BuildCommandLine(const std::string& program, const std::string& parameters, const std::string& folder,
                      std::string& workingFolder, std::string& commandLine) {
    // Quotes are removed before the folder is taken. For "\"C:\\A\\doc.txt\"" as parameters, with
    // no program, the folder is "C:\\A". A folder longer than a drive root loses its trailing
    // backslash.
    auto folderOf = [](std::string s) {
        s = ReplaceText(s, "\"", "", 0);
        std::string f = ExtractFilePath(s);
        return f.size() > 3 ? RemoveTrailingBackslash(f) : f;
    };
    if (!folder.empty()) workingFolder = folder;
    else if (!program.empty()) workingFolder = folderOf(program);
    else workingFolder = folderOf(parameters);
    // An empty folder, or one that does not exist, falls back to the current folder.
    if (!FolderExists(workingFolder))
        workingFolder = WideResult([](wchar_t* b, DWORD n) { return GetCurrentDirectoryW(n, b); });
    commandLine = CommandLineOf(program, parameters);
}

static bool Launch(const std::string& program, const std::string& parameters, const std::string& folder, BOOL inherit,
                   DWORD creationFlags, DWORD startFlags, int showCommand, PROCESS_INFORMATION& pi) {
    std::string workDir, cmd;
    BuildCommandLine(program, parameters, folder, workDir, cmd);
    // An empty command line fails without creating anything.
    if (cmd.empty()) return false;
    STARTUPINFOW si{};
    si.cb = sizeof si;  // 68
    si.dwFlags = startFlags;
    si.wShowWindow = static_cast<WORD>(showCommand);
    // CreateProcessW may write into the command line: a copy of its own.
    const TWide wideCmd(cmd);
    TWideBuffer mutableCmd(wideCmd);
    const TWide wideDir(workDir.empty() ? nullptr : workDir.c_str());
    // The record is cleared, so that a failed start leaves null handles.
    pi = PROCESS_INFORMATION{};
    return CreateProcessW(nullptr, mutableCmd.data(), nullptr, nullptr, inherit, creationFlags, nullptr, wideDir, &si,
                          &pi) != 0;
}

bool StartProgram(const std::string& program, const std::string& parameters, const std::string& folder,
                  TProcessInfo* info, std::uint32_t creationFlags, int showCommand) {
    // The feedback cursor is forced on when the window is shown and off when showCommand is zero.
    // A creation flag of zero means normal priority.
    DWORD start = STARTF_USESHOWWINDOW | (showCommand ? STARTF_FORCEONFEEDBACK : STARTF_FORCEOFFFEEDBACK);
    PROCESS_INFORMATION pi;
    if (!Launch(program, parameters, folder, FALSE, creationFlags ? creationFlags : NORMAL_PRIORITY_CLASS, start,
                showCommand, pi))
        return false;
    // When info is given, the caller owns both handles. Otherwise they are closed at once and the
    // program runs on unobserved.
    if (info) {
        info->Process = pi.hProcess;
        info->Thread = pi.hThread;
        info->ProcessId = pi.dwProcessId;
        info->ThreadId = pi.dwThreadId;
    } else {
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    return true;
}

bool StartProgram(const std::string& program, const std::string& parameters, const std::string& folder) {
    return StartProgram(program, parameters, folder, nullptr, 0, SW_SHOWNORMAL);
}

// Returns the program's exit code, or -1 when it cannot be started or its code cannot be read.
// Handles are inherited by the child.
std::int32_t RunAndWait(const std::string& program, const std::string& parameters, int showCommand, bool highPriority,
                        FunctionRef<bool()> cancel) {
    PROCESS_INFORMATION pi;
    if (!Launch(program, parameters, std::string(), TRUE, highPriority ? HIGH_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS,
                STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK, showCommand, pi)) {
        // A program whose manifest asks for administrator rights (the
        // uninstaller) cannot be created by a process that has none; the
        // shell starts it after the elevation prompt.
        if (GetLastError() != ERROR_ELEVATION_REQUIRED) return -1;
        std::string dir, cmd, file, args;
        BuildCommandLine(program, parameters, std::string(), dir, cmd);
        // The command line is split again so that ShellExecuteExW gets the program, without
        // quotes, apart from its parameters.
        SplitCommandLine(cmd, file, args);
        const TWide wideFile(file), wideArgs(args.empty() ? nullptr : args.c_str());
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"open";
        info.lpFile = wideFile;
        info.lpParameters = wideArgs;
        info.nShow = showCommand;
        // Without a process handle there is nothing to wait on, so the result is -1.
        if (!ShellExecuteExW(&info) || !info.hProcess) return -1;
        pi = PROCESS_INFORMATION{};
        pi.hProcess = info.hProcess;
    }
    // On the shell path there is no thread handle to close.
    if (pi.hThread) CloseHandle(pi.hThread);
    // Waits at most 2 seconds for the program to become ready for input before polling starts.
    WaitForInputIdle(pi.hProcess, 2000);
    // Polls on the process handle rather than on STILL_ACTIVE, so that a
    // program whose exit code happens to be 259 does not keep us waiting.
    while (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
        WaitForSingleObject(pi.hProcess, 50);
        // The cancel callback is asked about every 50 ms. A cancelled program is ended with exit
        // code 0, so a cancelled run returns 0.
        if (cancel && cancel()) TerminateProcess(pi.hProcess, 0);
    }
    DWORD code = 0;
    std::int32_t result = GetExitCodeProcess(pi.hProcess, &code) ? static_cast<std::int32_t>(code) : -1;
    CloseHandle(pi.hProcess);
    return result;
}

#endif

}  // namespace ux
