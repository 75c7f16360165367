#pragma once
// The texts the stub shows and writes: the package's code page ([Package]
// CodePage=: UTF-8 unless it names a classic one), the project's texts in
// it, [Messages], and the message lines a build ends with (a translation's
// lines, defaults, the licence text, placeholders, the size limit).
#include <string>
#include <utility>
#include <vector>

#include "ProjectSections.h"
#include "Translations.h"
#include "storage/PackageTexts.h"

namespace ux::vqpack {

class TProjectTexts : public TSectionReader {
public:
    using TSectionReader::TSectionReader;

    // [Package] CodePage= and Language= (one code, several separated by
    // commas, or * for every translation), read before anything else.
    void Language(const TSection& s);
    // The whole project text, once its code page is known. In a UTF-8
    // package it must be UTF-8 (its lines go in as they are); in a classic
    // one, UTF-8 (non-ASCII text or a BOM) is converted and anything else
    // is taken as bytes already in the code page.
    void SetProjectText(const std::string& text);
    // Converts the values that end up as the stub's texts, paths and
    // registry data. Host paths (sources, libraries, outputs, Storage=)
    // and the version block (UTF-16 already) stay as they are; stored file
    // names are converted where they are made.
    void ConvertTexts(TSection& s);
    // [Messages].
    void Read(const TSection& s);
    // [Messages.fr]: lines of one language, over [Messages] and the
    // translation in that language's table; only texts (the settings among
    // the lines are the same in every language).
    void ReadLanguage(const TSection& s);

    // A text the stub shows or writes, in the package's code page: a whole
    // file (which may start with a byte-order mark) or one value.
    std::string Convert(const std::string& text, int line, const std::string& file, bool wholeFile = true);
    // A single value (a text, a stored name) is converted as text, never as
    // a file: its first bytes are no byte-order mark, which would otherwise
    // be dropped, or read as UTF-16, after the name had been checked. The
    // bytes of a UTF-8 mark (U+FEFF) are refused.
    std::string ConvertValue(const std::string& text, int line);
    // A value of the project as the package holds it: converted when the
    // project is UTF-8, else bytes already in the code page.
    std::string ProjectValue(const std::string& text, int line);
    // A text already in the package's code page, as UTF-8: what the stub
    // will make of it. False when it holds bytes that are no text there.
    bool Utf8Of(const std::string& packageText, std::string& utf8) const;
    // Code page 65001: every text of the package is UTF-8.
    bool Utf8Package() const { return p_.CodePage == kUtf8CodePage; }

    // Message line n was given (by [Messages] or a [Package] key).
    bool Given(int n) const { return given_[n]; }
    void Give(int n, const std::string& text) {
        p_.Messages[static_cast<std::size_t>(n)] = text;
        given_[n] = true;
    }

    // ProductName is the one message without a default.
    void CheckProductName() const;
    // Messages: defaults, licence file, placeholders, limits, one table per
    // language. The [Package] keys that bear on them come from its reader.
    void Finish(const std::string& licenseFile, int licenseLine, bool numbered, int numberedLine);
    // The setup INF file's texts (registry data, link names, paths) are
    // written by the stub as they stand: they go into the code page too.
    void ConvertSetupInf();

private:
    // What every message line of [Messages] and [Messages.xx] must meet:
    // given once in its section (`seen`: the line it was first given at),
    // and no control character but a tab.
    void CheckMessageValue(const TValue& v, int n, std::vector<int>& seen) const;
    // One language's table from the project's own lines: its translation
    // where the project gives none, defaults, placeholders, the limit.
    std::vector<std::string> Table(const std::vector<std::string>& own, const bool* ownGiven,
                                   const TTranslation* translation, int licenseLine) const;
    struct TLanguageLines {
        std::string Code;  // as the section names it
        int Line = 0;      // of the section
        std::vector<std::pair<int, std::string>> Lines;
    };
    std::vector<TLanguageLines> languageLines_;

private:
    // The project file is UTF-8 (with non-ASCII text or a BOM): its texts
    // are converted into the code page; otherwise they are taken as bytes.
    bool projectUtf8_ = false;
    int languageLine_ = 0;
    // Language=: the tables to build, the first in the message lines. Empty:
    // one table of the project's texts and English defaults, not named.
    std::vector<const TTranslation*> languages_;
    bool given_[tlTextLineEnd] = {};
    int messagesLine_ = 0, subfolderLine_ = 0, licenseTextLine_ = 0;
};

}  // namespace ux::vqpack
