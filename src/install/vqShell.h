#pragma once
// Shell folders as the system records them (Windows only).
#include <string>

namespace ux {

inline constexpr const char* kShellFoldersKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The folder recorded under "Shell Folders" for NAME: per user, or for all
// users when NAME contains "common" (any letter case). A missing key or
// value raises Exception with the registry access message naming
// ROOT\key:NAME.
std::string ShellFolderPath(const std::string& name);

}  // namespace ux
