#pragma once
// A setup in several languages. Message line 96 lists the languages a
// package carries ("de,fr,ja"): the first is the table in the message lines
// themselves, where every reader finds it; the others are whole tables of
// their own in the setup's VQ_TEXTS resource, which a stub that knows only
// one language never opens. The stub shows the table of the customer's UI
// language, or the one /LANG= names, else the first.
//
// VQ_TEXTS:  "VQTX", u16 count, then per table a short string with its
// language code and a short string with its message lines (the same text,
// in the same code page, as the package's own message lines).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>


namespace ux {

inline constexpr const char* kLanguageTablesResource = "VQ_TEXTS";

struct TLanguageTable {
    std::string Code;      // "fr", as in the list
    std::string Messages;  // the lines, CR LF after each
};

// The codes of line 96, in order (none for an empty line). False for a
// list that is no list (an empty code, one named twice, characters no code
// has): a damaged list must not choose the texts.
bool ParseLanguageList(const std::string& line, std::vector<std::string>& codes);

// VQ_TEXTS as bytes, and back. The reader returns false for anything that
// is no such table (cut short, bytes after it, another start).
std::string FormatLanguageTables(const std::vector<TLanguageTable>& tables);
bool ReadLanguageTables(const void* bytes, std::size_t size, std::vector<TLanguageTable>& tables);

// What the stub needs of VQ_TEXTS: the message lines of codes[index]
// (index 1 and up: the tables after the first), after checking that the
// whole resource is the tables of codes[1..] in their order. False for
// anything else.
bool PickLanguageTable(const void* bytes, std::size_t size, const std::vector<std::string>& codes, std::size_t index,
                       std::string& messages);

// Whether the tables go with the list: one table for each code after the
// first, in its order.
bool LanguageTablesMatch(const std::vector<std::string>& codes, const std::vector<TLanguageTable>& tables);

// Whether a code names the language of a Windows LANGID: by the primary
// language, and for Chinese by its script (zh-Hans: China and Singapore).
bool LanguageFitsLangId(const std::string& code, std::uint16_t langId);
// The table to show: the one `wanted` names (any case; -1 when none of
// `codes` is it), else the first that fits the UI language, else 0.
int ChooseLanguage(const std::vector<std::string>& codes, const std::string& wanted, std::uint16_t uiLangId);

// Whether message line `index` is a text that goes with the language. The
// others are settings (the product's name, its folders' names, the file
// flags, the code page, this list) and come from the first table whatever
// language is shown.
bool IsLanguageLine(int index);

}  // namespace ux
