/*
 * Splits the uninstaller's command line after the program name into arguments and accepts only an
 * optional unquoted /silent first, followed by exactly one data file path. Every argument is first
 * sorted into switches or paths. The error checks then run in a fixed order, so an unknown switch
 * is reported ahead of any other fault.
 */
#include "uninstall/UninstallCommandLine.h"

#include <vector>

#include "base/CommandLine.h"
#include "base/StringList.h"
#include "uninstall/UninstallTexts.h"

namespace ux {

const char* const kUninstallUsage = texts::kUsage;

TUninstallArgs ParseUninstallCommandLine(const std::string& commandLine, const std::string& programPath) {
    TUninstallArgs result;
    const std::string line = commandLine.substr(ProgramNameEnd(commandLine, programPath));
    std::vector<bool> quoted;
    std::vector<std::string> args = SplitCommandLine(line, quoted);
    std::vector<std::string> switches, paths;
    std::string unknown;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Only an unquoted argument counts as a switch, so a quoted "/silent" is taken as a path.
        // The comparison ignores case, so "/SILENT" also sets Silent.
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
    } else if (switches.size() == 1 && LowerCase(args[0]) != "/silent") {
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
