#pragma once
// An INI text read the way the system's profile functions read a file
// (GetPrivateProfileString and its kin), for the files the setup reads
// itself: the setup INF file of a package comes in the package's encoding,
// which the system's functions cannot be told, and they would pass every
// text through the system's code page on the way.
//
// What it keeps of them: section and key names are matched without regard
// to ASCII case and with the blanks around them trimmed; the first section
// of a name and, in it, the first key of a name win; a value loses the
// blanks around it and then its first and last character when both are
// the same quote (single or double); lines end in CR LF, LF or CR; a line
// that starts with ";" is a comment, and a line without "=" names no key.
#include <string>
#include <vector>

namespace ux {

class TIniText {
public:
    TIniText() = default;
    // UTF-8 text; a byte-order mark at its start is skipped.
    explicit TIniText(const std::string& text);

    // The keys of the section in file order, a repeated key as often as it
    // stands there; a line with nothing before its "=" gives none.
    std::vector<std::string> Keys(const std::string& section) const;
    std::string Value(const std::string& section, const std::string& key, const char* defaultValue = "") const;

private:
    struct TEntry {
        std::string Key, Value;
    };
    struct TSection {
        std::string Name;
        std::vector<TEntry> Entries;
    };
    const TSection* Find(const std::string& section) const;
    std::vector<TSection> sections_;
};

// The text with one key of one section set to value, or removed when value
// is null, for a profile file that is written whole rather than through
// the system's functions (which rewrite it in place). Names match as the
// reader above matches them; every other line stays as it stands, and every
// line ends in CR LF. The first line of the key takes the new value and any
// later ones go; a new key ends its section, and a new section ends the
// text. A section left without a line goes with its header.
std::string WithProfileLine(const std::string& text, const std::string& section, const std::string& key,
                            const std::string* value);

}  // namespace ux
