#pragma once
// The per-product uninstall data file, read back: an INI-form text file
// that the setup writes at its end (sections "Files", "Folders", "General",
// "Registry", "UninstallKey", "ActiveX" for the COM servers it
// registered, and "Texts", last, for what the uninstaller shows). The reader is forgiving about form and strict about
// content: section names in any letter case, CR LF or LF line ends, blank
// and comment lines; a line it cannot use is reported and skipped.
#include <map>
#include <string>
#include <vector>

namespace ux {

struct TRegistryEntry {
    std::string Key;        // ROOT\key as written
    std::string Value;      // value name ("" is the key's default value)
    bool WholeKey = false;  // "KEY=*": the key with its subkeys
};

struct TUninstallData {
    std::string ProgramName;
    std::string AfterUninstall;
    std::string AfterUninstallParams;
    std::vector<std::string> Files;    // files and shell links
    std::vector<std::string> Folders;  // outermost first, as the setup created them
    std::vector<std::string> ActiveX;  // COM servers to unregister before their file goes
    std::vector<TRegistryEntry> Registry;
    std::vector<std::string> UninstallKeys;  // the product's uninstall entry
    // The product's own texts for the uninstaller ([Texts], "N=text" by
    // message line number); older data files have none.
    std::map<int, std::string> Texts;
    // One text per line that was not understood: "line N: reason: text".
    std::vector<std::string> Malformed;
    // True only when the sections that a setup always writes together are
    // there: [General] with all three of its lines and [UninstallKey]. Any
    // one of them alone is common in other INI files (a settings file with
    // a [General] section); then the file is something else and nothing of
    // it may be carried out.
    bool Recognized = false;
};

// Parses the text of a data file, as UTF-8 (a byte-order mark at its start
// is skipped; UninstallDataText turns an earlier setup's file into UTF-8).
// Never fails: what it cannot read it lists in Malformed.
TUninstallData ParseUninstallData(const std::string& text);

// A data file is a few kilobytes; anything larger than this is not one.
inline constexpr std::size_t kMaxUninstallDataSize = 16u * 1024u * 1024u;

}  // namespace ux
