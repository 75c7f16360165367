#include "uninstall/UninstallCommandLine.h"

#include <vector>

#include "base/StringList.h"
#include "uninstall/UninstallTexts.h"

namespace ux {

const char* const kUninstallUsage = texts::kUsage;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits at blanks outside quotes. quoted[i] tells that argument i had a
// quote, so that "" is an (empty) argument and "/x" stays a path.
std::vector<std::string> SplitArguments(const std::string& line, std::vector<bool>& quoted) {
    std::vector<std::string> args;
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool inQuotes = false, hadQuote = false;
        for (; i < line.size() && (inQuotes || !IsBlank(line[i])); ++i) {
            if (line[i] == '"') {
                inQuotes = !inQuotes;
                hadQuote = true;
            } else {
                arg += line[i];
            }
        }
        args.push_back(arg);
        quoted.push_back(hadQuote);
    }
    return args;
}

}  // namespace

TUninstallArgs ParseUninstallCommandLine(const std::string& commandLine, const std::string& programPath) {
    TUninstallArgs result;
    std::string line = commandLine;
    const std::size_t n = programPath.size();
    if (n > 0 && line.size() >= n && LowerCase(line.substr(0, n)) == LowerCase(programPath) &&
        (line.size() == n || IsBlank(line[n])))
        line = "\"" + programPath + "\"" + line.substr(n);
    std::vector<bool> quoted;
    std::vector<std::string> args = SplitArguments(line, quoted);
    // args[0] is the program itself.
    std::vector<std::string> switches, paths;
    std::string unknown;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!quoted[i] && !args[i].empty() && (args[i][0] == '/' || args[i][0] == '-')) {
            if (LowerCase(args[i]) == "/silent") result.Silent = true;
            else if (unknown.empty()) unknown = args[i];
            switches.push_back(args[i]);
        } else {
            paths.push_back(args[i]);
        }
    }
    if (!unknown.empty()) {
        result.Error = texts::Fill(texts::kUnknownSwitch, unknown);
    } else if (switches.size() > 1) {
        result.Error = texts::kSilentTwice;
    } else if (switches.size() == 1 && LowerCase(args[1]) != "/silent") {
        result.Error = texts::kSilentLate;
    } else if (paths.empty() || Trim(paths[0]).empty()) {
        result.Error = texts::kNoDataFile;
    } else if (paths.size() > 1) {
        result.Error = texts::kTooManyArguments;
    } else {
        result.Valid = true;
        result.DataFile = Trim(paths[0]);
    }
    return result;
}

}  // namespace ux
