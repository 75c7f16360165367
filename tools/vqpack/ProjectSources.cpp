#include "ProjectSources.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "PackageLimits.h"
#include "base/StringList.h"

namespace ux::vqpack {

namespace fs = std::filesystem;

namespace {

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
    return *pat == 0;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

}  // namespace

void TProjectSources::Read(const TSection& s) {
    for (const TValue& raw : s.Values) {
        const TValue& v = Need(raw, file_);
        std::vector<std::string> parts;
        std::stringstream ss(v.Value);
        std::string part;
        while (std::getline(ss, part, ',')) parts.push_back(part);
        if (!v.Value.empty() && v.Value.back() == ',') parts.push_back("");
        int compression = -1;  // -1: the package's setting, else a TCoding
        std::int32_t folder = 0;
        bool folderGiven = false;
        // Fields are taken from the right, so that a source may hold commas.
        if (parts.size() >= 2) {
            std::string last = Trim(parts.back());
            TCoding coding;
            if (ParseCoding(last, coding)) {
                compression = static_cast<int>(coding);
                parts.pop_back();
            }
        }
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
                             bool folderGiven, int compression) {
    std::string why = CheckStoredName(name);
    if (!why.empty()) Fail(v.Line, "file name \"" + name + "\" " + why);
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path, ec);
    if (ec) Fail(v.Line, "cannot read source file " + path + ": " + ec.message());
    if (size > kMaxFileBytes)
        Fail(v.Line, "source file " + path + " is " + std::to_string(size) +
                         " bytes; a package file can hold at most " + std::to_string(kMaxFileBytes) + " bytes");
    // The name is the stub's path text: in the code page, converted
    // once, here, whether it came from the project or from the folder.
    std::string stored = texts_.ConvertValue(name, v.Line);
    std::replace(stored.begin(), stored.end(), '/', '\\');
    p_.Files.push_back({stored, path, folder, true, v.Line, false, std::string()});
    p_.Inputs.push_back(path);
    folderGiven_.push_back(folderGiven);
    fileCompression_.push_back(compression);
}

void TProjectSources::AddSources(const TValue& v, const std::string& source, std::int32_t folder, bool folderGiven,
                                 int compression) {
    std::string local = LocalPath(source);
    bool trailingSep = !local.empty() && (local.back() == '/' || local.back() == '\\');
    std::string prefix = (v.Key == ".") ? "" : v.Key;
    if (!prefix.empty() && (prefix.back() == '\\' || prefix.back() == '/')) prefix.pop_back();
    fs::path dir;
    std::string pattern;
    bool recursive = false;
    std::size_t stars = local.find("**");
    if (stars != std::string::npos) {
        dir = Resolve(p_.BaseDir, local.substr(0, stars).empty() ? "." : local.substr(0, stars));
        pattern = local.substr(stars + 2);
        while (!pattern.empty() && (pattern[0] == '/' || pattern[0] == '\\')) pattern.erase(0, 1);
        if (pattern.empty()) pattern = "*";
        recursive = true;
    } else {
        fs::path lp(local);
        std::string leaf = trailingSep ? "" : lp.filename().string();
        if (HasWildcard(leaf)) {
            dir = Resolve(p_.BaseDir, lp.parent_path().empty() ? "." : lp.parent_path().string());
            pattern = leaf;
        } else {
            std::string path = Resolve(p_.BaseDir, local);
            std::error_code ec;
            if (trailingSep || fs::is_directory(path, ec)) {
                dir = path;
                pattern = "*";
                recursive = true;
            } else {
                if (!fs::is_regular_file(path, ec)) FailMissing(v.Line, "source file", source, path);
                if (prefix.empty()) Fail(v.Line, "a single file needs a name, not \".\"");
                AddOne(v, prefix, path, folder, folderGiven, compression);
                return;
            }
        }
    }
    if (pattern.find_first_of("/\\") != std::string::npos)
        Fail(v.Line, "wildcards apply to file names only: \"" + source + "\"");
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) Fail(v.Line, "source folder \"" + dir.string() + "\" not found");
    std::vector<std::pair<std::string, std::string>> found;  // stored relative name, path
    auto consider = [&](const fs::directory_entry& e) {
        std::error_code ec2;
        if (!e.is_regular_file(ec2)) return;
        std::string leaf = e.path().filename().string();
        if (!GlobMatch(pattern.c_str(), leaf.c_str())) return;
        std::string rel = e.path().lexically_relative(dir).generic_string();
        std::replace(rel.begin(), rel.end(), '/', '\\');
        found.push_back({rel, e.path().string()});
    };
    try {
        if (recursive)
            for (const auto& e : fs::recursive_directory_iterator(dir)) consider(e);
        else
            for (const auto& e : fs::directory_iterator(dir)) consider(e);
    } catch (const fs::filesystem_error& e) {
        Fail(v.Line, "cannot read folder " + dir.string() + ": " + e.code().message());
    }
    if (found.empty()) Fail(v.Line, "no files match \"" + source + "\"");
    std::sort(found.begin(), found.end());  // the same order on every system
    for (const auto& [rel, path] : found)
        AddOne(v, prefix.empty() ? rel : prefix + "\\" + rel, path, folder, folderGiven, compression);
}

void TProjectSources::Finish(const std::vector<TSection>& sections) {
    const std::int64_t folderCount = static_cast<std::int64_t>(p_.Setup.Folders.size());
    for (std::size_t i = 0; i < p_.Files.size(); ++i) {
        TProjectFile& f = p_.Files[i];
        if (!folderGiven_[i]) f.Folder = folderCount ? 0 : -1;
        f.Coding = fileCompression_[i] < 0 ? p_.Coding : static_cast<TCoding>(fileCompression_[i]);
        f.Compress = f.Coding != TCoding::Stored;
    }
    if (p_.Files.empty()) {
        int line = 0;
        for (const TSection& s : sections)
            if (SameText(s.Name, "Files")) line = s.Line;
        Fail(line, "the package has no files");
    }
    if (p_.Files.size() > static_cast<std::size_t>(kMaxFiles))
        Fail(p_.Files[kMaxFiles].Line, "too many files: a package holds at most " + std::to_string(kMaxFiles));
    std::map<std::pair<std::int32_t, std::string>, int> names;
    for (const TProjectFile& f : p_.Files) {
        auto key = std::make_pair(f.Folder, UpperCase(f.Name));
        if (names.count(key))
            Fail(f.Line, "file \"" + f.Name + "\" is given twice for the same folder (first at line " +
                             std::to_string(names[key]) + ")");
        names[key] = f.Line;
        if (f.Name.size() > kMaxText) Fail(f.Line, "file name is longer than " + std::to_string(kMaxText) + " bytes");
    }
    WarnLongPaths();
}

void TProjectSources::WarnLongPaths() {
    // The setup opens files through the system's ANSI calls, which stop at
    // 259 characters. Only a folder without macros has a length known here;
    // one warning per project line (a folder tree may give many files).
    std::map<int, std::string> longest;  // project line: its longest path past the limit
    for (const TProjectFile& f : p_.Files) {
        if (f.Folder < 0 || static_cast<std::size_t>(f.Folder) >= p_.Setup.Folders.size()) continue;
        std::string folder = p_.Setup.Folders[static_cast<std::size_t>(f.Folder)];
        if (folder.find('<') != std::string::npos) continue;
        while (!folder.empty() && folder.back() == '\\') folder.pop_back();
        std::string path = folder + "\\" + f.Name;
        if (path.size() <= kMaxWindowsPath) continue;
        std::string& kept = longest[f.Line];
        if (path.size() > kept.size()) kept = std::move(path);
    }
    for (const auto& [line, path] : longest)
        Warn(line, path + " is " + std::to_string(path.size()) + " characters; Windows cannot open a path past " +
                       std::to_string(kMaxWindowsPath) + " with the calls the setup uses");
}

void TProjectSources::FindSetupInf(const std::string& name, int line) {
    TSetupFields& st = p_.Setup;
    if (!name.empty()) {
        std::string want = name;
        std::replace(want.begin(), want.end(), '/', '\\');
        for (std::size_t i = 0; i < p_.Files.size(); ++i)
            if (SameText(p_.Files[i].Name, want)) {
                st.InfFileIndex = static_cast<std::int16_t>(i);
                break;
            }
        if (st.InfFileIndex < 0) Fail(line, "SetupInf names \"" + name + "\", which is not in [Files]");
    }
}

}  // namespace ux::vqpack
