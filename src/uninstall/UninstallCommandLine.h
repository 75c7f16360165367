#pragma once
// The uninstaller's command line: what a setup registers for a product,
//   "<uninstaller>" "<data file>"            (UninstallString)
//   "<uninstaller>" /silent "<data file>"    (SilentUninstall)
// with the extra blanks those strings carry. Anything else is refused.
#include <string>

namespace ux {

struct TUninstallArgs {
    bool Valid = false;
    // Set whenever "/silent" was given, also on a refused command line, so
    // that the refusal goes to the log and not to a message box.
    bool Silent = false;
    std::string DataFile;
    std::string Error;  // why the command line was refused (when !Valid)
};

// commandLine: the whole line as the system hands it over, the program
// path first. Quotes group blanks into one argument and are removed; a
// backslash is always a plain character (paths end in one). programPath:
// the program's own path; when the line starts with it unquoted (a caller
// may start a path with blanks that way), all of it is the program.
TUninstallArgs ParseUninstallCommandLine(const std::string& commandLine, const std::string& programPath = "");

// How the program is meant to be called, for error messages.
extern const char* const kUninstallUsage;

}  // namespace ux
