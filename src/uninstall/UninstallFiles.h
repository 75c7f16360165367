#pragma once
// The two files the uninstaller handles whole: the data file it reads and
// the log it writes when silent, each in the encoding its readers expect.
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

// The log's bytes: in the system's code page, as logs always were, unless
// it holds a character the code page cannot; then UTF-8 behind a
// byte-order mark, never a guessed look-alike.
std::string UninstallLogBytes(const std::string& text);

// Writes the run's event log to "C:\" + the program's name + ".log", or,
// when that cannot be written, to the same name in the temporary folder
// (saying so in the log). Nothing when there was no event.
void SaveUninstallLog();

}  // namespace ux
