#pragma once
// The data file as the uninstaller reads it: whole, and in the encoding
// its setup wrote.
#include <string>

namespace ux {

// Reads the whole data file as it lies on disk: the seal covers these
// bytes. False with the system's reason when it cannot; `missing` tells
// that the file (or its folder) is not there.
bool ReadUninstallDataFile(const std::string& path, std::string& bytes, std::string& error, bool& missing);

// The data file's text as UTF-8. A file that starts with the UTF-8
// byte-order mark is UTF-8 (setups write it so from this version on);
// one without was written by an earlier setup in the system's code page.
std::string UninstallDataText(const std::string& bytes);

}  // namespace ux
