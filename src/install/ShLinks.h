#pragma once
// Shell link files (".lnk") in the shell's special folders or in a given
// folder, written through the shell's link object (Windows only).
#include <cstdint>
#include <string>

#include "base/Exceptions.h"
#include "base/StringList.h"

namespace ux {

// A link that Windows could not use: its file's path, its target, start-in
// folder or icon file is longer than a link holds (MAX_PATH).
class EShellLinkError : public Exception {
    using Exception::Exception;
};

struct TShellLinkInfo {
    std::string Path;              // target of the link
    std::string Arguments;         // command-line arguments
    std::string WorkingDirectory;  // start-in folder
    std::string Description;
    std::string IconLocation;  // file holding the icon
    std::int32_t IconIndex = 0;
    std::int32_t HotKey = 0;  // low 16 bits used
};

#ifdef _WIN32
// Writes linkName (a file name, possibly with subfolders) below folder, or
// below the special folder specialFolder (a CSIDL number) when folder is
// empty. Folders made for the link are appended to created, outermost
// first. linkPath receives the full path of the link file; it is set before
// the save, so look at the result before using it. Failures give false,
// with the cause in *why when it is given; a path too long for a link
// raises EShellLinkError before anything is made.
bool CreateShellLink(const std::string& linkName, const std::string& folder, std::int32_t specialFolder,
                     TStringList* created, std::string& linkPath, const TShellLinkInfo& info,
                     std::string* why = nullptr);
bool CreateShellLink(const std::string& linkName, const std::string& folder, std::int32_t specialFolder,
                     const TShellLinkInfo& info);
// Path of a special folder through the shell; false when it has none.
bool SpecialFolderPath(std::int32_t specialFolder, std::string& path);
#endif

}  // namespace ux
