#pragma once
// The setup INF file: the install actions a package author writes (registry
// entries, shell links, COM registration, file attributes, INI entries, file
// deletion), carried out in a fixed order after the files are extracted.
//
// The line grammars and data conversions are plain portable functions; the
// class that runs the sections against the system is Windows only.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Exceptions.h"

namespace ux {

// A number that does not convert: "'%s' is not a valid integer value".
class EConvertError : public Exception {
    using Exception::Exception;
};

// ---- integers ----
// Signed 32-bit integer: optional sign, decimal digits, or hexadecimal after
// "$" or "0x". Hexadecimal may use all 32 bits (so "$FFFFFFFF" is -1);
// decimal must fit the signed range. Raises EConvertError.
std::int32_t StrToInt(const std::string& text);
// The profile boolean: a number (as StrToInt) that is not zero is true,
// zero is false; an empty text or one that is no number gives the default.
bool IniBool(const std::string& text, bool defaultValue);

// ---- registry lines ----
enum class TRegMarker {
    None,
    UninstallKey,    // "-(uk)": write, remove the created keys at uninstall
    UninstallValue,  // "-(uv)": write, remove the value at uninstall
    DeleteKey,       // "-(dk)": delete the key and its subkeys
    DeleteValue      // "-(dv)": delete the value
};
enum class TRegDataKind { String, Binary, DWord };

struct TRegistryLine {
    TRegMarker Marker = TRegMarker::None;
    std::string KeyPath;    // trimmed
    std::string ValueName;  // trimmed; empty = the key's default value
    TRegDataKind Kind = TRegDataKind::String;
    std::string Data;  // prefix ("HEX:", "DWORD:") removed, trimmed
};

// Parses key + "=" + value of a registry section. False when the line is
// malformed (no "=" where the value name or key path must end).
bool ParseRegistryLine(const std::string& line, TRegistryLine& out);
// "HEX:" data: items separated by commas or blanks, each hexadecimal digits
// giving one byte (its low 8 bits). Raises EConvertError for a bad item.
std::vector<std::uint8_t> ParseHexData(const std::string& data);
// Splits a comma text: items separated by commas or blanks, double quotes
// group (a doubled quote inside is one quote).
std::vector<std::string> SplitCommaText(const std::string& text);
// Quotes a program path with blanks in front of a quoted argument:
//   C:\Program Files\a.exe "%1"  ->  "C:\Program Files\a.exe" "%1"
// A value that already begins with a double quote is left as it is.
std::string FixCommandLineQuoting(const std::string& value);

// ---- link lines ----
struct TLinkLine {
    std::string Target;
    std::string Arguments;
    std::string IconFile;
};
// target [<<arguments>>] [;icon file]; no macro expansion here.
TLinkLine ParseLinkLine(const std::string& value);
// Appends ".lnk" when the last part of the name has no extension.
std::string LinkFileName(const std::string& key);

// ---- entries of the target sections named under "Ini Files" ----
enum class TIniAction { Ignore, EraseSection, DeleteKey, WriteKey };
struct TIniEntry {
    TIniAction Action = TIniAction::Ignore;
    std::string Section;
    std::string Key;
};
TIniEntry ParseIniEntry(const std::string& key);

// ---- link folders ----
// CSIDL numbers of the link sections, per user or for all users.
struct TLinkFolderIds {
    std::int32_t Desktop, StartMenu, Programs, StartUp, SendTo;
};
TLinkFolderIds LinkFolderIds(bool allUsers);

#ifdef _WIN32
class TUninstallINF;
class TSetupUndo;
class TIniText;

class TSetupInfFile {
public:
    TSetupInfFile();

    // Links go to the common folders only on the NT family.
    void SetAllUsers(bool allUsers);
    void SetAllUsers(bool allUsers, bool isNT);
    bool AllUsers() const { return allUsers_; }
    const TLinkFolderIds& FolderIds() const { return ids_; }

    // Runs every section of the INF file in order; true when every step
    // succeeded. Errors of the registry writes, the conversions and the
    // macro expansion are raised to the caller. A line that cannot be
    // carried out as written (an INI entry that its file's code page cannot
    // hold, a link longer than Windows takes) is logged and fails the run.
    bool Execute(const std::string& infPath);

    // The encoding of the INF file's text: CP_ACP (0, the system's code
    // page), a package's code page, or CP_UTF8 (65001). A file that starts
    // with a byte-order mark says its own.
    unsigned CodePage = 0;

    // Told what uninstall must remove; not owned.
    TUninstallINF* Uninstall = nullptr;
    // Told each action taken, in words ("registry value ... set"), for the
    // log of an unattended run, with OnActionContext; may be null.
    void (*OnAction)(void* context, const std::string& action) = nullptr;
    void* OnActionContext = nullptr;
    // Told of every change before it is made, so that a setup that stops
    // later can take it back; not owned, may be null.
    TSetupUndo* Undo = nullptr;

private:
    // rootName: the root as the uninstall data file records it.
    bool RegistrySection(const TIniText& inf, const std::string& section, void* root, const std::string& rootName);
    bool LinkSection(const TIniText& inf, const std::string& section, std::int32_t folderId);
    bool RegisterActiveX(const TIniText& inf);
    void FileAttributes(const TIniText& inf);
    bool IniFiles(const TIniText& inf);
    void DeleteFiles(const TIniText& inf);

    void Tell(const std::string& action) const {
        if (OnAction) OnAction(OnActionContext, action);
    }

    bool allUsers_ = false;
    TLinkFolderIds ids_;
};

// Profile reads of an INI file through the system's functions, read whole
// (no fixed buffer limits).
std::vector<std::string> ReadIniKeys(const std::string& file, const std::string& section);
std::string ReadIniString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& defaultValue = "");
#endif

}  // namespace ux
