/*
 * Splits command lines at blanks outside double quotes, and finds where a line's arguments begin
 * after the program name.
 */
#include "base/CommandLine.h"

#include "base/StringList.h"

namespace ux {

bool IsCommandLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t ProgramNameEnd(const std::string& line, const std::string& programPath) {
    const std::size_t n = programPath.size();
    // An unquoted path with blanks counts whole: with that path, the line C:\My App\a.exe /s gives
    // 15, the index of the blank that follows it.
    if (n > 0 && line.size() >= n && SameText(line.substr(0, n), programPath) &&
        (line.size() == n || IsCommandLineBlank(line[n])))
        return n;
    std::size_t end = 0;
    bool inQuotes = false;
    while (end < line.size() && (inQuotes || !IsCommandLineBlank(line[end]))) {
        if (line[end] == '"') inQuotes = !inQuotes;
        ++end;
    }
    return end;
}

std::vector<std::string> SplitCommandLine(const std::string& line, std::vector<bool>& quoted) {
    std::vector<std::string> args;
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && IsCommandLineBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool inQuotes = false, hadQuote = false;
        // Quotes toggle and are dropped, so a"b c"d is one argument, ab cd; quoted is appended to
        // and never cleared.
        for (; i < line.size() && (inQuotes || !IsCommandLineBlank(line[i])); ++i) {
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

}  // namespace ux
