#pragma once
// What people see of a product in the system's list of installed programs
// beyond its name: version, publisher, icon, folder, size and whether the
// list offers to change or repair it. The setup writes these values with
// the registry lines of its INF file, so the package format stays as it is
// and the uninstaller removes them with the product's key.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ux::vqpack {

// One value of the product's uninstall key, its data in the INF file's
// form: a string, or "DWORD:" and a number.
struct TEntryValue {
    std::string Name;
    std::string Data;
};

// The registry key path of the product's entry below HKEY_LOCAL_MACHINE.
std::string UninstallEntryKey(const std::string& product);

// Why a product name cannot name an entry written by INF lines (a colon
// would end the key path, an equals sign the line's key), or "".
std::string CheckEntryProductName(const std::string& product);

// The INF text with one line per value under [HKEY_LOCAL_MACHINE]: right
// below the section's first header when the text has one, else in a new
// section at its end. The text's line ends (CRLF or LF) are kept; a text
// without any gets CRLF.
std::string AddUninstallEntryLines(const std::string& infText, const std::string& product,
                                   const std::vector<TEntryValue>& values);

}  // namespace ux::vqpack
