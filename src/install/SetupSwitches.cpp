/*
 * Parses a setup command line into a TSetupSwitches record and checks a target folder given by
 * "/D=". ParseSetupSwitches drops the program name, cuts an unquoted trailing "/D=" off with the
 * rest of the line, then splits what remains and reads switches up to the package path. Everything
 * after that path is collected unjudged in Extra. CheckTargetFolderSwitch first runs the folder
 * through NormalTargetFolder, so root checks, part counts and forbidden-folder prefixes all
 * compare one form.
 */
#include "install/SetupSwitches.h"

#include "base/CommandLine.h"
#include "base/StringList.h"

namespace ux {

namespace {

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    std::string p(prefix);
    // The size test comes first, so a shorter text (the end of the line in FindTargetSwitch)
    // simply fails.
    return s.size() >= p.size() && SameText(s.substr(0, p.size()), p);
}

// A quoted "/x" is a path and not a switch.
std::vector<std::string> Split(const std::string& line, std::vector<bool>& quoted) {
    std::vector<std::string> args = SplitCommandLine(line, quoted);
    for (std::size_t i = 0; i < args.size(); ++i) quoted[i] = quoted[i] && (args[i].empty() || args[i][0] != '/');
    return args;
}

// Where "/D=" starts as an argument of its own outside quotes, or npos.
std::size_t FindTargetSwitch(const std::string& line) {
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') inQuotes = !inQuotes;
        else if (!inQuotes && i > 0 && IsCommandLineBlank(line[i - 1]) && StartsWithNoCase(line.substr(i, 3), "/D="))
            return i;
    }
    return std::string::npos;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

TSetupSwitches ParseSetupSwitches(const std::string& commandLine, const std::string& programPath) {
    TSetupSwitches r;
    std::string line = commandLine;
    // The leading blank lets a "/D=" that directly follows the program name pass the blank-before
    // test in FindTargetSwitch.
    line = " " + line.substr(ProgramNameEnd(line, programPath));

    std::size_t target = FindTargetSwitch(line);
    if (target != std::string::npos) {
        r.HasTargetFolder = true;
        // Skips "/D=" and keeps blanks inside: " /S /D=C:\My App " gives "C:\My App". Erasing the
        // tail keeps those words out of the argument list.
        r.TargetFolder = Trim(line.substr(target + 3));
        line.erase(target);
    }
    std::vector<bool> quoted;
    std::vector<std::string> args = Split(line, quoted);
    // Only the first refusal is kept in Error; later ones are ignored.
    auto refuse = [&r](const std::string& why) {
        if (r.Valid) {
            r.Valid = false;
            r.Error = why;
        }
    };
    std::size_t i = 0;
    // Matched with exact case and only as the first argument; a later "/wnd:" in any case is
    // refused below.
    if (!args.empty() && !quoted[0] && args[0].compare(0, 5, "/wnd:") == 0) {
        r.HasHostWindow = true;
        r.HostWindow = args[0].substr(5);
        i = 1;
    }
    bool havePath = false;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool path = quoted[i] || a.empty() || a[0] != '/';
        // From the package path on, every argument goes to Extra, and ExtraError describes only
        // the first of them.
        if (havePath) {
            // Whether these count depends on the package, not known yet.
            if (r.Extra.empty())
                r.ExtraError = path ? "Only one package may be named; \"" + a + "\" is a second one."
                                    : "The switch \"" + a + "\" must come before the package path.";
            r.Extra.push_back(a);
            continue;
        }
        if (path) {
            r.PackagePath = a;
            havePath = true;
            continue;
        }
        if (SameText(a, "/S")) r.Silent = true;
        else if (a == "/?") r.Help = true;
        else if (SameText(a, "/ALLUSERS") || SameText(a, "/CURRENTUSER")) {
            bool& mine = SameText(a, "/ALLUSERS") ? r.AllUsers : r.CurrentUser;
            // Repeating the same switch is allowed; only the other one refuses.
            bool& other = &mine == &r.AllUsers ? r.CurrentUser : r.AllUsers;
            if (other) refuse("The switches /ALLUSERS and /CURRENTUSER exclude each other.");
            mine = true;
        }
        else if (StartsWithNoCase(a, "/PASSWORD=")) {
            r.HasPassword = true;
            // Skips the 10 characters of "/PASSWORD=". An empty password still sets HasPassword.
            r.Password = a.substr(10);
        } else if (StartsWithNoCase(a, "/LOG=")) {
            r.LogFile = a.substr(5);
            if (r.LogFile.empty()) refuse("The switch /LOG= needs a file name.");
        } else if (StartsWithNoCase(a, "/LANG=")) {
            // Whether the package carries it is known once it is read.
            r.HasLanguage = true;
            r.Language = a.substr(6);
            if (r.Language.empty()) refuse("The switch /LANG= needs a language code, such as de.");
        } else if (StartsWithNoCase(a, "/D=")) {
            // Quoted by a caller that quotes every argument with a blank:
            // still the folder, as long as it is the last argument.
            if (i + 1 != args.size() || r.HasTargetFolder) refuse("The switch /D= must be the last argument.");
            r.HasTargetFolder = true;
            r.TargetFolder = Trim(a.substr(3));
        } else if (StartsWithNoCase(a, "/wnd:")) {
            refuse("The switch \"/wnd:\" must come first.");
        } else {
            refuse("Unknown switch \"" + a + "\".");
        }
    }
    // Catches "/D=" with nothing or only blanks after it, from either route.
    if (r.HasTargetFolder && r.TargetFolder.empty()) refuse("The switch /D= needs a folder.");
    return r;
}

std::string NormalTargetFolder(const std::string& folder) {
    std::string s;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        char c = IsSeparator(folder[i]) ? '\\' : folder[i];
        // A share's leading pair stays; any other doubled separator is one.
        if (c == '\\' && !s.empty() && s.back() == '\\' && i > 1) continue;
        s += c;
    }
    while (s.size() > 1 && s.back() == '\\' && s[s.size() - 2] == '\\') s.pop_back();
    if (!s.empty() && s.back() != '\\') s += '\\';
    return s;
}

std::string CheckTargetFolderSwitch(const std::string& folder, const std::vector<std::string>& forbidden) {
    const std::string f = NormalTargetFolder(Trim(folder));
    for (unsigned char c : f)
        if (c < 0x20 || c == '<' || c == '>' || c == '|' || c == '"' || c == '*' || c == '?')
            return "it holds a character that no folder name may hold";
    // Or-ing with 0x20 folds an upper-case drive letter to lower case before the range test.
    bool drive = f.size() >= 3 && ((f[0] | 0x20) >= 'a' && (f[0] | 0x20) <= 'z') && f[1] == ':' && f[2] == '\\';
    bool share = f.compare(0, 2, "\\\\") == 0;
    if (!drive && !share) return "it is not a full path (such as C:\\Program Files\\Product)";
    if (f.find(':', 2) != std::string::npos) return "it holds a colon past its drive";
    // The parts after the root: a drive root has none, a share root one.
    std::vector<std::string> parts;
    std::string part;
    // Because f always ends in a backslash, every name is pushed, and no name is left in part
    // after the loop.
    for (std::size_t i = share ? 2 : 3; i < f.size(); ++i) {
        if (f[i] == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += f[i];
        }
    }
    for (const std::string& p : parts)
        if (p == "." || p == ".." || Trim(p).empty()) return "it holds a \".\" or \"..\" part or an empty name";
    // "C:\" has no parts, and "\\srv\share\" has two ("srv" and "share"), so a share needs a
    // folder below it: "\\srv\share\App\" passes.
    if (parts.size() < (share ? 3u : 1u)) return "it is the root of a drive or share";
    for (const std::string& bad : forbidden) {
        // An empty entry would normalize to "" and match every folder.
        if (bad.empty()) continue;
        std::string b = NormalTargetFolder(bad);
        // Both sides end in a backslash, so "C:\Windows\" matches "C:\Windows\Temp\" but not
        // "C:\WindowsApps\".
        if (f.size() >= b.size() && SameText(f.substr(0, b.size()), b))
            return "it is the Windows folder, a system folder or a folder inside them";
    }
    return "";
}

}  // namespace ux
