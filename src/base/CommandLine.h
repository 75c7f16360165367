#pragma once
// Splitting a program's command line into its arguments, shared by the
// setup and the uninstaller so that both read quotes the same way.
#include <cstddef>
#include <string>
#include <vector>

namespace ux {

// Splits at blanks outside double quotes; the quotes themselves are
// removed. quoted[i] tells that argument i held a quote, so that "" is an
// (empty) argument and a quoted "/x" can be told from the switch /x.
std::vector<std::string> SplitCommandLine(const std::string& line, std::vector<bool>& quoted);

bool IsCommandLineBlank(char c);

// Where the arguments begin: after the program's own path, which a caller
// may have left unquoted with the blanks it holds, else after the first
// argument (quoted or not).
std::size_t ProgramNameEnd(const std::string& line, const std::string& programPath);

}  // namespace ux
