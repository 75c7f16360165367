#pragma once
// Ready translations of every text with a default, chosen in a project
// with [Package] Language=. Written in UTF-8, which a package of ours
// holds as it is; a classic package (CodePage=) gets them converted into
// its code page. The project's [Messages] lines override them.
#include <map>
#include <string>
#include <vector>

namespace ux::vqpack {

struct TTranslation {
    const char* Language;              // "de", "zh-Hans"
    int CodePage;                      // the classic code page that holds its texts
    std::map<int, const char*> Lines;  // message line number -> text
};

// The translation for a language code (any case), or null.
const TTranslation* FindTranslation(const std::string& language);
// "en, de, fr, es, ja, pl, ru, tr, zh-Hans", for error messages and help.
std::string TranslationLanguages();
// Every translation, English first: what Language=* carries.
std::vector<const TTranslation*> AllTranslations();

}  // namespace ux::vqpack
