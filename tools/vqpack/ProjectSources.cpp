/*
 * Turns each [Files] line into one or more package files. Read takes the flags, coding and folder
 * from the line's right end, and AddSources expands the source into a single file, a folder tree
 * or wildcard matches. AddOne then converts and checks each stored name and appends it. AddOne
 * keeps folderGiven_, fileCompression_ and utf8Names_ in step with p_.Files, so index i in each
 * describes the same file. Finish must run after every section is read, and FindSetupInf needs
 * Read first because it searches utf8Names_.
 */
#include "ProjectSources.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "CodePage.h"
#include "PackageLimits.h"
#include "PackageNames.h"
#include "Paths.h"
#include "PeResources.h"
#include "VersionBlock.h"
#include "base/StringList.h"
#include "storage/FileFlags.h"

#ifdef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <sys/stat.h>
#endif

namespace ux::vqpack {

namespace fs = std::filesystem;

namespace {

// Backtracking match: star keeps the last '*' and resume the text where it began; on a mismatch
// the '*' takes one more character and matching resumes after it. E.g. '*.txt' against 'a.txt':
// '.' fails on 'a', so '*' swallows 'a' and '.txt' matches. Only ASCII A-Z fold; other bytes must
// be equal.
bool GlobMatch(const char* pat, const char* s) {
    // Case-insensitive * and ? matching, as Windows authors expect.
    const char* star = nullptr;
    const char* resume = nullptr;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    while (*s) {
        if (*pat == '*') {
            star = pat++;
            resume = s;
        } else if (*pat == '?' || (*pat && lower(*pat) == lower(*s))) {
            ++pat;
            ++s;
        } else if (star) {
            pat = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*pat == '*') ++pat;
    // Stars left once the text is used up match nothing, so 'a*' matches 'a'; any other leftover
    // pattern character fails.
    return *pat == 0;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The source's last write time as a FILETIME (100 ns since 1601, UTC), in
// whole seconds, so that a build on any system stores the same; 0 when it
// cannot be read.
std::uint64_t SourceFileTime(const std::string& path) {
    constexpr std::uint64_t kSecondsTo1970 = 11644473600ull;
#ifdef _WIN32
    struct _stat64 st;
    if (_wstat64(FsPath(path).c_str(), &st) != 0 || st.st_mtime < 0) return 0;
#else
    struct stat st;
    if (stat(FsPath(path).c_str(), &st) != 0 || st.st_mtime < 0) return 0;
#endif
    // 11644473600 seconds lie between 1601 and 1970, and times 10^7 gives 100 ns units: mtime 0
    // gives 116444736000000000. An mtime before 1970 stores 0.
    return (static_cast<std::uint64_t>(st.st_mtime) + kSecondsTo1970) * 10000000ull;
}

// The file version of a 32-bit Windows module's version resource; false
// for any other file (a text, a 64-bit module, a module without one).
bool SourceFileVersion(const std::string& path, std::uint16_t out[4]) {
    // Any exception while reading the image counts as no version, so the file keeps HasVersion
    // false.
    try {
        TPeImage image(path);
        for (const TResource& r : image.Resources())
            if (r.Type == TResId::Number(rtVersion) && ReadFileVersionOf(r.Bytes(), out)) return true;
    } catch (const std::exception&) {
    }
    return false;
}

}  // namespace

void TProjectSources::Read(const TSection& s) {
    for (const TValue& raw : s.Values) {
        const TValue& v = Need(raw, file_);
        std::vector<std::string> parts;
        std::stringstream ss(v.Value);
        std::string part;
        while (std::getline(ss, part, ',')) parts.push_back(part);
        // getline drops a final empty field, so 'a.txt,' would give one part; the empty part is
        // put back so that the checks below see it.
        if (!v.Value.empty() && v.Value.back() == ',') parts.push_back("");
        int compression = -1;  // -1: the package's setting, else a TCoding
        std::int32_t folder = 0;
        bool folderGiven = false;
        // Fields are taken from the right, so that a source may hold commas:
        // the flags last.
        lineFlags_ = 0;
        // lineFlags_ is reset above for each line because AddOne gives each expanded file the
        // flags of its line. Two parts must remain so the source is never taken as a flag:
        // 'x.dll,2,lzma,ifnewer' peels ifnewer here, then lzma and 2 below, and leaves x.dll.
        while (parts.size() >= 2) {
            const std::string word = Trim(parts.back());
            const std::uint8_t bit = FileFlagOfWord(word);
            if (!bit) break;
            if (lineFlags_ & bit) Fail(v.Line, "file flag " + word + " given twice");
            lineFlags_ |= bit;
            parts.pop_back();
        }
        if ((lineFlags_ & ffOnlyIfNew) && (lineFlags_ & ffIfNewer))
            Fail(v.Line, "onlyifnew never replaces a file, ifnewer replaces an older one: give one of them");
        if (parts.size() >= 2) {
            std::string last = Trim(parts.back());
            TCoding coding;
            if (ParseCoding(last, coding)) {
                compression = static_cast<int>(coding);
                parts.pop_back();
            }
        }
        // 'target' or -1 is the target folder; digits give an index 0 to 32767 for folders_ to
        // check. Any other last part stays in the source, as in 'a,b.txt', unless a coding
        // followed it or it is empty.
        if (parts.size() >= 2) {
            std::string last = Trim(parts.back());
            if (SameText(last, "target") || last == "-1") {
                folder = -1;
                folderGiven = true;
                parts.pop_back();
            } else if (!last.empty() && last.find_first_not_of("0123456789") == std::string::npos) {
                TValue fv{"folder", last, v.Line};
                folder = static_cast<std::int32_t>(Int(fv, 0, 32767));
                folders_.AddRef(folder, v.Line, "the file's folder");
                folderGiven = true;
                parts.pop_back();
            } else if (compression >= 0 || last.empty()) {
                Fail(v.Line, "folder must be a number or \"target\", not \"" + last + "\"");
            }
        }
        std::string source;
        for (std::size_t i = 0; i < parts.size(); ++i) source += (i ? "," : "") + parts[i];
        source = Trim(source);
        if (source.empty()) Fail(v.Line, "file " + v.Key + " has no source");
        AddSources(v, source, folder, folderGiven, compression);
    }
}

void TProjectSources::AddOne(const TValue& v, const std::string& name, const std::string& path, std::int32_t folder,
                             bool folderGiven, int compression, bool found) {
    // A name found in a folder is named with its source too: the line
    // alone may stand for a whole tree.
    const std::string from = found ? " (" + path + ")" : std::string();
    // The name is the stub's path text: in the package's code page,
    // converted once, here, whether it came from the project or from the
    // folder. It is checked as the stub will read it, in UTF-8: a
    // double-byte code page's trail byte 0x5C is no backslash, nor 0x7C a
    // bar.
    std::string stored, utf8;
    // Names are checked as written, then in their stored form read back as UTF-8, so a name the
    // package's code page cannot carry fails on its own line.
    if (name.compare(0, 3, "\xEF\xBB\xBF") == 0)
        Fail(v.Line, "file name \"" + name + "\"" + from +
                         " starts with U+FEFF (a byte-order mark), which only a file may start with");
    if (texts_.Utf8Package() && !IsValidUtf8(name))
        Fail(v.Line, "file name \"" + name + "\"" + from +
                         " is not UTF-8 (a broken byte or an unpaired surrogate), which a UTF-8 package needs");
    try {
        // A conversion error is raised again with the name and, for a found file, its source in
        // front.
        stored = texts_.ConvertValue(BackslashName(name), v.Line);
    } catch (const EProjectError& e) {
        Fail(v.Line, "file name \"" + name + "\"" + from + ": " + e.What());
    }
    if (!texts_.Utf8Of(stored, utf8))
        Fail(v.Line, "file name \"" + name + "\"" + from + " holds bytes that are no text in code page " +
                         std::to_string(p_.CodePage));
    // CheckStoredName gives the reason a name is refused, or empty when it is accepted.
    std::string why = CheckStoredName(utf8);
    if (!why.empty()) Fail(v.Line, "file name \"" + utf8 + "\"" + from + " " + why);
    std::error_code ec;
    // The size is read only after the name checks pass, so a bad name is reported first.
    std::uintmax_t size = fs::file_size(FsPath(path), ec);
    if (ec) Fail(v.Line, "cannot read source file " + path + ": " + ec.message());
    if (size > kMaxFileBytes)
        Fail(v.Line, "source file " + path + " is " + std::to_string(size) +
                         " bytes; a package file can hold at most " + std::to_string(kMaxFileBytes) + " bytes");
    p_.Files.push_back({stored, path, folder, true, v.Line, false, std::string()});
    p_.Files.back().FileFlags = lineFlags_;
    utf8Names_.push_back(utf8);
    p_.Inputs.push_back(path);
    folderGiven_.push_back(folderGiven);
    fileCompression_.push_back(compression);
}

void TProjectSources::AddSources(const TValue& v, const std::string& source, std::int32_t folder, bool folderGiven,
                                 int compression) {
    std::string local = LocalPath(source);
    bool trailingSep = !local.empty() && (local.back() == '/' || local.back() == '\\');
    // Key '.' puts the files at the folder's root with no prefix; a trailing separator is dropped
    // so the join below adds exactly one backslash.
    std::string prefix = (v.Key == ".") ? "" : v.Key;
    if (!prefix.empty() && (prefix.back() == '\\' || prefix.back() == '/')) prefix.pop_back();
    fs::path dir;
    std::string pattern;
    bool recursive = false;
    std::size_t stars = local.find("**");
    if (stars != std::string::npos) {
        dir = FsPath(Resolve(p_.BaseDir, local.substr(0, stars).empty() ? "." : local.substr(0, stars)));
        pattern = local.substr(stars + 2);
        while (!pattern.empty() && (pattern[0] == '/' || pattern[0] == '\\')) pattern.erase(0, 1);
        if (pattern.empty()) pattern = "*";
        recursive = true;
    } else {
        fs::path lp = FsPath(local);
        std::string leaf = trailingSep ? "" : PathText(lp.filename());
        // A wildcard in the last component only searches that component's parent folder.
        if (HasWildcard(leaf)) {
            dir = FsPath(Resolve(p_.BaseDir, lp.parent_path().empty() ? "." : PathText(lp.parent_path())));
            pattern = leaf;
        } else {
            std::string path = Resolve(p_.BaseDir, local);
            std::error_code ec;
            // A trailing separator or an existing folder takes the whole tree, like '**'.
            if (trailingSep || fs::is_directory(FsPath(path), ec)) {
                dir = FsPath(path);
                pattern = "*";
                recursive = true;
            } else {
                if (!fs::is_regular_file(FsPath(path), ec)) FailMissing(v.Line, "source file", source, path);
                // A single file is stored under the key itself, so '.' cannot name it.
                if (prefix.empty()) Fail(v.Line, "a single file needs a name, not \".\"");
                AddOne(v, prefix, path, folder, folderGiven, compression, false);
                return;
            }
        }
    }
    if (pattern.find_first_of("/\\") != std::string::npos)
        Fail(v.Line, "wildcards apply to file names only: \"" + source + "\"");
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) Fail(v.Line, "source folder \"" + PathText(dir) + "\" not found");
    std::vector<std::pair<std::string, std::string>> found;  // stored relative name, path
    // Only regular files count, matched on the leaf alone even in a tree; the stored name is the
    // path below dir with backslashes, so dir/a/b.txt gives a\b.txt.
    auto consider = [&](const fs::directory_entry& e) {
        std::error_code ec2;
        if (!e.is_regular_file(ec2)) return;
        std::string leaf = PathText(e.path().filename());
        if (!GlobMatch(pattern.c_str(), leaf.c_str())) return;
        std::string rel = GenericPathText(e.path().lexically_relative(dir));
        std::replace(rel.begin(), rel.end(), '/', '\\');
        found.push_back({rel, PathText(e.path())});
    };
    try {
        if (recursive)
            for (const auto& e : fs::recursive_directory_iterator(dir)) consider(e);
        else
            for (const auto& e : fs::directory_iterator(dir)) consider(e);
    } catch (const fs::filesystem_error& e) {
        Fail(v.Line, "cannot read folder " + PathText(dir) + ": " + e.code().message());
    }
    if (found.empty()) Fail(v.Line, "no files match \"" + source + "\"");
    std::sort(found.begin(), found.end());  // the same order on every system
    // Key docs with manual/a/b.txt found under manual gives docs\a\b.txt.
    for (const auto& [rel, path] : found)
        AddOne(v, prefix.empty() ? rel : prefix + "\\" + rel, path, folder, folderGiven, compression, true);
}

void TProjectSources::Finish(const std::vector<TSection>& sections) {
    const std::int64_t folderCount = static_cast<std::int64_t>(p_.Setup.Folders.size());
    for (std::size_t i = 0; i < p_.Files.size(); ++i) {
        TProjectFile& f = p_.Files[i];
        // Only now is the folder list complete: a file without a folder goes to folder 0 when the
        // setup defines any, else to the target (-1).
        if (!folderGiven_[i]) f.Folder = folderCount ? 0 : -1;
        // A line's own coding wins over the package's p_.Coding, and only Stored turns Compress
        // off.
        f.Coding = fileCompression_[i] < 0 ? p_.Coding : static_cast<TCoding>(fileCompression_[i]);
        f.Compress = f.Coding != TCoding::Stored;
    }
    if (p_.Files.empty()) {
        int line = 0;
        // The error points at the [Files] header, or carries no line when that section is absent.
        for (const TSection& s : sections)
            if (SameText(s.Name, "Files")) line = s.Line;
        Fail(line, "the package has no files");
    }
    // The line reported is that of the first file past the limit, at index kMaxFiles.
    if (p_.Files.size() > static_cast<std::size_t>(kMaxFiles))
        Fail(p_.Files[kMaxFiles].Line, "too many files: a package holds at most " + std::to_string(kMaxFiles));
    CheckNamesApart();
    WarnLongPaths();
    WriteFileFlags();
}

void TProjectSources::WriteFileFlags() {
    // One zeroed entry per file keeps the table aligned with the file list; only ifnewer files get
    // a version and time.
    std::vector<TFileFlags> table(p_.Files.size());
    bool any = false;
    for (std::size_t i = 0; i < p_.Files.size(); ++i) {
        const TProjectFile& f = p_.Files[i];
        if (!f.FileFlags) continue;
        any = true;
        table[i].Flags = f.FileFlags;
        if (f.FileFlags & ffIfNewer) {
            table[i].HasVersion = SourceFileVersion(f.Source, table[i].Version);
            table[i].FileTime = SourceFileTime(f.Source);
        }
    }
    if (any) p_.Messages[tlFileFlags] = FormatFileFlags(table);
}

void TProjectSources::CheckNamesApart() {
    // Windows takes names that differ only by letter case for one file,
    // and a file cannot be named like a folder another file creates.
    struct TFirst {
        std::size_t File;
        bool Folder;  // the key is a folder of that file's name
    };
    // Keyed by folder index and NameKey: each file adds its own key, and each prefix of that key
    // ending before a backslash is added marked Folder. So 'a\b.txt' marks 'a' as a folder, and a
    // later file 'a' in that folder fails.
    std::map<std::pair<std::int32_t, std::string>, TFirst> names;
    auto line = [this](std::size_t i) { return std::to_string(p_.Files[i].Line); };
    for (std::size_t i = 0; i < p_.Files.size(); ++i) {
        const TProjectFile& f = p_.Files[i];
        const std::string& utf8 = utf8Names_[i];
        if (f.Name.size() > kMaxText) Fail(f.Line, "file name is longer than " + std::to_string(kMaxText) + " bytes");
        const std::string key = NameKey(utf8);
        auto it = names.find({f.Folder, key});
        if (it != names.end()) {
            const std::string& first = utf8Names_[it->second.File];
            // A clash with a folder is reported first, then an exact repeat; otherwise the two
            // names differ yet share a key.
            if (it->second.Folder)
                Fail(f.Line, "file \"" + utf8 + "\" has the name of a folder of \"" + first + "\" (line " +
                                 line(it->second.File) + ") in the same folder");
            if (first == utf8)
                Fail(f.Line, "file \"" + utf8 + "\" is given twice for the same folder (first at line " +
                                 line(it->second.File) + ")");
            Fail(f.Line, "file \"" + utf8 + "\" (" + f.Source + ") and \"" + first + "\" (line " +
                             line(it->second.File) + ", " + p_.Files[it->second.File].Source +
                             ") differ only by letter case, which Windows does not tell apart: one would "
                             "overwrite the other in the same folder");
        }
        names[{f.Folder, key}] = {i, false};
        for (std::size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1)) {
            auto folder = names.find({f.Folder, key.substr(0, at)});
            if (folder != names.end() && !folder->second.Folder)
                Fail(f.Line, "file \"" + utf8 + "\" needs a folder where \"" + utf8Names_[folder->second.File] +
                                 "\" (line " + line(folder->second.File) + ") is a file");
            // insert keeps an existing entry, so the message names the first file that made the
            // folder.
            names.insert({{f.Folder, key.substr(0, at)}, {i, true}});
        }
    }
}

void TProjectSources::WarnLongPaths() {
    // A path past 259 characters opens only on a system that allows long
    // paths. Only a folder without macros has a length known here; one
    // warning per project line (a folder tree may give many files).
    // Lengths are Windows': UTF-16 units of the UTF-8 form.
    std::map<int, std::pair<std::string, std::size_t>> longest;  // line: its longest path past the limit
    for (std::size_t i = 0; i < p_.Files.size(); ++i) {
        const TProjectFile& f = p_.Files[i];
        // Files in the target or an unknown folder, and folders holding '<' (a macro), have no
        // length known here and are skipped.
        if (f.Folder < 0 || static_cast<std::size_t>(f.Folder) >= p_.Setup.Folders.size()) continue;
        std::string folder;
        if (!texts_.Utf8Of(p_.Setup.Folders[static_cast<std::size_t>(f.Folder)], folder)) continue;
        if (folder.find('<') != std::string::npos) continue;
        while (!folder.empty() && folder.back() == '\\') folder.pop_back();
        // Folder 'C:\App\' and name 'a\b.txt' give 'C:\App\a\b.txt'.
        std::string path = folder + "\\" + utf8Names_[i];
        const std::size_t length = Utf16Length(path);
        if (length <= kMaxWindowsPath) continue;
        // Only the longest path of each project line is kept, and the map orders the warnings by
        // line.
        auto& kept = longest[f.Line];
        if (length > kept.second) kept = {std::move(path), length};
    }
    for (const auto& [line, path] : longest)
        Warn(line, path.first + " is " + std::to_string(path.second) + " characters; Windows opens a path past " +
                       std::to_string(kMaxWindowsPath) + " only where long paths are enabled");
}

void TProjectSources::FindSetupInf(const std::string& name, int line) {
    TSetupFields& st = p_.Setup;
    if (!name.empty()) {
        std::string want;
        // A name that does not convert is compared as given; the first file whose NameKey matches
        // wins.
        if (!texts_.Utf8Of(name, want)) want = name;
        want = NameKey(want);
        for (std::size_t i = 0; i < p_.Files.size(); ++i)
            if (NameKey(utf8Names_[i]) == want) {
                st.InfFileIndex = static_cast<std::int16_t>(i);
                break;
            }
        if (st.InfFileIndex < 0) Fail(line, "SetupInf names \"" + name + "\", which is not in [Files]");
    }
}

}  // namespace ux::vqpack
