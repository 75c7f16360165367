#include "storage/PackageLanguages.h"

#include "base/Exceptions.h"
#include "base/StringList.h"
#include "storage/PackageTexts.h"

namespace ux {

namespace {

const char kMagic[4] = {'V', 'Q', 'T', 'X'};

// The primary language of each code vqpack ships; zh-Hans is told from
// zh-Hant by the sublanguage.
struct TLangIdOf {
    const char* Code;
    std::uint16_t Primary;
};
// Primary ids are compared against the low 10 bits of a LANGID; codes not listed here never fit a
// UI language and are reached only by name.
const TLangIdOf kPrimary[] = {{"en", 0x09}, {"de", 0x07}, {"fr", 0x0C}, {"es", 0x0A},
                              {"ja", 0x11}, {"pl", 0x15}, {"ru", 0x19}, {"tr", 0x1F}};

bool CodeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

bool ParseLanguageList(const std::string& line, std::vector<std::string>& codes) {
    codes.clear();
    if (line.empty()) return true;
    std::string code;
    // The loop runs one step past the end with a sentinel comma so the last code is flushed like
    // the others. For "de,fr" it pushes "de" at the comma and "fr" at the sentinel. "de," fails,
    // because the sentinel then finds an empty code, and so does "de,,fr".
    for (std::size_t i = 0; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : ',';
        if (c != ',') {
            // A code longer than 16 characters rejects the whole list.
            if (!CodeCharacter(c) || code.size() == 16) return false;
            code += c;
            continue;
        }
        if (code.empty()) return false;
        // Duplicates are found with SameText against every code kept so far.
        for (const std::string& seen : codes)
            if (SameText(seen, code)) return false;
        codes.push_back(code);
        code.clear();
    }
    return true;
}

std::string FormatLanguageTables(const std::vector<TLanguageTable>& tables) {
    if (tables.size() > 0xFFFF) Raise<EWriteError>("Too many language tables");
    std::string out(kMagic, 4);
    // Writes n as two little-endian bytes and refuses anything that does not fit. A table "fr"
    // with lines "x\r\n" adds 02 00 'f' 'r' 03 00 'x' CR LF.
    auto u16 = [&out](std::size_t n) {
        if (n > 0xFFFF) Raise<EWriteError>("A language table takes more than 65,535 bytes");
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
    };
    u16(tables.size());
    for (const TLanguageTable& t : tables) {
        u16(t.Code.size());
        out += t.Code;
        u16(t.Messages.size());
        out += t.Messages;
    }
    return out;
}

namespace {

// Walks VQ_TEXTS: `table` is called with each code and message lines (as
// pointer and length) in turn, and may stop the walk by returning false.
// False for bytes that are no such resource.
template <typename F>
bool WalkLanguageTables(const void* bytes, std::size_t size, F table) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    const unsigned char* end = p + size;
    // Reads one u16-prefixed text in place. It fails when the stream ends inside either the length
    // or the text, so no pointer moves past end.
    auto text = [&p, end](const char*& at, std::size_t& n) {
        if (end - p < 2) return false;
        n = static_cast<std::size_t>(p[0] | (p[1] << 8));
        p += 2;
        if (static_cast<std::size_t>(end - p) < n) return false;
        at = reinterpret_cast<const char*>(p);
        p += n;
        return true;
    };
    // The size check comes first, so the six header bytes are never read from a shorter buffer.
    if (size < 6 || p[0] != kMagic[0] || p[1] != kMagic[1] || p[2] != kMagic[2] || p[3] != kMagic[3]) return false;
    const std::size_t count = static_cast<std::size_t>(p[4] | (p[5] << 8));
    p += 6;
    // Each table takes at least its two lengths: a count the bytes cannot
    // hold allocates nothing.
    if (count > static_cast<std::size_t>(end - p) / 4) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const char *code, *lines;
        std::size_t codeSize, linesSize;
        if (!text(code, codeSize) || !text(lines, linesSize)) return false;
        if (!table(i, count, std::string(code, codeSize), lines, linesSize)) return false;
    }
    // Bytes left over after the last table make the whole resource invalid, even though every
    // table was accepted.
    return p == end;
}

}  // namespace

bool ReadLanguageTables(const void* bytes, std::size_t size, std::vector<TLanguageTable>& tables) {
    tables.clear();
    return WalkLanguageTables(bytes, size,
                              [&tables](std::size_t, std::size_t, const std::string& code, const char* lines,
                                        std::size_t n) {
                                  tables.push_back({code, std::string(lines, n)});
                                  return true;
                              });
}

bool PickLanguageTable(const void* bytes, std::size_t size, const std::vector<std::string>& codes, std::size_t index,
                       std::string& messages) {
    return WalkLanguageTables(bytes, size,
                              [&](std::size_t i, std::size_t count, const std::string& code, const char* lines,
                                  std::size_t n) {
                                  // Every table must match its code, and the count must fit the
                                  // list, even when the wanted table came earlier. A later
                                  // mismatch makes the result false. An index of 0, or one past
                                  // the tables, leaves messages untouched while the result can
                                  // still be true.
                                  if (count + 1 != codes.size() || !SameText(code, codes[i + 1])) return false;
                                  if (i + 1 == index) messages.assign(lines, n);
                                  return true;
                              });
}

bool LanguageTablesMatch(const std::vector<std::string>& codes, const std::vector<TLanguageTable>& tables) {
    if (tables.size() + 1 != codes.size()) return false;
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (!SameText(codes[i + 1], tables[i].Code)) return false;
    return true;
}

bool LanguageFitsLangId(const std::string& code, std::uint16_t langId) {
    // A LANGID keeps the primary language in its low 10 bits and the sublanguage in the top 6. For
    // example, 0x0407 gives primary 0x07 and sub 1, which fits "de". 0x0804 gives primary 0x04 and
    // sub 2, and 0x7804 gives sub 0x1E; both fit "zh-Hans".
    const std::uint16_t primary = langId & 0x3FF;
    const std::uint16_t sub = langId >> 10;
    // Chinese: Simplified in China (2) and Singapore (4), and the script's
    // own neutral ids (0x0004, 0x7804); Traditional never matches.
    if (SameText(code, "zh-Hans")) return primary == 0x04 && (sub == 2 || sub == 4 || sub == 0 || sub == 0x1E);
    for (const TLangIdOf& l : kPrimary)
        if (SameText(code, l.Code)) return primary == l.Primary;
    return false;
}

int ChooseLanguage(const std::vector<std::string>& codes, const std::string& wanted, std::uint16_t uiLangId) {
    if (!wanted.empty()) {
        for (std::size_t i = 0; i < codes.size(); ++i)
            if (SameText(codes[i], wanted)) return static_cast<int>(i);
        // A named language that is missing returns -1 without falling back to the UI language, so
        // the caller decides how to report it.
        return -1;
    }
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (LanguageFitsLangId(codes[i], uiLangId)) return static_cast<int>(i);
    // No code fits the UI language, so the first table, the package's own lines, is shown.
    return 0;
}

bool IsLanguageLine(int index) {
    return index != 1 && index != 7 && (index < 16 || index > 19) && index != 21 && index != tlAppendFolderName &&
           index != tlFileFlags && index != tlCodePage && index != tlLanguages && index != tlScope;
}

}  // namespace ux
