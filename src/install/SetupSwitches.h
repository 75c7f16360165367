#pragma once
// The setup's command line, as deployment tools write it:
//   setup.exe [/wnd:N] [switch ...] [package path] [/D=folder]
// "/wnd:" (exact case) stays first, as a hosting program passes it.
// Switches match without regard to case: /S (silent), /PASSWORD=text,
// /LOG=file, /LANG=code, /ALLUSERS, /CURRENTUSER and /?. "/D=" is always the last argument, unquoted, and takes
// the rest of the line, blanks included.
#include <string>
#include <vector>

namespace ux {

struct TSetupSwitches {
    bool Valid = true;
    std::string Error;  // why the line was refused (when !Valid)
    bool HasHostWindow = false;
    std::string HostWindow;  // the text after "/wnd:"
    bool Silent = false;
    bool Help = false;
    bool HasPassword = false;
    std::string Password;
    std::string LogFile;
    // /LANG=code: the language of the texts, one the package carries.
    bool HasLanguage = false;
    std::string Language;
    // /ALLUSERS and /CURRENTUSER: for whom a setup that lets the person
    // choose installs (at most one of them).
    bool AllUsers = false;
    bool CurrentUser = false;
    bool HasTargetFolder = false;
    std::string TargetFolder;  // as given
    std::string PackagePath;
    // Arguments after the package path (a second path, a late switch): a
    // classic package ignores them, one with the additions refuses them
    // with ExtraError.
    std::vector<std::string> Extra;
    std::string ExtraError;
};

// commandLine: the whole line, the program first (quoted, or unquoted when
// it equals programPath, which may hold blanks). Quotes group blanks into
// one argument and are removed.
TSetupSwitches ParseSetupSwitches(const std::string& commandLine, const std::string& programPath = "");

// Why a /D= folder cannot be a target folder, or "" when it can: a
// relative path, a drive or share root, ".." parts, characters no file
// name may hold, or the folder or a folder inside one of `forbidden` (the
// Windows and system folders). Compared without regard to case.
std::string CheckTargetFolderSwitch(const std::string& folder, const std::vector<std::string>& forbidden);
// The folder as the setup uses it: slashes made backslashes, doubled
// backslashes (past a share's leading pair) made one, one trailing backslash.
std::string NormalTargetFolder(const std::string& folder);

}  // namespace ux
