#pragma once
// The texts the stub shows and writes: the package's code page ([Package]
// Language= and CodePage=), the conversion of the project's UTF-8 into it,
// [Messages], and the message lines a build ends with (a translation's
// lines, defaults, the licence text, placeholders, the size limit).
#include <string>

#include "ProjectSections.h"
#include "Translations.h"
#include "storage/PackageTexts.h"

namespace ux::vqpack {

class TProjectTexts : public TSectionReader {
public:
    using TSectionReader::TSectionReader;

    // The whole project text: UTF-8 (non-ASCII text or a BOM) is converted,
    // anything else is taken as bytes.
    void SetProjectText(const std::string& text);
    // [Package] CodePage= and Language=, read before anything else.
    void Language(const TSection& s);
    // Converts the values that end up as the stub's texts, paths and
    // registry data. Host paths (sources, libraries, outputs) and the
    // version block (UTF-16 already) stay as they are; stored file names
    // are converted where they are made.
    void ConvertTexts(TSection& s);
    // [Messages].
    void Read(const TSection& s);

    // A text the stub shows or writes, in the package's code page: a whole
    // file (which may start with a byte-order mark) or one value.
    std::string Convert(const std::string& text, int line, const std::string& file, bool wholeFile = true);
    // A single value (a text, a stored name) is converted as text, never as
    // a file: its first bytes are no byte-order mark, which would otherwise
    // be dropped, or read as UTF-16, after the name had been checked. The
    // bytes of a UTF-8 mark (U+FEFF) are refused.
    std::string ConvertValue(const std::string& text, int line);

    // Message line n was given (by [Messages] or a [Package] key).
    bool Given(int n) const { return given_[n]; }
    void Give(int n, const std::string& text) {
        p_.Messages[static_cast<std::size_t>(n)] = text;
        given_[n] = true;
    }

    // ProductName is the one message without a default.
    void CheckProductName() const;
    // Messages: defaults, licence file, placeholders, limits. The [Package]
    // keys that bear on them come from its reader.
    void Finish(const std::string& licenseFile, int licenseLine, bool numbered, int numberedLine);
    // The setup INF file's texts (registry data, link names, paths) are
    // written by the stub as they stand: they go into the code page too.
    void ConvertSetupInf();

private:
    std::string Convert(const TValue& v);

    // The project file is UTF-8 (with non-ASCII text or a BOM): its texts
    // are converted into the code page; otherwise they are taken as bytes.
    bool projectUtf8_ = false;
    bool codePageGiven_ = false, convertedAny_ = false;
    int languageLine_ = 0;
    const TTranslation* translation_ = nullptr;
    bool given_[tlTextLineEnd] = {};
    int messagesLine_ = 0, subfolderLine_ = 0, licenseTextLine_ = 0;
};

}  // namespace ux::vqpack
