#include "storage/PackageLanguages.h"

#include "base/Exceptions.h"
#include "base/ShortString.h"
#include "base/StringList.h"
#include "storage/PackageTexts.h"

namespace ux {

namespace {

const char kMagic[4] = {'V', 'Q', 'T', 'X'};

// The primary language of each code the stub can match with the UI
// language; zh-Hans is told from zh-Hant by the sublanguage.
struct TLangIdOf {
    const char* Code;
    std::uint16_t Primary;
};
const TLangIdOf kPrimary[] = {{"en", 0x09}, {"de", 0x07}, {"fr", 0x0C}, {"es", 0x0A}, {"ja", 0x11},
                              {"pl", 0x15}, {"ru", 0x19}, {"tr", 0x1F}, {"it", 0x10}, {"nl", 0x13},
                              {"pt", 0x16}, {"cs", 0x05}, {"ko", 0x12}, {"sv", 0x1D}};

bool CodeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

std::vector<std::string> ParseLanguageList(const std::string& line) {
    std::vector<std::string> codes;
    if (line.empty()) return codes;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = line.find(',', from);
        const std::string code = line.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (code.empty() || code.size() > 16) Raise<EReadError>("Invalid package: an empty or overlong language code");
        for (char c : code)
            if (!CodeCharacter(c)) Raise<EReadError>("Invalid package: the language \"" + code + "\" is no code");
        for (const std::string& seen : codes)
            if (SameText(seen, code)) Raise<EReadError>("Invalid package: the language \"" + code + "\" is named twice");
        codes.push_back(code);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return codes;
}

std::string FormatLanguageTables(const std::vector<TLanguageTable>& tables) {
    if (tables.size() > 0xFFFF) Raise<EWriteError>("Too many language tables");
    TMemoryStream out;
    out.WriteBuffer(kMagic, 4);
    WriteU16(out, static_cast<std::uint16_t>(tables.size()));
    for (const TLanguageTable& t : tables) {
        WriteShortString(out, t.Code);
        WriteShortString(out, t.Messages);
    }
    return std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
}

std::vector<TLanguageTable> ReadLanguageTables(TStream& stream) {
    std::vector<TLanguageTable> tables;
    try {
        char magic[4];
        stream.ReadBuffer(magic, 4);
        if (magic[0] != kMagic[0] || magic[1] != kMagic[1] || magic[2] != kMagic[2] || magic[3] != kMagic[3])
            Raise<EReadError>("Invalid package: the language tables do not start as such");
        const std::uint16_t count = ReadU16(stream);
        for (std::uint16_t i = 0; i < count; ++i) {
            TLanguageTable t;
            t.Code = ReadShortString(stream);
            t.Messages = ReadShortString(stream);
            tables.push_back(t);
        }
    } catch (const EReadError& e) {
        const std::string what = e.what();
        if (what.compare(0, 17, "Invalid package: ") == 0) throw;
        Raise<EReadError>("Invalid package: the language tables end too soon");
    }
    if (stream.Position() != stream.GetSize())
        Raise<EReadError>("Invalid package: bytes after the language tables");
    return tables;
}

std::string CheckLanguageTables(const std::vector<std::string>& codes, const std::vector<TLanguageTable>& tables) {
    if (tables.size() + 1 != codes.size())
        return "the package names " + std::to_string(codes.size()) + " languages and carries " +
               std::to_string(tables.size() + 1) + " tables";
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (!SameText(codes[i + 1], tables[i].Code))
            return "the table of \"" + codes[i + 1] + "\" holds \"" + tables[i].Code + "\"";
    return "";
}

bool LanguageFitsLangId(const std::string& code, std::uint16_t langId) {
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
        return -1;
    }
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (LanguageFitsLangId(codes[i], uiLangId)) return static_cast<int>(i);
    return 0;
}

bool IsLanguageLine(int index) {
    return index != 1 && index != 7 && (index < 16 || index > 19) && index != 21 && index != tlAppendFolderName &&
           index != tlFileFlags && index != tlCodePage && index != tlLanguages;
}

}  // namespace ux
