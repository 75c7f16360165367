/*
 * Parses the setup INF file's line grammars and carries out its sections on Windows. Portable
 * parsers turn the author's text into values: integers, registry lines, comma lists, hex bytes,
 * link lines and INI entries. TSetupInfFile::Execute reads the INF file once into a TIniText and
 * runs the registry, shell link, COM, file attribute, INI and delete sections in that order; the
 * first section that returns false ends the run. Each action is reported through Tell; Undo is
 * told before a change and Uninstall after it, and either may be null. ReadIniKeys and
 * ReadIniString grow their buffer until the system's profile call fits.
 */
#include "install/utsINFFiles.h"

#include <cstddef>

#include "base/StringList.h"

#ifdef _WIN32
#include <windows.h>

#include "base/WideText.h"
#include "install/IniText.h"
#include "install/Registry.h"
#include "install/ShLinks.h"
#include "install/tsUtils.h"
#include "install/uxFileReplace.h"
#include "install/uxSetupUndo.h"
#include "install/uxSetupUninstInt.h"
#include "install/vqUtils.h"
#endif

namespace ux {

namespace {

// Compares only as many characters as the prefix has, so a text shorter than the prefix compares
// unequal and gives false. The comparison is case-sensitive, so "-(UK)" is not a marker.
bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Never returns, so a caller that reaches it needs no value to return afterwards.
[[noreturn]] void InvalidInteger(const std::string& text) {
    Raise<EConvertError>("'" + text + "' is not a valid integer value");
}

// Accepts either letter case; -1 marks a character that is no hexadecimal digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal digits only, at most 32 bits; false when not a number.
bool ParseHexDigits(const std::string& s, std::size_t from, std::uint32_t& out) {
    // An empty digit run, such as "$" alone, is no number. The range is checked after each digit,
    // so the 64-bit sum cannot overflow: "100000000" fails at its ninth digit.
    if (from >= s.size()) return false;
    std::uint64_t v = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
        int d = HexDigit(s[i]);
        if (d < 0) return false;
        v = v * 16 + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFull) return false;
    }
    out = static_cast<std::uint32_t>(v);
    return true;
}

// Leading blanks and tabs are skipped but trailing ones are not, so "12 " is no number. An empty
// text fails as well, because no branch below accepts zero digits.
bool TryStrToInt(const std::string& text, std::int32_t& out) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // At most one sign, and it comes before any "$" or "0x".
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint32_t magnitude = 0;
    // "0x" needs a character after the '0', so a lone "0" takes the decimal branch.
    if (i < text.size() && text[i] == '$') {
        if (!ParseHexDigits(text, i + 1, magnitude)) return false;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        if (!ParseHexDigits(text, i + 2, magnitude)) return false;
    } else {
        if (i >= text.size()) return false;
        std::uint64_t v = 0;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
            // Stopping at 2147483648 keeps the sum small and still admits "-2147483648". Without a
            // sign, that value is refused just below.
            if (v > 2147483648ull) return false;
        }
        if (!negative && v > 2147483647ull) return false;
        magnitude = static_cast<std::uint32_t>(v);
    }
    // Two's complement wrap, done in unsigned arithmetic.
    std::uint32_t bits = negative ? 0u - magnitude : magnitude;
    out = static_cast<std::int32_t>(bits);
    return true;
}

}  // namespace

std::int32_t StrToInt(const std::string& text) {
    std::int32_t v = 0;
    // Same grammar as IniBool, but a text that is no number raises instead of falling back.
    if (!TryStrToInt(text, v)) InvalidInteger(text);
    return v;
}

// "0x10" is true and "0" is false; "yes", "" and "1 " give the default.
bool IniBool(const std::string& text, bool defaultValue) {
    std::int32_t v = 0;
    if (!TryStrToInt(text, v)) return defaultValue;
    return v != 0;
}

// ---- registry lines ----

bool ParseRegistryLine(const std::string& line, TRegistryLine& out) {
    // Reset first, so that fields set by an earlier call cannot survive a failing parse.
    out = TRegistryLine();
    std::string s = line;
    static const struct {
        const char* text;
        TRegMarker marker;
    } markers[] = {{"-(uk)", TRegMarker::UninstallKey},
                   {"-(uv)", TRegMarker::UninstallValue},
                   {"-(dk)", TRegMarker::DeleteKey},
                   {"-(dv)", TRegMarker::DeleteValue}};
    // Every marker is five characters long, which is why the erase below removes exactly five. A
    // marker counts only at the very start of the line.
    for (const auto& m : markers) {
        if (StartsWith(s, m.text)) {
            out.Marker = m.marker;
            s.erase(0, 5);
            break;
        }
    }
    std::string data;
    // The first ':' of the line ends the key path, and the value name then runs to the next '='.
    // Without a ':', everything before the first '=' is the key path and the value name stays
    // empty. Any later '=' belongs to the data.
    std::size_t colon = s.find(':');
    if (colon != std::string::npos) {
        std::size_t eq = s.find('=', colon + 1);
        if (eq == std::string::npos) return false;
        out.KeyPath = Trim(s.substr(0, colon));
        out.ValueName = Trim(s.substr(colon + 1, eq - colon - 1));
        data = s.substr(eq + 1);
    } else {
        std::size_t eq = s.find('=');
        if (eq == std::string::npos) return false;
        out.KeyPath = Trim(s.substr(0, eq));
        data = s.substr(eq + 1);
    }
    // An empty key path would address the root key itself.
    if (out.KeyPath.empty()) return false;
    data = Trim(data);
    // Only the first six characters are upper-cased for the prefix test: "hex:01,02" becomes
    // Binary with "01,02". Data with neither prefix stays a String and is kept whole.
    std::string upper = UpperCase(data.substr(0, 6));
    if (StartsWith(upper, "HEX:")) {
        out.Kind = TRegDataKind::Binary;
        data.erase(0, 4);
    } else if (StartsWith(upper, "DWORD:")) {
        out.Kind = TRegDataKind::DWord;
        data.erase(0, 6);
    }
    // Trimmed again after the prefix goes, so "HEX: 01" leaves "01".
    out.Data = Trim(data);
    return true;
}

std::vector<std::string> SplitCommaText(const std::string& text) {
    std::vector<std::string> items;
    // c > 0 excludes NUL and, where char is signed, every byte above 127, so the bytes of UTF-8
    // text never count as blanks.
    auto blank = [](char c) { return c > 0 && c <= ' '; };
    // Text after a NUL is not part of the list.
    const std::size_t n = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
    std::size_t p = 0;
    while (p < n && blank(text[p])) ++p;
    while (p < n) {
        std::string item;
        // Quoted item: a doubled quote gives one quote, and a quote that is never closed takes the
        // rest of the text. `"a ""b""", c` gives `a "b"` and `c`.
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            // An unquoted item ends at a blank or a comma, so "01 02,03" gives three items. ",,"
            // yields an empty item between the commas.
            std::size_t start = p;
            while (p < n && !blank(text[p]) && text[p] != ',') ++p;
            item = text.substr(start, p - start);
        }
        items.push_back(item);
        while (p < n && blank(text[p])) ++p;
        if (p < n && text[p] == ',') {
            // Only a comma that is the text's last character adds a trailing empty item: "a,"
            // gives "a" and "".
            if (p + 1 == n) items.emplace_back();
            ++p;
            while (p < n && blank(text[p])) ++p;
        }
    }
    return items;
}

// Each item may hold up to 32 bits, but only its low byte is kept: "1FF" gives 0xFF. An empty
// item, as in "01,,02", raises EConvertError. Empty data gives no bytes.
std::vector<std::uint8_t> ParseHexData(const std::string& data) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& item : SplitCommaText(data)) {
        std::uint32_t v = 0;
        if (!ParseHexDigits(item, 0, v)) InvalidInteger(item);
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return bytes;
}

std::string FixCommandLineQuoting(const std::string& value) {
    if (!value.empty() && value[0] == '"') return value;
    // The program path is quoted only when its first blank lies before the first ` "`. In `a.exe
    // "%1"` both positions are equal, so the text is left alone.
    std::size_t q = value.find(" \"");
    std::size_t b = value.find(' ');
    if (q == std::string::npos || b == std::string::npos || b >= q) return value;
    std::string s = value;
    // The closing quote is inserted first, at q; inserting at 0 first would shift q by one.
    s.insert(q, 1, '"');
    s.insert(0, 1, '"');
    return s;
}

// ---- link lines ----

TLinkLine ParseLinkLine(const std::string& value) {
    // Example: `<ThisDir>\a.exe <<-f x>>;<ThisDir>\a.ico` gives the target, the arguments "-f x"
    // and the icon file. A "<<" that is never closed takes the rest of the line as arguments.
    TLinkLine l;
    std::string s = value;
    std::size_t open = s.find("<<");
    if (open != std::string::npos) {
        std::size_t close = s.find(">>", open + 2);
        std::size_t end;  // one past the closing ">>"
        if (close == std::string::npos) {
            l.Arguments = s.substr(open + 2);
            end = s.size();
        } else {
            // A run of more than two ">" closes a macro first: the last two
            // of the run close the argument text, so "<<-f <ThisDir>>>"
            // gives "-f <ThisDir>".
            std::size_t run = close;
            while (run < s.size() && s[run] == '>') ++run;
            close = run - 2;
            l.Arguments = s.substr(open + 2, close - open - 2);
            end = close + 2;
        }
        // The whole "<<...>>" is removed before the ';' search, so a semicolon inside the
        // arguments never starts the icon file.
        s.erase(open, end - open);
    }
    std::size_t semi = s.find(';');
    if (semi != std::string::npos) {
        // The icon file text is cut to at most 1024 characters.
        l.IconFile = s.substr(semi + 1, 1024);
        s.erase(semi);
    }
    l.Target = Trim(s);
    l.Arguments = Trim(l.Arguments);
    l.IconFile = Trim(l.IconFile);
    return l;
}

// Only the part after the last backslash is checked: "Tools\v1.2\App" becomes
// "Tools\v1.2\App.lnk", while "App.url" is kept as it is.
std::string LinkFileName(const std::string& key) {
    std::size_t slash = key.find_last_of('\\');
    std::string last = slash == std::string::npos ? key : key.substr(slash + 1);
    if (last.find('.') == std::string::npos) return key + ".lnk";
    return key;
}

// ---- INI entries ----

TIniEntry ParseIniEntry(const std::string& key) {
    // "-(ds)Name" erases section Name, and a bare "-(ds)" is ignored. "-(dv)Sec:Key" deletes a key
    // and "Sec:Key" writes it. The first ':' splits, so a key may itself hold colons.
    TIniEntry e;
    if (StartsWith(key, "-(ds)")) {
        e.Section = key.substr(5, 1024);
        if (!e.Section.empty()) e.Action = TIniAction::EraseSection;
        return e;
    }
    bool del = StartsWith(key, "-(dv)");
    std::string rest = del ? key.substr(5) : key;
    std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return e;
    e.Section = rest.substr(0, colon);
    e.Key = rest.substr(colon + 1);
    // A fresh entry is returned, so an empty side also clears the Section already copied.
    if (e.Section.empty() || e.Key.empty()) return TIniEntry();
    e.Action = del ? TIniAction::DeleteKey : TIniAction::WriteKey;
    return e;
}

TLinkFolderIds LinkFolderIds(bool allUsers) {
    // CSIDL_DESKTOP 0, STARTMENU 11, PROGRAMS 2, STARTUP 7, SENDTO 9;
    // COMMON_DESKTOPDIRECTORY 25, COMMON_STARTMENU 22, COMMON_PROGRAMS 23,
    // COMMON_STARTUP 24. Send-to has no common folder.
    if (allUsers) return {25, 22, 23, 24, 9};
    // The order follows the TLinkFolderIds fields: Desktop, StartMenu, Programs, StartUp, SendTo.
    return {0, 11, 2, 7, 9};
}

#ifdef _WIN32

namespace {

// "Software\X" and "\Software\X" give the same path with one leading backslash.
std::string RegPath(const std::string& key) { return !key.empty() && key[0] == '\\' ? key : "\\" + key; }

// The INF file's text as UTF-8. A missing or unreadable file reads as an
// empty one, as the profile functions read it.
std::string InfText(const std::string& path, unsigned codePage) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return std::string();
    // A UTF-8 file is returned as its bytes, byte-order mark included, without any conversion.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes;
    // UTF-16, as an editor saves "Unicode": the profile functions read it too.
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) {
        // The byte pairs are read low byte first; an odd last byte is dropped by the halving.
        TWideBuffer wide((bytes.size() - 2) / 2);
        for (std::size_t i = 0; i < wide.size(); ++i)
            wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                           static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
        return Utf8(wide.data(), static_cast<int>(wide.size()));
    }
    // Any other file is taken as text in the configured CodePage.
    return FromCodePage(bytes, codePage);
}

// True when the file starts with the UTF-16 byte-order mark: the profile
// functions then keep it in UTF-16, and any text fits. Any other file (or
// one still to be made) they write in the system's code page.
bool IsUtf16File(const std::string& path) {
    // The share flags let the file be read while another process holds it open for writing. A
    // missing file counts as not UTF-16, so the code-page check still applies to it.
    HANDLE h = CreateFileAt(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    unsigned char mark[2] = {};
    DWORD read = 0;
    const bool utf16 = ReadFile(h, mark, 2, &read, nullptr) && read == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
    CloseHandle(h);
    return utf16;
}

bool HeldBySystemCodePage(const std::string& text) {
    std::string bytes;
    // Converted only to learn whether ToCodePage reports success; the bytes themselves are
    // dropped.
    return ToCodePage(text, CP_ACP, bytes);
}

// A line of the INF file that cannot be carried out as the author wrote
// it: the run fails as for a malformed line, and the log says why.
bool Refuse(const std::string& why) {
    // LogPlainEvent raises nothing even at level 8; the false returned here travels up through
    // Execute, so the run fails without an exception.
    LogPlainEvent(8, "Setup INF Code 274", why);
    return false;
}

}  // namespace

std::vector<std::string> ReadIniKeys(const std::string& file, const std::string& section) {
    TWideBuffer buf(16 * 1024);
    DWORD n;
    const TWide wideFile(file), wideSection(section);
    for (;;) {
        // A null key name asks for all key names, each ending in NUL. A result of size - 2 means
        // the list was cut off, so the buffer is doubled and the call repeated.
        n = GetPrivateProfileStringW(wideSection, nullptr, L"", buf.data(), static_cast<DWORD>(buf.size()), wideFile);
        if (n + 2 < buf.size()) break;
        buf.Resize(buf.size() * 2);
    }
    std::vector<std::string> keys;
    for (DWORD i = 0; i < n;) {
        const wchar_t* k = buf.data() + i;
        const int length = lstrlenW(k);
        i += static_cast<DWORD>(length) + 1;
        // Empty names are skipped, so the list's closing NUL adds no entry.
        if (length > 0) keys.push_back(Utf8(k, length));
    }
    return keys;
}

std::string ReadIniString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& defaultValue) {
    TWideBuffer buf(2048);
    DWORD n;
    const TWide wideFile(file), wideSection(section), wideKey(key), wideDefault(defaultValue);
    for (;;) {
        n = GetPrivateProfileStringW(wideSection, wideKey, wideDefault, buf.data(), static_cast<DWORD>(buf.size()),
                                     wideFile);
        // For a single value, a result of size - 1 means it was cut off; the loop doubles the
        // buffer until there is room.
        if (n + 1 < buf.size()) break;
        buf.Resize(buf.size() * 2);
    }
    return Utf8(buf.data(), static_cast<int>(n));
}

TSetupInfFile::TSetupInfFile() : ids_(LinkFolderIds(false)) {}

void TSetupInfFile::SetAllUsers(bool allUsers) { SetAllUsers(allUsers, IsWindowsNT()); }

void TSetupInfFile::SetAllUsers(bool allUsers, bool isNT) {
    // All users are honoured only on the NT family, and the folder ids are recomputed so that
    // FolderIds() always matches AllUsers().
    allUsers_ = allUsers && isNT;
    ids_ = LinkFolderIds(allUsers_);
}

bool TSetupInfFile::Execute(const std::string& infPath) {
    const TIniText inf(InfText(FullPathName(infPath), CodePage));
    // In this order; tables, so that each section's name is made into a
    // text at one place.
    const struct {
        const char* name;
        HKEY root;
    } registry[] = {{"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER}};
    // A run for the current user only writes nothing of the machine's: the
    // package's machine lines (its entry's values among them) go to the
    // user's hive, where the per-user entry is.
    for (const auto& r : registry) {
        // When UserScope() is true, both the root and its recorded name change, so Tell and
        // Uninstall name HKEY_CURRENT_USER.
        const bool toUser = UserScope() && r.root == HKEY_LOCAL_MACHINE;
        if (!RegistrySection(inf, r.name, toUser ? HKEY_CURRENT_USER : r.root, toUser ? "HKEY_CURRENT_USER" : r.name))
            return false;
    }
    const struct {
        const char* name;
        std::int32_t folder;
    } links[] = {{"ShellLinks.Desktop", ids_.Desktop},
                 {"ShellLinks.StartMenu", ids_.StartMenu},
                 {"ShellLinks.Programs", ids_.Programs},
                 {"ShellLinks.StartUp", ids_.StartUp},
                 {"ShellLinks.SendTo", ids_.SendTo}};
    for (const auto& l : links)
        if (!LinkSection(inf, l.name, l.folder)) return false;
    if (!RegisterActiveX(inf)) return false;
    // FileAttributes and DeleteFiles return nothing, so a failure in them never ends the run.
    FileAttributes(inf);
    if (!IniFiles(inf)) return false;
    DeleteFiles(inf);
    return true;
}

bool TSetupInfFile::RegistrySection(const TIniText& inf, const std::string& section, void* root,
                                    const std::string& rootName) {
    TRegistry reg(root);
    for (const std::string& key : inf.Keys(section)) {
        TRegistryLine line;
        // Key and value are joined again because the profile reader splits the line at its first
        // '='. A malformed line stops the section, and lines already written stay written.
        if (!ParseRegistryLine(key + "=" + inf.Value(section, key), line)) return false;
        const std::string path = RegPath(line.KeyPath);
        switch (line.Marker) {
            case TRegMarker::DeleteKey:
                // A missing key, or one that cannot be deleted, is passed over without error; only
                // a deletion that succeeds is reported.
                if (reg.KeyExists(path) && reg.DeleteKey(path))
                    Tell("registry key deleted: " + rootName + "\\" + line.KeyPath);
                continue;
            case TRegMarker::DeleteValue:
                if (reg.KeyExists(path) && reg.OpenKey(path, false)) {
                    // Undo hears only of a value that exists, and hears of it before the value is
                    // deleted.
                    if (Undo && reg.ValueExists(line.ValueName)) Undo->BeforeRegistryWrite(root, path, line.ValueName);
                    if (reg.ValueExists(line.ValueName) && reg.DeleteValue(line.ValueName))
                        Tell("registry value deleted: " + rootName + "\\" + line.KeyPath + ", \"" + line.ValueName +
                             "\"");
                    reg.CloseKey();
                }
                continue;
            default: break;
        }
        if (Uninstall) {
            // Runs before OpenKey, which creates the keys. With "Software" present,
            // "-(uk)Software\A\B" records "...\Software\A\B" and then "...\Software\A", and stops
            // at "Software".
            if (line.Marker == TRegMarker::UninstallKey) {
                // Only the keys this line creates, deepest first.
                std::string p = line.KeyPath;
                while (!p.empty() && !reg.KeyExists(RegPath(p))) {
                    Uninstall->RegistryKeys.Add(rootName + "\\" + p);
                    std::size_t slash = p.find_last_of('\\');
                    p = slash == std::string::npos ? std::string() : p.substr(0, slash);
                }
            } else if (line.Marker == TRegMarker::UninstallValue) {
                Uninstall->RegistryValues.Add(rootName + "\\" + line.KeyPath + "=" + line.ValueName);
            }
        }
        if (Undo) Undo->BeforeRegistryWrite(root, path, line.ValueName);
        // Opens with creation; a failure raises instead of returning false.
        if (!reg.OpenKey(path, true)) Raise<ERegistryException>("Failed to set data for '" + line.ValueName + "'");
        switch (line.Kind) {
            case TRegDataKind::Binary: {
                std::vector<std::uint8_t> bytes = ParseHexData(line.Data);
                reg.WriteBinary(line.ValueName, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
                break;
            }
            case TRegDataKind::DWord:
                // StrToInt is signed, and the cast keeps the bits, so "-1" and "$FFFFFFFF" both
                // store 0xFFFFFFFF.
                reg.WriteInteger(line.ValueName, static_cast<std::uint32_t>(StrToInt(line.Data)));
                break;
            case TRegDataKind::String:
                // Macros are expanded first, so a path containing blanks that a macro brings in
                // also gets its quotes.
                reg.WriteString(line.ValueName, FixCommandLineQuoting(ExpandMacros(line.Data)));
                break;
        }
        reg.CloseKey();
        Tell("registry value set: " + rootName + "\\" + line.KeyPath + ", \"" + line.ValueName + "\"");
    }
    return true;
}

bool TSetupInfFile::LinkSection(const TIniText& inf, const std::string& section, std::int32_t folderId) {
    for (const std::string& key : inf.Keys(section)) {
        TLinkLine l = ParseLinkLine(inf.Value(section, key));
        TShellLinkInfo info;
        info.Path = ExpandMacros(l.Target);
        info.Arguments = ExpandMacros(l.Arguments);
        info.IconLocation = ExpandMacros(l.IconFile);
        std::string linkPath, folder;
        // Undo hears of the link's folders and file only when the special folder resolves to a
        // path.
        if (Undo && SpecialFolderPath(folderId, folder)) {
            const std::string link = folder + "\\" + LinkFileName(key);
            Undo->BeforeFolders(ExtractFilePath(link));
            Undo->BeforeFileWrite(link);
        }
        TStringList created;
        bool ok;
        std::string why;
        try {
            // A false result is logged and the section goes on; only an EShellLinkError fails the
            // run, through Refuse.
            ok = CreateShellLink(LinkFileName(key), "", folderId, &created, linkPath, info, &why);
        } catch (const EShellLinkError& e) {
            return Refuse(e.Message());
        }
        for (int i = 0; i < created.Count(); ++i) {
            // Folders made on the way are recorded even when the link itself was not created.
            if (Uninstall) Uninstall->Folders.Add(created[i]);
            if (Undo) Undo->FolderCreated(created[i]);
        }
        if (ok) Tell("shell link created: " + linkPath);
        else Tell("shell link not created: " + LinkFileName(key) + ": " + why);
        if (ok && Uninstall) Uninstall->Files.Add(linkPath);
    }
    return true;
}

bool TSetupInfFile::RegisterActiveX(const TIniText& inf) {
    const std::string section = "Register ActiveX";  // made once, not at each lookup
    for (const std::string& key : inf.Keys(section)) {
        // The value chooses registering or unregistering; an empty value or one that is no number
        // registers.
        bool reg = IniBool(inf.Value(section, key), true);
        bool ok = false;
        std::string path;
        try {
            path = ExpandMacros(key);
            HMODULE lib = LoadLibraryW(TWide(path));
            if (lib) {
                typedef HRESULT(WINAPI * TServerProc)();
                auto proc = reinterpret_cast<TServerProc>(
                    reinterpret_cast<void*>(GetProcAddress(lib, reg ? "DllRegisterServer" : "DllUnregisterServer")));
                if (proc && reg && Undo) Undo->BeforeServer(path);
                // Only S_OK counts as success. A library that will not load, a missing export or
                // an exception all fail the run.
                if (proc) ok = proc() == S_OK;
                FreeLibrary(lib);
            }
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok) return false;
        Tell(std::string(reg ? "COM server registered: " : "COM server unregistered: ") + path);
        // Only registrations are handed to Undo and Uninstall, never unregistrations.
        if (reg && Undo) Undo->ServerRegistered(path);
        if (reg && Uninstall) Uninstall->AddActiveX(path);
    }
    return true;
}

void TSetupInfFile::FileAttributes(const TIniText& inf) {
    const std::string section = "File Attributes";  // made once, not at each lookup
    for (const std::string& key : inf.Keys(section)) {
        std::string path = ExpandMacros(key);
        // Each letter counts wherever it appears and only adds a flag, never clears one: "archive"
        // sets archive, hidden and read-only.
        std::string letters = LowerCase(inf.Value(section, key));
        const TWidePath widePath(path);
        DWORD attr = GetFileAttributesW(widePath);
        // A file that does not exist is skipped silently.
        if (attr == INVALID_FILE_ATTRIBUTES) continue;
        if (letters.find('a') != std::string::npos) attr |= FILE_ATTRIBUTE_ARCHIVE;
        if (letters.find('h') != std::string::npos) attr |= FILE_ATTRIBUTE_HIDDEN;
        if (letters.find('s') != std::string::npos) attr |= FILE_ATTRIBUTE_SYSTEM;
        if (letters.find('r') != std::string::npos) attr |= FILE_ATTRIBUTE_READONLY;
        if (attr != 0 && SetFileAttributesW(widePath, attr)) Tell("file attributes set: " + path);
    }
}

bool TSetupInfFile::IniFiles(const TIniText& inf) {
    const std::string section = "Ini Files";  // made once, not at each lookup
    for (const std::string& key : inf.Keys(section)) {
        // The value names another section of the INF file that holds this target's entries; an
        // empty value skips the target.
        std::string entries = inf.Value(section, key);
        if (entries.empty()) continue;
        std::string target = ExpandMacros(key);
        TStringList created;
        if (Undo) Undo->BeforeFolders(ExtractFilePath(target));
        ForceFolders(ExtractFilePath(target), &created);
        for (int i = 0; Undo && i < created.Count(); ++i) Undo->FolderCreated(created[i]);
        const TWide wideTarget(target);
        // A target that does not exist yet will be made by the first write, so Undo records its
        // creation beforehand.
        if (Undo && GetFileAttributesW(wideTarget) == INVALID_FILE_ATTRIBUTES) {
            Undo->BeforeCreate(target);
            Undo->FileCreated(target);
        }
        for (const std::string& entryKey : inf.Keys(entries)) {
            try {
                TIniEntry e = ParseIniEntry(entryKey);
                if (e.Action == TIniAction::Ignore) continue;
                const std::string value = inf.Value(entries, entryKey);
                // The system writes a file that is not in UTF-16 in its code
                // page, and a character that page lacks would become another
                // one: a different name, a different value, the wrong entry
                // deleted.
                if (!IsUtf16File(target) && !(HeldBySystemCodePage(e.Section) && HeldBySystemCodePage(e.Key) &&
                                              (e.Action != TIniAction::WriteKey || HeldBySystemCodePage(value))))
                    return Refuse("The INI entry \"" + entryKey + "\" of [" + entries + "] cannot be written to " +
                                  target +
                                  ": the file is not in Unicode, and the system's code page cannot hold "
                                  "every character of the entry.");
                // For an erased section the key is passed empty, so Undo records the whole
                // section.
                if (Undo) Undo->BeforeIniWrite(target, e.Section, e.Action == TIniAction::EraseSection ? "" : e.Key);
                const TWide wideSection(e.Section);
                switch (e.Action) {
                    case TIniAction::EraseSection:
                        WritePrivateProfileStringW(wideSection, nullptr, nullptr, wideTarget);
                        break;
                    case TIniAction::DeleteKey:
                        WritePrivateProfileStringW(wideSection, TWide(e.Key), nullptr, wideTarget);
                        break;
                    case TIniAction::WriteKey:
                        WritePrivateProfileStringW(wideSection, TWide(e.Key), TWide(value), wideTarget);
                        break;
                    case TIniAction::Ignore: break;
                }
            } catch (const Exception&) {
                // A failing entry is skipped; the others still run.
            }
        }
        // All-null arguments flush the system's cached copy of the file, so the writes reach the
        // disk before the next target.
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, wideTarget);
        Tell("INI file written: " + target);
    }
    return true;
}

void TSetupInfFile::DeleteFiles(const TIniText& inf) {
    // Only the keys are used, each expanded as a path; a file that cannot be deleted, or is
    // missing, is passed over without error.
    for (const std::string& key : inf.Keys("Delete Files")) {
        const std::string path = ExpandMacros(key);
        if (DeleteFileAt(path)) Tell("file deleted: " + path);
    }
}

#endif

}  // namespace ux
