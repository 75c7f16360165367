#pragma once
// "uxUninst.dat" in the system folder: the line of every product that gives
// the shared uninstaller its icon ([Uninstall Icons], product=icon). Every
// product's setup and uninstaller writes it, so each change takes a
// machine-wide lock, reads the whole file, changes its one line and puts a
// new file in place of the old one: two runs at once lose neither's line,
// and a crash or a full disk leaves the old file or the new one.
#include <string>

#include "install/uxFileReplace.h"

namespace ux {

#ifdef _WIN32
// The product's line set to icon, or removed for a null icon. The file is
// written in UTF-16 (with its byte-order mark), which the profile functions
// of every Windows read; one that ends with no line goes. Raises EWriteError
// or EFCreateError with the system's reason. `note` and `noteWithdrawn`
// are told of the new file's name as ReplaceFileWith tells them, so that a
// journal can clean up after a run killed while it is written.
void WriteIndexLine(const std::string& index, const std::string& product, const std::string* icon,
                    const TRunFileNote& note = nullptr, const TRunFileNote& noteWithdrawn = nullptr);
// The product's line as it stands; false when there is none.
bool ReadIndexLine(const std::string& index, const std::string& product, std::string& icon);
#endif

}  // namespace ux
