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
#include <cstdint>
#include <string>
#include <vector>

#include "base/Streams.h"

namespace ux {

inline constexpr const char* kLanguageTablesResource = "VQ_TEXTS";

struct TLanguageTable {
    std::string Code;      // "fr", as in the list
    std::string Messages;  // the lines, CR LF after each
};

// The codes of line 96, in order; empty for a line that is empty. Raises
// EReadError for a list that is no list (an empty code, one named twice,
// characters no code has): a damaged list must not choose the texts.
std::vector<std::string> ParseLanguageList(const std::string& line);

// VQ_TEXTS as bytes, and back. The reader raises EReadError for anything
// that is no such table.
std::string FormatLanguageTables(const std::vector<TLanguageTable>& tables);
std::vector<TLanguageTable> ReadLanguageTables(TStream& stream);

// Why the tables do not go with the list (one table for each code after
// the first, in its order), or "" when they do.
std::string CheckLanguageTables(const std::vector<std::string>& codes, const std::vector<TLanguageTable>& tables);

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
