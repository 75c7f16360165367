/*
 * Turns a project text into sections and gives every section's reader the checks it shares.
 * ParseIni splits the text into lines, strips comments and quotes through ParseValue, and keeps
 * each line twice: whole in Raw, and split at '=' in Values. Each reader then takes the form it
 * accepts. TSectionReader's checks raise EProjectError with the project file and line, and Warn
 * queues the same file:line prefix in the project's warnings instead of stopping.
 */
#include "ProjectSections.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Paths.h"
#include "base/StringList.h"

namespace ux::vqpack {

namespace fs = std::filesystem;

// A line of 0 or below drops the ':line' part, so an error about the whole project reads 'file:
// what'.
EProjectError::EProjectError(const std::string& file, int line, const std::string& what)
    : Exception(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what),
      file_(file),
      line_(line),
      what_(what) {}

namespace {

// The value part of a line: quoted ("..." taken literally) or plain, where
// a ';' after a blank starts a comment.
std::string ParseValue(const std::string& rest, const std::string& file, int line) {
    std::string v = Trim(rest);
    // A quoted value ends at the first quote after the opening one, so it cannot itself hold a
    // quote. Only a comment may follow it: "a ;b" ; note gives a ;b.
    if (!v.empty() && v[0] == '"') {
        std::size_t close = v.find('"', 1);
        if (close == std::string::npos) throw EProjectError(file, line, "missing closing quote");
        std::string tail = Trim(v.substr(close + 1));
        if (!tail.empty() && tail[0] != ';' && tail[0] != '#')
            throw EProjectError(file, line, "text after the closing quote");
        return v.substr(1, close - 1);
    }
    // Starting at 1 keeps a leading ';', and a ';' right after text stays: 'x ;c' gives x, while
    // 'x;c' stays x;c.
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] == ';' && (v[i - 1] == ' ' || v[i - 1] == '\t')) return Trim(v.substr(0, i));
    return v;
}

}  // namespace

std::vector<TSection> ParseIni(const std::string& text, const std::string& file) {
    std::vector<TSection> sections;
    std::size_t pos = 0;
    int lineNo = 0;
    // A UTF-8 byte-order mark is skipped so that it does not join the first header or key.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    // The '<=' lets the last line run without a final newline; a text ending in '\n' reads one
    // empty line more, which is skipped as blank.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find('\0') != std::string::npos) throw EProjectError(file, lineNo, "the line holds a NUL byte");
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t[0] == '[') {
            if (t.back() != ']') throw EProjectError(file, lineNo, "section header without ']'");
            std::string name = Trim(t.substr(1, t.size() - 2));
            if (name.empty()) throw EProjectError(file, lineNo, "empty section name");
            // Names are compared by SameText, and the error gives the line of the first one.
            for (const TSection& s : sections)
                if (SameText(s.Name, name))
                    throw EProjectError(
                        file, lineNo,
                        "section [" + name + "] appears twice (first at line " + std::to_string(s.Line) + ")");
            sections.push_back({name, lineNo, {}, {}});
            continue;
        }
        if (sections.empty()) throw EProjectError(file, lineNo, "a line before the first [section]");
        TSection& s = sections.back();
        // Every line also goes to Raw whole, with its comment stripped, for sections that take
        // lines rather than keys.
        s.Raw.push_back({"", ParseValue(t, file, lineNo), lineNo});
        std::size_t eq = t.find('=');
        if (eq != std::string::npos)
            s.Values.push_back({Trim(t.substr(0, eq)), ParseValue(t.substr(eq + 1), file, lineNo), lineNo});
        else s.Values.push_back({t, "", -lineNo});  // a line without '=': only raw sections accept it
    }
    return sections;
}

std::string LocalPath(std::string p) {
#ifndef _WIN32
    std::replace(p.begin(), p.end(), '\\', '/');
#endif
    return p;
}

std::string Resolve(const std::string& base, const std::string& p) {
    fs::path pp = FsPath(LocalPath(p));
    // Both branches normalize lexically without touching the disk: base p with 'sub/../a.txt'
    // gives p/a.txt.
    if (pp.is_absolute()) return PathText(pp.lexically_normal());
    return PathText((FsPath(base) / pp).lexically_normal());
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool ParseCoding(const std::string& text, TCoding& coding) {
    std::string t = Trim(text);
    // On an unknown word coding is left as it was; none maps to TCoding::Stored.
    if (SameText(t, "lzma")) coding = TCoding::Lzma;
    else if (SameText(t, "zlib")) coding = TCoding::Zlib;
    else if (SameText(t, "none")) coding = TCoding::Stored;
    else return false;
    return true;
}

const std::string kNoFolderYet = "it is used before any folder is chosen";

bool HasTargetDir(const std::string& text) { return LowerCase(text).find("<targetdir>") != std::string::npos; }

void TSectionReader::Fail(int line, const std::string& what) const { throw EProjectError(file_, line, what); }

void TSectionReader::Once(std::map<std::string, int>& seen, const std::string& key, const TValue& v) const {
    auto it = seen.find(key);
    if (it != seen.end())
        Fail(v.Line, "key " + v.Key + " given twice (first at line " + std::to_string(it->second) + ")");
    seen[key] = v.Line;
}

const TValue& TSectionReader::Need(const TValue& v, const std::string& file) {
    if (v.Line < 0) throw EProjectError(file, -v.Line, "expected key=value");
    return v;
}

bool TSectionReader::Bool(const TValue& v) const {
    std::string s = LowerCase(v.Value);
    if (s == "yes" || s == "true" || s == "1" || s == "on") return true;
    if (s == "no" || s == "false" || s == "0" || s == "off") return false;
    Fail(v.Line, v.Key + " must be yes or no, not \"" + v.Value + "\"");
}

std::int64_t TSectionReader::Int(const TValue& v, std::int64_t lo, std::int64_t hi) const {
    const std::string& s = v.Value;
    std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    // At most 12 characters with an optional '-' keeps stoll within int64, so only the range can
    // fail after this; '' and '-' alone fail here. E.g. "-5" with lo 0 passes this test, then
    // fails as out of range.
    if (i >= s.size() || s.size() > 12 || s.find_first_not_of("0123456789", i) != std::string::npos)
        Fail(v.Line, v.Key + " must be a number, not \"" + s + "\"");
    std::int64_t n = std::stoll(s);
    if (n < lo || n > hi)
        Fail(v.Line, v.Key + "=" + s + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    return n;
}

void TSectionReader::FailMissing(int line, const std::string& what, const std::string& given,
                                 const std::string& path) const {
    std::error_code ec;
    // exists also sees a folder, FIFO or device, which is refused as not regular rather than as
    // missing.
    if (fs::exists(FsPath(path), ec)) Fail(line, what + " \"" + given + "\" is not a regular file (" + path + ")");
    Fail(line, what + " \"" + given + "\" not found (looked for " + path + ")");
}

std::string TSectionReader::ExistingFile(const TValue& v, const std::string& what) {
    std::string path = Resolve(p_.BaseDir, v.Value);
    std::error_code ec;
    if (!fs::is_regular_file(FsPath(path), ec)) FailMissing(v.Line, what, v.Value, path);
    p_.Inputs.push_back(path);
    return path;
}

void TSectionReader::Warn(int line, const std::string& what) {
    p_.Warnings.push_back(file_ + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what);
}

std::string DefaultOutput(const std::string& projectPath) {
    fs::path p = FsPath(projectPath);
    // replace_extension also adds the extension to a bare name: setup.vqp and setup both give
    // setup.exe.
    p.replace_extension(".exe");
    return PathText(p);
}

}  // namespace ux::vqpack
