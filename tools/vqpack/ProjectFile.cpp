#include "ProjectFile.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "CodePage.h"
#include "MessageLines.h"
#include "PackageLimits.h"
#include "PeResources.h"
#include "storage/LzmaBlock.h"
#include "Translations.h"
#include "base/StringList.h"
#include "storage/PackageStream.h"
#include "storage/PackageTexts.h"
#include "storage/Sha256.h"

namespace ux::vqpack {

namespace fs = std::filesystem;

EProjectError::EProjectError(const std::string& file, int line, const std::string& what)
    : Exception(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what),
      file_(file),
      line_(line),
      what_(what) {}

namespace {

struct TValue {
    std::string Key;
    std::string Value;
    int Line;
};

struct TSection {
    std::string Name;
    int Line;
    std::vector<TValue> Values;  // key=value lines
    std::vector<TValue> Raw;     // every line, whole, as a value (Key empty)
};

// The value part of a line: quoted ("..." taken literally) or plain, where
// a ';' after a blank starts a comment.
std::string ParseValue(const std::string& rest, const std::string& file, int line) {
    std::string v = Trim(rest);
    if (!v.empty() && v[0] == '"') {
        std::size_t close = v.find('"', 1);
        if (close == std::string::npos) throw EProjectError(file, line, "missing closing quote");
        std::string tail = Trim(v.substr(close + 1));
        if (!tail.empty() && tail[0] != ';' && tail[0] != '#')
            throw EProjectError(file, line, "text after the closing quote");
        return v.substr(1, close - 1);
    }
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] == ';' && (v[i - 1] == ' ' || v[i - 1] == '\t')) return Trim(v.substr(0, i));
    return v;
}

std::vector<TSection> ParseIni(const std::string& text, const std::string& file) {
    std::vector<TSection> sections;
    std::size_t pos = 0;
    int lineNo = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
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
    fs::path pp(LocalPath(p));
    if (pp.is_absolute()) return pp.lexically_normal().string();
    return (fs::path(base) / pp).lexically_normal().string();
}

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

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

const std::string kNoFolderYet = "it is used before any folder is chosen";

bool HasTargetDir(const std::string& text) { return LowerCase(text).find("<targetdir>") != std::string::npos; }

}  // namespace

std::string RiskyFolder(const std::string& folder) {
    std::string f = LowerCase(Trim(folder));
    while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
    auto starts = [&f](const char* macro) { return f.compare(0, std::strlen(macro), macro) == 0; };
    if (starts("<tempdir>")) return "the temporary folder";
    if (starts("<windowsdir>") || starts("<systemdir>")) return "the Windows folder";
    if (f == "<programfilesdir>" || f == "<commonfilesdir>") return "the shared folder " + Trim(folder) + " itself";
    if (f.empty() || (f.size() == 2 && f[1] == ':')) return "a drive root";
    return "";
}

namespace {

class TProjectLoader {
public:
    TProjectLoader(const std::string& path) : file_(path) {
        p_.ProjectPath = path;
        p_.Inputs.push_back(path);
        fs::path parent = fs::path(path).parent_path();
        p_.BaseDir = parent.empty() ? std::string(".") : parent.string();
        p_.Messages.assign(tlTextLineEnd, std::string());
    }

    TPackageProject Load(const std::string& text) {
        std::vector<TSection> sections = ParseIni(text, file_);
        // The code page first: every text below is converted into it.
        projectUtf8_ = NeedsConversion(text);
        for (const TSection& s : sections)
            if (SameText(s.Name, "Package")) Language(s);
        for (TSection& s : sections) ConvertTexts(s);
        for (TSection& s : sections) {
            if (SameText(s.Name, "Package")) Package(s);
            else if (SameText(s.Name, "Messages")) Messages(s);
            else if (SameText(s.Name, "Folders")) Folders(s);
            else if (SameText(s.Name, "Files")) Files(s);
            else if (SameText(s.Name, "Version")) VersionSection(s);
            else if (SameText(s.Name, "Signing")) SigningSection(s);
            else if (SameText(s.Name, "Uninstall")) UninstallSection(s);
            else if (SameText(s.Name, "RemoveProducts"))
                for (const TValue& v : s.Raw) {
                    // Products are removed before any folder is chosen.
                    if (HasTargetDir(v.Value)) Fail(v.Line, "[RemoveProducts] cannot use <TargetDir>: " + kNoFolderYet);
                    p_.Setup.RemoveProducts.push_back(v.Value);
                }
            else if (SameText(s.Name, "Components")) {
                componentsGiven_ = true;
                for (const TValue& v : s.Raw) p_.Setup.ComponentNames.push_back(v.Value);
            } else if (s.Name.size() > 10 && SameText(s.Name.substr(0, 10), "Component:")) InlineComponent(s);
            else throw EProjectError(file_, s.Line, "unknown section [" + s.Name + "]");
        }
        Finish(sections);
        return std::move(p_);
    }

private:
    std::string file_;
    TPackageProject p_;
    // The project file is UTF-8 (with non-ASCII text or a BOM): its texts
    // are converted into the code page; otherwise they are taken as bytes.
    bool projectUtf8_ = false;
    bool codePageGiven_ = false, convertedAny_ = false;
    int codePageLine_ = 0, languageLine_ = 0;
    const TTranslation* translation_ = nullptr;
    // Settings whose defaults depend on other keys; -1 = not given.
    int runCommand_ = -1, deleteTemp_ = -1, stampTimes_ = -1, finalMessage_ = -1;
    int askFolder_ = 0, numbered_ = 0, waitCommand_ = 0, silent_ = 0, registerUninstall_ = 0;
    bool fileTimeGiven_ = false, componentsGiven_ = false;
    std::string setupInf_, licenseFile_, manifestFile_, copySetupTo_, copySetupKey_;
    int setupInfLine_ = 0, licenseLine_ = 0, licenseTextLine_ = 0, subfolderLine_ = 0, numberedLine_ = 0;
    int runCommandLine_ = 0, copyLine_ = 0, uninstallLine_ = 0, passwordLine_ = 0, messagesLine_ = 0;
    struct TFolderRef {
        std::int64_t Index;
        int Line;
        std::string Key;
    };
    std::vector<TFolderRef> folderRefs_;
    std::map<std::int64_t, std::pair<std::string, int>> folders_;
    std::vector<std::string> inlineManifest_, inlineNames_;
    std::vector<bool> folderGiven_;  // per file: the project named its folder
    std::map<std::string, std::string> versionStrings_;
    std::vector<std::string> versionOrder_;

    [[noreturn]] void Fail(int line, const std::string& what) const { throw EProjectError(file_, line, what); }

    // A key may stand once in its section; `seen` remembers where it stood.
    void Once(std::map<std::string, int>& seen, const std::string& key, const TValue& v) const {
        auto it = seen.find(key);
        if (it != seen.end())
            Fail(v.Line, "key " + v.Key + " given twice (first at line " + std::to_string(it->second) + ")");
        seen[key] = v.Line;
    }

    static const TValue& Need(const TValue& v, const std::string& file) {
        if (v.Line < 0) throw EProjectError(file, -v.Line, "expected key=value");
        return v;
    }

    bool Bool(const TValue& v) const {
        std::string s = LowerCase(v.Value);
        if (s == "yes" || s == "true" || s == "1" || s == "on") return true;
        if (s == "no" || s == "false" || s == "0" || s == "off") return false;
        Fail(v.Line, v.Key + " must be yes or no, not \"" + v.Value + "\"");
    }

    std::int64_t Int(const TValue& v, std::int64_t lo, std::int64_t hi) const {
        const std::string& s = v.Value;
        std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
        if (i >= s.size() || s.size() > 12 || s.find_first_not_of("0123456789", i) != std::string::npos)
            Fail(v.Line, v.Key + " must be a number, not \"" + s + "\"");
        std::int64_t n = std::stoll(s);
        if (n < lo || n > hi)
            Fail(v.Line,
                 v.Key + "=" + s + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
        return n;
    }

    // "not found" only when nothing is there: a FIFO or a device is named
    // for what it is.
    [[noreturn]] void FailMissing(int line, const std::string& what, const std::string& given,
                                  const std::string& path) const {
        std::error_code ec;
        if (fs::exists(path, ec)) Fail(line, what + " \"" + given + "\" is not a regular file (" + path + ")");
        Fail(line, what + " \"" + given + "\" not found (looked for " + path + ")");
    }

    std::string ExistingFile(const TValue& v, const std::string& what) {
        std::string path = Resolve(p_.BaseDir, v.Value);
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) FailMissing(v.Line, what, v.Value, path);
        p_.Inputs.push_back(path);
        return path;
    }

    // A library the stub loads: it must be a 32-bit PE image.
    std::string Library(const TValue& v, const std::string& what) {
        std::string path = ExistingFile(v, what);
        // The stub decodes no more of a carried library than this.
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        if (!ec && size > static_cast<std::uintmax_t>(kMaxCarriedLibrarySize))
            Fail(v.Line, what + ": \"" + path + "\" has " + std::to_string(size) +
                             " bytes; a carried library may have " + std::to_string(kMaxCarriedLibrarySize));
        try {
            TPeImage check(path);
        } catch (const Exception& e) {
            Fail(v.Line, what + ": " + e.Message());
        }
        return path;
    }

    std::string Icon(const TValue& v) {
        std::string path = ExistingFile(v, "icon");
        try {
            CheckIconFile(ReadWholeFile(path));
        } catch (const EPeError& e) {
            Fail(v.Line, "icon \"" + v.Value + "\": " + e.Message());
        }
        return path;
    }

    std::int32_t FolderRef(const TValue& v) {
        std::int64_t n = Int(v, -1, 32767);
        if (n >= 0) folderRefs_.push_back({n, v.Line, v.Key});
        return static_cast<std::int32_t>(n);
    }

    static std::string ReadWholeFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // [Package] CodePage= and Language=, read before anything else.
    void Language(const TSection& s) {
        for (const TValue& v : s.Values) {
            if (v.Line < 0) continue;
            if (SameText(v.Key, "Language") && !v.Value.empty()) {
                translation_ = FindTranslation(v.Value);
                if (!translation_)
                    Fail(v.Line, "Language must be one of " + TranslationLanguages() + ", not \"" + v.Value + "\"");
                languageLine_ = v.Line;
            } else if (SameText(v.Key, "CodePage")) {
                p_.CodePage = static_cast<int>(Int(v, 1, 65535));
                if (!IsKnownCodePage(p_.CodePage)) Fail(v.Line, "code page " + v.Value + " is not known to iconv");
                codePageGiven_ = true;
                codePageLine_ = v.Line;
            }
        }
        if (translation_ && !codePageGiven_) p_.CodePage = translation_->CodePage;
    }

    // A text the stub shows or writes, in the package's code page.
    std::string Convert(const std::string& text, int line, const std::string& file) {
        try {
            std::string out = ToCodePage(text, p_.CodePage);
            if (out != text) convertedAny_ = true;
            return out;
        } catch (const ECodePageError& e) {
            throw EProjectError(file, line > 0 ? line + e.Line() - 1 : 0, e.Message());
        }
    }
    // A single value (a text, a stored name) is converted as text, never as
    // a file: the bytes of a byte-order mark at its start are U+FEFF, which
    // would otherwise be dropped after the name had been checked.
    std::string ConvertValue(const std::string& text, int line) {
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            Fail(line, "\"" + text + "\" starts with U+FEFF (a byte-order mark), which only a file may start with");
        return Convert(text, line, file_);
    }
    std::string Convert(const TValue& v) { return projectUtf8_ ? ConvertValue(v.Value, v.Line) : v.Value; }

    // Converts the values that end up as the stub's texts, paths and
    // registry data. Host paths (sources, libraries, outputs) and the
    // version block (UTF-16 already) stay as they are; stored file names
    // are converted where they are made.
    void ConvertTexts(TSection& s) {
        static const char* const kPackageTexts[] = {"fixedtargetfolder",
                                                    "command",
                                                    "commandparameters",
                                                    "uninstallfolder",
                                                    "uninstallicon",
                                                    "afteruninstallprogram",
                                                    "afteruninstallparameters",
                                                    "copysetupto",
                                                    "copysetupregkey",
                                                    "setupinf",
                                                    "password"};
        const bool all = SameText(s.Name, "Messages") || SameText(s.Name, "Folders") || SameText(s.Name, "Uninstall");
        const bool raw = SameText(s.Name, "RemoveProducts");
        const bool package = SameText(s.Name, "Package");
        if (!all && !raw && !package) return;
        for (TValue& v : raw ? s.Raw : s.Values) {
            if (v.Line < 0) continue;
            bool text = all || raw;
            if (package)
                for (const char* k : kPackageTexts)
                    if (SameText(v.Key, k)) text = true;
            if (text) v.Value = Convert(v);
        }
    }

    void Package(const TSection& s) {
        std::map<std::string, int> seen;
        for (const TValue& raw : s.Values) {
            const TValue& v = Need(raw, file_);
            std::string k = LowerCase(v.Key);
            Once(seen, k, v);
            if (k == "output") p_.Output = v.Value.empty() ? "" : Resolve(p_.BaseDir, v.Value);
            else if (k == "password") {
                p_.Password = v.Value;
                passwordLine_ = v.Line;
            } else if (k == "compression") {
                if (!ParseCoding(v.Value, p_.Coding))
                    Fail(v.Line, "Compression must be lzma, zlib or none, not \"" + v.Value + "\"");
                p_.CodingGiven = true;
            } else if (k == "solid") p_.Solid = Bool(v);
            else if (k == "dictionary") {
                p_.DictionaryMB = static_cast<std::uint32_t>(Int(v, 1, kMaxLzmaDictionary >> 20));
            } else if (k == "silent") silent_ = Bool(v);
            else if (k == "asktargetfolder") {
                askFolder_ = Bool(v);
                askFolderLine_ = v.Line;
            } else if (k == "folderpage") folderPage_ = Bool(v);
            else if (k == "appendfoldername") {
                appendFolderName_ = Trim(v.Value);
                appendLine_ = v.Line;
            } else if (k == "fixedtargetfolder") {
                if (HasTargetDir(v.Value)) Fail(v.Line, "FixedTargetFolder cannot use <TargetDir>: " + kNoFolderYet);
                p_.Setup.FixedTargetFolder = v.Value;
            } else if (k == "numberedsubfolder") {
                numbered_ = Bool(v);
                numberedLine_ = v.Line;
            } else if (k == "tempfolder") p_.Setup.TempFolderIndex = static_cast<std::int16_t>(FolderRef(v));
            else if (k == "deletetempfiles") deleteTemp_ = Bool(v);
            else if (k == "runcommand") {
                runCommand_ = Bool(v);
                runCommandLine_ = v.Line;
            } else if (k == "command") p_.Setup.Command = v.Value;
            else if (k == "commandparameters") p_.Setup.CommandParameters = v.Value;
            else if (k == "waitforcommand") waitCommand_ = Bool(v);
            else if (k == "dialogs") p_.DialogsLibrary = v.Value.empty() ? "" : Library(v, "dialog library");
            else if (k == "clientlibrary") p_.ClientLibrary = v.Value.empty() ? "" : Library(v, "client library");
            else if (k == "registeruninstall") {
                registerUninstall_ = Bool(v);
                uninstallLine_ = v.Line;
            } else if (k == "uninstallfolder") {
                p_.Setup.UninstallFolder = v.Value;
                uninstallFolderLine_ = v.Line;
            } else if (k == "uninstallicon") p_.Setup.UninstallIcon = v.Value;
            else if (k == "uninstallfolders") UninstallFolders(v);
            else if (k == "afteruninstallprogram") p_.Setup.AfterUninstallProgram = v.Value;
            else if (k == "afteruninstallparameters") p_.Setup.AfterUninstallParameters = v.Value;
            else if (k == "showfinalmessage") finalMessage_ = Bool(v);
            else if (k == "setupinf") {
                setupInf_ = v.Value;
                setupInfLine_ = v.Line;
            } else if (k == "componentmanifest")
                manifestFile_ = v.Value.empty() ? "" : ExistingFile(v, "component manifest");
            else if (k == "stampfiletimes") stampTimes_ = Bool(v);
            else if (k == "filetime") {
                if (!ParseFileTime(v.Value, p_.Setup.FileTime))
                    Fail(v.Line,
                         "FileTime must be a date and time such as 2024-05-01 13:30:00, not \"" + v.Value + "\"");
                fileTimeGiven_ = true;
            } else if (k == "copysetupto") {
                if (HasTargetDir(v.Value)) Fail(v.Line, "CopySetupTo cannot use <TargetDir>: " + kNoFolderYet);
                copySetupTo_ = v.Value;
                copyLine_ = v.Line;
            } else if (k == "copysetupregkey") {
                copySetupKey_ = v.Value;
                copyLine_ = copyLine_ ? copyLine_ : v.Line;
            } else if (k == "checkaccess") p_.Setup.CheckAccess = Bool(v);
            else if (k == "askallusers") p_.Setup.AskAllUsers = Bool(v);
            else if (k == "runfolder") p_.Setup.RunFolderIndex = FolderRef(v);
            else if (k == "deleteafterrun") p_.Setup.DeleteAfterRun = Bool(v);
            else if (k == "elevation") {
                if (!ParseElevation(v.Value, p_.Elevation))
                    Fail(v.Line, "Elevation must be admin, highest or user, not \"" + v.Value + "\"");
            } else if (k == "dpiaware") p_.DpiAware = Bool(v);
            else if (k == "icon") p_.Icon = v.Value.empty() ? "" : Icon(v);
            else if (k == "licensefile") {
                licenseFile_ = v.Value.empty() ? "" : ExistingFile(v, "licence file");
                licenseLine_ = v.Line;
            } else if (k == "language" || k == "codepage") {
                // Read first, by Language().
            } else if (k == "removeproductssilently") {
                if (Bool(v)) p_.Flags |= pfRemoveSilently;
            } else Fail(v.Line, "unknown key \"" + v.Key + "\" in [Package]");
        }
    }

    int askFolderLine_ = 0, uninstallFolderLine_ = 0;
    bool folderPage_ = true;
    std::string appendFolderName_;
    int appendLine_ = 0;

    static bool ParseCoding(const std::string& text, TCoding& coding) {
        std::string t = Trim(text);
        if (SameText(t, "lzma")) coding = TCoding::Lzma;
        else if (SameText(t, "zlib")) coding = TCoding::Zlib;
        else if (SameText(t, "none")) coding = TCoding::Stored;
        else return false;
        return true;
    }

    void UninstallFolders(const TValue& v) {
        std::stringstream ss(v.Value);
        std::string part;
        while (std::getline(ss, part, ',')) {
            TValue one{v.Key, Trim(part), v.Line};
            std::int64_t n = Int(one, 0, 32767);
            folderRefs_.push_back({n, v.Line, v.Key});
            p_.Setup.UninstallFolderMask |= 1u << (n % 32);
        }
    }

    void Messages(const TSection& s) {
        messagesLine_ = s.Line;
        std::vector<int> seen(tlTextLineEnd, 0);
        for (const TValue& raw : s.Values) {
            const TValue& v = Need(raw, file_);
            int n = FindMessageLine(v.Key);
            if (n < 0) Fail(v.Line, "unknown message \"" + v.Key + "\" in [Messages]");
            if (n == tlCodePage) Fail(v.Line, "the code page is set with [Package] CodePage=");
            if (seen[n])
                Fail(v.Line,
                     "message " + MessageLineName(n) + " given twice (first at line " + std::to_string(seen[n]) + ")");
            seen[n] = v.Line;
            for (unsigned char c : v.Value)
                if (c < 0x20 && c != '\t') Fail(v.Line, "message " + v.Key + " holds a control character");
            if (n == 21) subfolderLine_ = v.Line;
            if (n == 20) licenseTextLine_ = v.Line;
            given_[n] = true;
            p_.Messages[n] = v.Value;
        }
    }
    bool given_[tlTextLineEnd] = {};

    void Folders(const TSection& s) {
        for (const TValue& raw : s.Values) {
            const TValue& v = Need(raw, file_);
            TValue num{"folder number", v.Key, v.Line};
            std::int64_t n = Int(num, 0, 32767);
            if (folders_.count(n))
                Fail(v.Line,
                     "folder " + v.Key + " given twice (first at line " + std::to_string(folders_[n].second) + ")");
            if (v.Value.empty()) Fail(v.Line, "folder " + v.Key + " is empty");
            folders_[n] = {v.Value, v.Line};
        }
        std::int64_t expect = 0;
        for (const auto& [n, f] : folders_) {
            if (n != expect)
                Fail(f.second,
                     "folder numbers must run from 0 without gaps; folder " + std::to_string(expect) + " is missing");
            p_.Setup.Folders.push_back(f.first);
            ++expect;
        }
    }

    // name=source[,folder[,compression]]
    void Files(const TSection& s) {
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
                    folderRefs_.push_back({folder, v.Line, "the file's folder"});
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
    std::vector<int> fileCompression_;  // per file: -1 package default, else a TCoding

    void AddOne(const TValue& v, const std::string& name, const std::string& path, std::int32_t folder,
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
        std::string stored = ConvertValue(name, v.Line);
        std::replace(stored.begin(), stored.end(), '/', '\\');
        p_.Files.push_back({stored, path, folder, true, v.Line, false, std::string()});
        p_.Inputs.push_back(path);
        folderGiven_.push_back(folderGiven);
        fileCompression_.push_back(compression);
    }

    void AddSources(const TValue& v, const std::string& source, std::int32_t folder, bool folderGiven,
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

    void VersionSection(const TSection& s) {
        p_.HasVersion = true;
        static const char* const kNames[] = {"CompanyName",    "FileDescription", "FileVersion",      "InternalName",
                                             "LegalCopyright", "LegalTrademarks", "OriginalFilename", "ProductName",
                                             "ProductVersion", "Comments"};
        for (const TValue& raw : s.Values) {
            const TValue& v = Need(raw, file_);
            const char* name = nullptr;
            for (const char* n : kNames)
                if (SameText(v.Key, n)) name = n;
            if (!name) Fail(v.Line, "unknown key \"" + v.Key + "\" in [Version]");
            if (versionStrings_.count(name)) Fail(v.Line, "key " + v.Key + " given twice");
            std::uint16_t parts[4];
            if (SameText(v.Key, "FileVersion") || SameText(v.Key, "ProductVersion")) {
                if (!ParseVersionNumber(v.Value, parts))
                    Fail(v.Line,
                         v.Key + " must be up to four numbers 0..65535 such as 1.2.3.4, not \"" + v.Value + "\"");
            }
            versionStrings_[name] = v.Value;
        }
    }

    // [Uninstall]: the entry in the list of installed programs.
    int uninstallSectionLine_ = 0;
    bool estimatedSizeGiven_ = false;
    void UninstallSection(const TSection& s) {
        uninstallSectionLine_ = s.Line;
        std::map<std::string, int> seen;
        for (const TValue& raw : s.Values) {
            const TValue& v = Need(raw, file_);
            static const char* const kNames[] = {"DisplayVersion",  "Publisher",     "DisplayIcon",
                                                 "InstallLocation", "EstimatedSize", "NoModify",
                                                 "NoRepair",        "URLInfoAbout",  "HelpLink"};
            const char* name = nullptr;
            for (const char* n : kNames)
                if (SameText(v.Key, n)) name = n;
            if (!name) Fail(v.Line, "unknown key \"" + v.Key + "\" in [Uninstall]");
            Once(seen, name, v);
            std::string data;
            if (SameText(v.Key, "EstimatedSize")) {
                data = "DWORD:" + std::to_string(Int(v, 0, 0xFFFFFFFFLL));
                estimatedSizeGiven_ = true;
            } else if (SameText(v.Key, "NoModify") || SameText(v.Key, "NoRepair")) {
                data = Bool(v) ? "DWORD:1" : "DWORD:0";
            } else {
                if (v.Value.empty()) continue;
                // The INF file would read these as a number or bytes.
                std::string lower = LowerCase(v.Value);
                if (lower.compare(0, 6, "dword:") == 0 || lower.compare(0, 4, "hex:") == 0)
                    Fail(v.Line, v.Key + " cannot begin with \"DWORD:\" or \"HEX:\"");
                data = v.Value;
            }
            p_.UninstallEntry.push_back({name, data});
        }
    }

    // Puts the values of [Uninstall] into the setup INF file (one is made,
    // for the temporary folder, when the package has none).
    void CarryUninstallEntry() {
        TSetupFields& st = p_.Setup;
        if (!uninstallSectionLine_) return;
        if (!(p_.Flags & pfRegisterUninstall)) Fail(uninstallSectionLine_, "[Uninstall] needs RegisterUninstall=yes");
        const std::string& product = p_.Messages[1];
        std::string why = CheckEntryProductName(product);
        if (!why.empty()) Fail(uninstallSectionLine_, "[Uninstall]: the product name \"" + product + "\" " + why);
        if (!estimatedSizeGiven_) {
            std::uint64_t bytes = 0;
            for (const TProjectFile& f : p_.Files) {
                std::error_code ec;
                std::uintmax_t n = fs::file_size(f.Source, ec);
                if (!ec) bytes += n;
            }
            p_.UninstallEntry.push_back({"EstimatedSize", "DWORD:" + std::to_string((bytes + 1023) / 1024)});
        }
        if (st.InfFileIndex >= 0) {
            TProjectFile& inf = p_.Files[static_cast<std::size_t>(st.InfFileIndex)];
            std::string text = inf.HasContent ? inf.Content : ReadWholeFile(inf.Source);
            if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0)
                Fail(setupInfLine_,
                     "[Uninstall]: the setup INF file is UTF-16; vqpack adds its lines only to an ANSI file");
            inf.Content = AddUninstallEntryLines(text, product, p_.UninstallEntry);
            inf.HasContent = true;
            return;
        }
        // No INF file: a small one in the temporary folder, which the setup
        // deletes at its end.
        if (st.TempFolderIndex < 0) {
            st.Folders.push_back("<TempDir>");
            st.TempFolderIndex = static_cast<std::int16_t>(st.Folders.size() - 1);
            p_.Flags |= pfDeleteTemp;
        }
        for (const TProjectFile& f : p_.Files)
            if (f.Folder == st.TempFolderIndex && SameText(f.Name, kEntryInfName))
                Fail(f.Line, std::string("[Uninstall] needs the name ") + kEntryInfName +
                                 " in the temporary folder for itself");
        TProjectFile inf{kEntryInfName,
                         "",
                         st.TempFolderIndex,
                         true,
                         uninstallSectionLine_,
                         true,
                         AddUninstallEntryLines("", product, p_.UninstallEntry)};
        inf.Coding = p_.Coding;
        inf.Compress = inf.Coding != TCoding::Stored;
        p_.Files.push_back(inf);
        st.InfFileIndex = static_cast<std::int16_t>(p_.Files.size() - 1);
    }

    // The key's password is never written here: a project file is kept in
    // version control, the password in the build machine's environment.
    void SigningSection(const TSection& s) {
        TSigningOptions& o = p_.Signing;
        std::map<std::string, int> seen;
        for (const TValue& raw : s.Values) {
            const TValue& v = Need(raw, file_);
            std::string k = LowerCase(v.Key);
            Once(seen, k, v);
            if (k == "certificate") o.Certificate = v.Value.empty() ? "" : ExistingFile(v, "certificate");
            else if (k == "key") o.Key = v.Value.empty() ? "" : ExistingFile(v, "key");
            else if (k == "pkcs12") o.Pkcs12 = v.Value.empty() ? "" : ExistingFile(v, "PKCS#12 file");
            else if (k == "passwordenv") o.PasswordEnv = v.Value;
            else if (k == "description") o.Description = v.Value;
            else if (k == "url") o.Url = v.Value;
            else if (k == "timestampserver") o.TimestampUrl = v.Value;
            else if (k == "password" || k == "pass")
                Fail(v.Line,
                     "the key's password does not belong in the project: put it in an environment variable "
                     "and name that variable in PasswordEnv=");
            else Fail(v.Line, "unknown key \"" + v.Key + "\" in [Signing]");
        }
        if (o.Enabled()) {
            std::string bad = CheckSigningOptions(o);
            if (!bad.empty()) Fail(s.Line, "[Signing]: " + bad);
        }
    }

    // Storage= names the component's storage file on this system; the
    // manifest gets its digest (SHA256=), not the path.
    void InlineComponent(const TSection& s) {
        std::string name = Trim(s.Name.substr(10));
        if (name.empty()) Fail(s.Line, "component section without a name");
        inlineNames_.push_back(name);
        inlineManifest_.push_back("[" + name + "]");
        std::string storage, given;
        int storageLine = 0, givenLine = 0;
        for (const TValue& raw : s.Values) {
            const TValue& v = Need(raw, file_);
            if (SameText(v.Key, "Storage")) {
                storage = ExistingFile(v, "storage file");
                storageLine = v.Line;
                continue;
            }
            if (SameText(v.Key, "SHA256")) {
                if (!IsSha256Hex(v.Value)) Fail(v.Line, "SHA256 must be 64 hex digits, not \"" + v.Value + "\"");
                given = v.Value;
                givenLine = v.Line;
            }
            inlineManifest_.push_back(v.Key + "=" + v.Value);
        }
        if (storage.empty()) return;
        std::string digest;
        try {
            digest = Sha256OfFile(storage);
        } catch (const Exception& e) {
            Fail(storageLine, "storage file: " + e.Message());
        }
        if (!given.empty() && !SameSha256(given, digest))
            Fail(givenLine, "SHA256 differs from the digest of the storage file named in Storage= (" + digest + ")");
        if (given.empty()) inlineManifest_.push_back("SHA256=" + digest);
    }

    // A component fetched from the web without a digest is installed
    // unchecked: worth a warning, not a failure (older manifests).
    void CheckComponentDigests() {
        const TSetupFields& st = p_.Setup;
        std::string section;
        std::map<std::string, std::pair<bool, bool>> keys;  // upper-case name -> (web, digest)
        for (const std::string& raw : st.ManifestLines) {
            std::string l = Trim(raw);
            if (l.size() > 1 && l[0] == '[' && l.back() == ']') {
                section = UpperCase(Trim(l.substr(1, l.size() - 2)));
                continue;
            }
            std::size_t eq = l.find('=');
            if (section.empty() || eq == std::string::npos) continue;
            std::string key = Trim(l.substr(0, eq)), value = Trim(l.substr(eq + 1));
            if (SameText(key, "WebAddress") && !value.empty()) keys[section].first = true;
            if (SameText(key, "SHA256")) {
                if (!IsSha256Hex(value))
                    Fail(0, "component [" + section + "]: SHA256 must be 64 hex digits, not \"" + value + "\"");
                keys[section].second = true;
            }
        }
        for (const std::string& name : st.ComponentNames) {
            auto it = keys.find(UpperCase(Trim(name)));
            if (it != keys.end() && it->second.first && !it->second.second)
                p_.Warnings.push_back(file_ + ": component \"" + name +
                                      "\" is downloaded (WebAddress) but has no SHA256: "
                                      "its storage file is installed unchecked");
        }
    }

    // The setup INF file's texts (registry data, link names, paths) are
    // written by the stub as they stand: they go into the code page too.
    void ConvertSetupInf() {
        TSetupFields& st = p_.Setup;
        if (st.InfFileIndex < 0) return;
        TProjectFile& inf = p_.Files[static_cast<std::size_t>(st.InfFileIndex)];
        std::string text = ReadWholeFile(inf.Source);
        if (!NeedsConversion(text)) return;
        inf.Content = Convert(text, 1, inf.Source);
        inf.HasContent = true;
    }

    void Finish(const std::vector<TSection>& sections) {
        TSetupFields& st = p_.Setup;
        const std::string& product = p_.Messages[1];
        if (!given_[1] || Trim(product).empty())
            Fail(messagesLine_, "ProductName is missing in [Messages]; it is the one message without a default");

        // Folders.
        std::int64_t folderCount = static_cast<std::int64_t>(st.Folders.size());
        for (const TFolderRef& r : folderRefs_)
            if (r.Index >= folderCount)
                Fail(r.Line, r.Key + ": folder " + std::to_string(r.Index) + " is out of range (" +
                                 (folderCount ? "[Folders] has 0 to " + std::to_string(folderCount - 1)
                                              : std::string("[Folders] is empty")) +
                                 ")");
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
            if (f.Name.size() > kMaxText)
                Fail(f.Line, "file name is longer than " + std::to_string(kMaxText) + " bytes");
        }
        if (!setupInf_.empty()) {
            std::string want = setupInf_;
            std::replace(want.begin(), want.end(), '/', '\\');
            for (std::size_t i = 0; i < p_.Files.size(); ++i)
                if (SameText(p_.Files[i].Name, want)) {
                    st.InfFileIndex = static_cast<std::int16_t>(i);
                    break;
                }
            if (st.InfFileIndex < 0)
                Fail(setupInfLine_, "SetupInf names \"" + setupInf_ + "\", which is not in [Files]");
        }

        // Option bits.
        std::uint16_t& fl = p_.Flags;
        if (!p_.Password.empty()) {
            if (p_.Password.size() > kMaxPassword)
                Fail(passwordLine_, "Password is longer than " + std::to_string(kMaxPassword) + " bytes");
            fl |= pfPassword;
        }
        bool run = runCommand_ < 0 ? !st.Command.empty() : runCommand_ == 1;
        if (run && st.Command.empty()) Fail(runCommandLine_, "RunCommand=yes needs Command=");
        if (run) fl |= pfRunCommand;
        if (!st.FixedTargetFolder.empty()) fl |= pfFixedFolder;
        if (numbered_) fl |= pfNumberedSubfolder;
        if (askFolder_) fl |= pfAskFolder;
        // The page is the default way to ask; FolderPage=no keeps the bare
        // browser of older packages.
        if (askFolder_ && folderPage_) fl |= pfFolderPage;
        if (deleteTemp_ < 0 ? st.TempFolderIndex >= 0 : deleteTemp_ == 1) fl |= pfDeleteTemp;
        if (waitCommand_) fl |= pfWaitCommand;
        if (!p_.DialogsLibrary.empty()) fl |= pfDialogsLib;
        if (!p_.ClientLibrary.empty()) fl |= pfClientLib;
        if (registerUninstall_) {
            fl |= pfRegisterUninstall;
            if (st.UninstallFolder.empty())
                st.UninstallFolder = !st.FixedTargetFolder.empty() ? st.FixedTargetFolder
                                     : !st.Folders.empty()         ? st.Folders[0]
                                                                   : "";
            if (st.UninstallFolder.empty())
                Fail(uninstallLine_,
                     "RegisterUninstall=yes needs UninstallFolder= (or a fixed target folder or folder 0)");
        }
        if (finalMessage_ == 0) fl |= pfNoFinalMessage;
        if (silent_) fl |= pfSilent;
        auto warn = [&](int line, const std::string& what) {
            p_.Warnings.push_back(file_ + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what);
        };
        // The product's own folder name, kept in an added message line that
        // older stubs never read.
        if (!appendFolderName_.empty()) {
            if (given_[tlAppendFolderName])
                Fail(appendLine_, "give AppendFolderName in [Package] or in [Messages], not both");
            std::string why = CheckStoredName(appendFolderName_);
            if (!why.empty() || appendFolderName_.find('\\') != std::string::npos)
                Fail(appendLine_, "AppendFolderName \"" + appendFolderName_ + "\" must be one folder name" +
                                      (why.empty() ? std::string() : ": it " + why));
            p_.Messages[tlAppendFolderName] = appendFolderName_;
            given_[tlAppendFolderName] = true;
        }
        if ((fl & pfAskFolder) && (fl & pfRegisterUninstall) && !given_[tlAppendFolderName])
            warn(askFolderLine_,
                 "the setup asks for a folder and registers uninstall, but has no AppendFolderName: "
                 "a customer who picks a folder such as Program Files installs straight into it");
        if (fl & pfRegisterUninstall) {
            std::string where = RiskyFolder(st.UninstallFolder);
            if (!where.empty())
                warn(uninstallFolderLine_ ? uninstallFolderLine_ : uninstallLine_,
                     "the uninstall data file would lie in " + where + " (UninstallFolder=" + st.UninstallFolder + ")");
            for (std::size_t i = 0; i < st.Folders.size(); ++i) {
                if (!((st.UninstallFolderMask >> (i % 32)) & 1u)) continue;
                std::string folderWhere = RiskyFolder(st.Folders[i]);
                if (!folderWhere.empty())
                    warn(uninstallLine_, "folder " + std::to_string(i) + " (" + st.Folders[i] +
                                             ") is registered for uninstall and lies in " + folderWhere);
            }
        }
        if (!(fl & (pfAskFolder | pfFixedFolder)) && p_.ClientLibrary.empty()) {
            bool uses = HasTargetDir(st.Command) || HasTargetDir(st.CommandParameters) ||
                        HasTargetDir(st.UninstallFolder) || HasTargetDir(st.AfterUninstallProgram) ||
                        HasTargetDir(st.AfterUninstallParameters);
            for (const std::string& f : st.Folders) uses = uses || HasTargetDir(f);
            if (uses)
                warn(0,
                     "<TargetDir> is used, but the setup has no target folder (no AskTargetFolder, no "
                     "FixedTargetFolder): it stays unexpanded");
        }
        if (silent_ && !p_.Password.empty())
            warn(passwordLine_, "a silent setup with a password still shows the password prompt");
        if (!(fl & (pfAskFolder | pfFixedFolder)))
            for (const TProjectFile& f : p_.Files)
                if (f.Folder < 0) {
                    warn(f.Line, "\"" + f.Name +
                                     "\" goes to the target folder, but there is none (no AskTargetFolder, "
                                     "no FixedTargetFolder): it would be written to the current folder");
                    break;
                }

        // Setup fields with defaults that follow other keys.
        st.StampFileTimes = stampTimes_ < 0 ? fileTimeGiven_ : stampTimes_ == 1;
        if (!copySetupTo_.empty() || !copySetupKey_.empty()) {
            if (copySetupTo_.empty() || copySetupKey_.empty())
                Fail(copyLine_, "CopySetupTo and CopySetupRegKey go together; give both");
            st.CopySetup = true;
            st.CopySetupPath = copySetupTo_;
            st.CopySetupRegKey = copySetupKey_;
        }

        // Component manifest: a file, inline sections, or both.
        if (!manifestFile_.empty()) {
            TStringList l;
            l.SetText(ReadWholeFile(manifestFile_));
            for (int i = 0; i < l.Count(); ++i) st.ManifestLines.push_back(l[i]);
        }
        st.ManifestLines.insert(st.ManifestLines.end(), inlineManifest_.begin(), inlineManifest_.end());
        if (!componentsGiven_) st.ComponentNames = inlineNames_;
        if (!st.ComponentNames.empty() && st.ManifestLines.empty())
            Fail(0,
                 "[Components] names components but there is no manifest (ComponentManifest= or [Component:Name] "
                 "sections)");
        if (st.ComponentNames.size() > 0xFFFF || st.ManifestLines.size() > 0xFFFF)
            Fail(0, "too many component names or manifest lines (at most 65535 each)");
        CheckComponentDigests();

        // Messages: defaults, licence file, placeholders, limits.
        if (!licenseFile_.empty()) {
            if (given_[20]) Fail(licenseLine_, "give LicenseFile or the LicenseText message, not both");
            std::string text = Convert(ReadWholeFile(licenseFile_), 1, licenseFile_);
            text = Replace(Replace(Replace(text, "\r\n", "\n"), "\r", "\n"), "\n", "\\n");
            for (unsigned char c : text)
                if (c < 0x20 && c != '\t') Fail(licenseLine_, "the licence file holds a control character");
            p_.Messages[20] = text;
            given_[20] = true;
        }
        // A ready translation fills what the project leaves out; the added
        // lines that neither gives stay empty: the stub has their English
        // defaults.
        if (translation_)
            for (const auto& [n, line] : translation_->Lines)
                if (!given_[n]) {
                    p_.Messages[static_cast<std::size_t>(n)] = Convert(line, languageLine_, file_);
                    given_[n] = true;
                }
        for (int n = 0; n < kMessageLineCount; ++n)
            if (!given_[n]) p_.Messages[n] = MessageLine(n).Default;
        p_.Messages[0] = Replace(p_.Messages[0], "<ProductName>", product);
        for (int n = 2; n < tlTextLineEnd; ++n) {
            if (StubExpandsPlaceholders(n)) continue;
            p_.Messages[n] = Replace(Replace(p_.Messages[n], "<ProductName>", product), "<SetupName>", p_.Messages[0]);
        }
        if (numbered_) {
            std::string why;
            if (!p_.Messages[21].empty() && !CheckSubfolderFormat(p_.Messages[21], why))
                Fail(subfolderLine_ ? subfolderLine_ : numberedLine_,
                     "SubfolderFormat \"" + p_.Messages[21] + "\" " + why);
        }
        // The code page is recorded where a reader of the older layout does
        // not look, and only when it matters: a project that uses nothing
        // of it builds the same bytes as before.
        if (codePageGiven_ || convertedAny_ || translation_ || p_.CodePage != kDefaultCodePage)
            p_.Messages[tlCodePage] = std::to_string(p_.CodePage);
        std::size_t total = JoinMessages(p_.Messages).size();
        if (total > kMaxText)
            Fail(licenseLine_       ? licenseLine_
                 : licenseTextLine_ ? licenseTextLine_
                                    : messagesLine_,
                 "the message lines take " + std::to_string(total) + " bytes; a package holds at most " +
                     std::to_string(kMaxText));

        // Version block.
        if (p_.HasVersion) {
            auto get = [&](const char* k) {
                auto it = versionStrings_.find(k);
                return it == versionStrings_.end() ? std::string() : it->second;
            };
            std::string fv = get("FileVersion"), pv = get("ProductVersion");
            if (fv.empty()) fv = pv.empty() ? "1.0.0.0" : pv;
            if (pv.empty()) pv = fv;
            ParseVersionNumber(fv, p_.Version.FileVersion);
            ParseVersionNumber(pv, p_.Version.ProductVersion);
            std::string outName = fs::path(p_.Output.empty() ? DefaultOutput() : p_.Output).filename().string();
            std::map<std::string, std::string> defaults = {{"FileDescription", p_.Messages[0]},
                                                           {"FileVersion", fv},
                                                           {"ProductName", product},
                                                           {"ProductVersion", pv},
                                                           {"OriginalFilename", outName},
                                                           {"InternalName", fs::path(outName).stem().string()}};
            for (const char* k : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                                  "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"}) {
                std::string val = get(k);
                if (val.empty() && defaults.count(k)) val = defaults[k];
                if (!val.empty()) p_.Version.Strings.push_back({k, val});
            }
        }
        ConvertSetupInf();
        CarryUninstallEntry();
        if (p_.Output.empty()) p_.Output = DefaultOutput();
    }

    std::string DefaultOutput() const {
        fs::path p(p_.ProjectPath);
        p.replace_extension(".exe");
        return p.string();
    }
};

}  // namespace

std::string JoinMessages(const std::vector<std::string>& lines) {
    // Added lines only up to the last one that says something.
    std::size_t count = lines.size();
    while (count > static_cast<std::size_t>(kMessageLineCount) && lines[count - 1].empty()) --count;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += lines[i] + "\r\n";
    return text;
}

bool ParseFileTime(const std::string& text, double& days) {
    int y, mo, d, h = 0, mi = 0, s = 0;
    char sep = ' ';
    std::string t = Trim(text);
    int n = 0;
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3) return false;
    std::string rest = t.substr(static_cast<std::size_t>(n));
    if (!rest.empty()) {
        sep = rest[0];
        if (sep != ' ' && sep != 'T') return false;
        int m2 = 0;
        rest = Trim(rest.substr(1));
        int got = std::sscanf(rest.c_str(), "%2d:%2d%n", &h, &mi, &m2);
        if (got != 2) return false;
        std::string sec = rest.substr(static_cast<std::size_t>(m2));
        if (!sec.empty()) {
            int m3 = 0;
            if (std::sscanf(sec.c_str(), ":%2d%n", &s, &m3) != 1 || static_cast<std::size_t>(m3) != sec.size())
                return false;
        }
    }
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1900 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || s > 59 ||
        h < 0 || mi < 0 || s < 0)
        return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return false;
    std::int64_t day = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) -
                       DaysFromCivil(1899, 12, 30);
    days = static_cast<double>(day) + (h * 3600 + mi * 60 + s) / 86400.0;
    return true;
}

TPackageProject ParseProject(const std::string& text, const std::string& path) {
    return TProjectLoader(path).Load(text);
}

TPackageProject LoadProject(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EProjectError(path, 0, "cannot open the project file");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ParseProject(ss.str(), path);
}

}  // namespace ux::vqpack
