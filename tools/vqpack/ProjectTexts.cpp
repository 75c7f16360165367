/*
 * Converts a project's texts into the package's code page and builds the message tables the stub
 * shows. Language() runs first: it sets p_.CodePage and the ordered list of translations.
 * SetProjectText() then uses that code page to decide whether project values are converted, which
 * ConvertTexts() and ProjectValue() rely on. Read() and ReadLanguage() collect [Messages] and
 * [Messages.xx] lines into p_.Messages, given_ and languageLines_. Finish() adds the licence file
 * and builds one table per language through Table(), putting the first into p_.Messages and the
 * rest into p_.LanguageTables; ConvertSetupInf() converts the INF file's content for the package.
 */
#include "ProjectTexts.h"

#include <iterator>
#include <vector>

#include "CodePage.h"
#include "MessageLines.h"
#include "PackageLimits.h"
#include "base/StringList.h"
#include "storage/PackageLanguages.h"

namespace ux::vqpack {

namespace {

// The name in line 83's default and its translations that a project's
// Publisher takes the place of.
const char* const kDefaultSupport = "Morvane";

// Replaces every occurrence of from, searching again just past each inserted text so the new text
// is never rescanned: Replace("a\nb", "\n", "\\n") puts a backslash-n pair between a and b and
// does not find that pair again.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

}  // namespace

// Each line is followed by CRLF, so the text always ends with one. Empty lines at the end are
// dropped only beyond the first kMessageLineCount lines, which are always kept: were
// kMessageLineCount 3, the lines a, "", b, "", "" would give a, an empty line and b.
std::string JoinMessages(const std::vector<std::string>& lines) {
    // Added lines only up to the last one that says something.
    std::size_t count = lines.size();
    while (count > static_cast<std::size_t>(kMessageLineCount) && lines[count - 1].empty()) --count;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += lines[i] + "\r\n";
    return text;
}

// Needs p_.CodePage set by Language first, since Utf8Package reads it; ProjectValue and
// ConvertTexts depend on the projectUtf8_ set here.
void TProjectTexts::SetProjectText(const std::string& text) {
    if (!Utf8Package()) {
        // In a classic package nothing is converted here; the flag only tells ProjectValue later
        // whether each value needs converting.
        projectUtf8_ = NeedsConversion(text);
        return;
    }
    projectUtf8_ = true;
    Convert(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text, 1, file_, false);
}

// Keys match case-insensitively. Each non-empty Language= clears what an earlier one set, so the
// last one wins; languages_ keeps the order given, and its first entry becomes the main table in
// Finish.
void TProjectTexts::Language(const TSection& s) {
    for (const TValue& v : s.Values) {
        if (v.Line < 0) continue;
        if (SameText(v.Key, "Language") && !v.Value.empty()) {
            languages_.clear();
            languageLine_ = v.Line;
            // Only an exact * after trimming means every translation; anything else is parsed as a
            // list.
            if (Trim(v.Value) == "*") {
                languages_ = AllTranslations();
                continue;
            }
            // from runs up to size inclusive so that the text after the last comma is read; a
            // trailing comma, as in "fr,", leaves an empty code that is looked up like any other.
            for (std::size_t from = 0; from <= v.Value.size();) {
                std::size_t comma = v.Value.find(',', from);
                if (comma == std::string::npos) comma = v.Value.size();
                const std::string code = Trim(v.Value.substr(from, comma - from));
                from = comma + 1;
                const TTranslation* t = FindTranslation(code);
                if (!t)
                    Fail(v.Line, "Language must be one or more of " + TranslationLanguages() +
                                     " (separated by commas) or *, not \"" + code + "\"");
                // Duplicates are compared by pointer, so any two codes that FindTranslation
                // resolves to the same entry count as the same language.
                for (const TTranslation* seen : languages_)
                    if (seen == t) Fail(v.Line, "Language names " + std::string(t->Language) + " twice");
                languages_.push_back(t);
            }
        } else if (SameText(v.Key, "CodePage")) {
            // The code page must lie in 1..65535 and be one this system converts; 65001 makes
            // Utf8Package true.
            p_.CodePage = static_cast<int>(Int(v, 1, 65535));
            if (!IsKnownCodePage(p_.CodePage))
                Fail(v.Line, "code page " + v.Value +
                                 " is not known here: give 65001 (UTF-8) or a Windows code page this system converts");
        }
    }
}

std::string TProjectTexts::Convert(const std::string& text, int line, const std::string& file, bool wholeFile) {
    try {
        return wholeFile ? ToCodePage(text, p_.CodePage) : ValueToCodePage(text, p_.CodePage);
    } catch (const ECodePageError& e) {
        throw EProjectError(file, line > 0 ? line + e.Line() - 1 : 0, e.Message());
    }
}

std::string TProjectTexts::ConvertValue(const std::string& text, int line) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        Fail(line, "\"" + text + "\" starts with U+FEFF (a byte-order mark), which only a file may start with");
    return Convert(text, line, file_, false);
}

std::string TProjectTexts::ProjectValue(const std::string& text, int line) {
    // Without a UTF-8 project the value passes through unchanged as bytes already in the code
    // page.
    return projectUtf8_ ? ConvertValue(text, line) : text;
}

bool TProjectTexts::Utf8Of(const std::string& packageText, std::string& utf8) const {
    return CodePageToUtf8(packageText, p_.CodePage, utf8);
}

// Only these sections are touched: every value of [Messages], [Messages.xx], [Folders] and
// [Uninstall]; every raw entry of [RemoveProducts] and [Components]; every key but Storage in a
// [Component:name] section; and in [Package] only the keys in kPackageTexts. Any other section is
// left unchanged.
void TProjectTexts::ConvertTexts(TSection& s) {
    static const char* const kPackageTexts[] = {"fixedtargetfolder",
                                                "command",
                                                "commandparameters",
                                                "uninstallfolder",
                                                "uninstallicon",
                                                "afteruninstallprogram",
                                                "afteruninstallparameters",
                                                "copysetupto",
                                                "copysetupregkey",
                                                "setupinf",
                                                "password",
                                                "appendfoldername"};
    // The name must be longer than the prefix, so a bare [Component:] or [Messages.] does not
    // match; prefixes compare case-insensitively.
    const bool component = s.Name.size() > 10 && SameText(s.Name.substr(0, 10), "Component:");
    const bool all = SameText(s.Name, "Messages") || SameText(s.Name, "Folders") || SameText(s.Name, "Uninstall") ||
                     (s.Name.size() > 9 && SameText(s.Name.substr(0, 9), "Messages."));
    const bool raw = SameText(s.Name, "RemoveProducts") || SameText(s.Name, "Components");
    const bool package = SameText(s.Name, "Package");
    if (!all && !raw && !package && !component) return;
    for (TValue& v : raw ? s.Raw : s.Values) {
        if (v.Line < 0) continue;
        bool text = all || raw || (component && !SameText(v.Key, "Storage"));
        if (package)
            for (const char* k : kPackageTexts)
                if (SameText(v.Key, k)) text = true;
        // Values are overwritten in place with the package's bytes.
        if (text) v.Value = ProjectValue(v.Value, v.Line);
    }
}

// seen is indexed by message number and holds the line where it was first given, 0 meaning not
// yet; this relies on real lines being positive.
void TProjectTexts::CheckMessageValue(const TValue& v, int n, std::vector<int>& seen) const {
    if (seen[n])
        Fail(v.Line, "message " + MessageLineName(n) + " given twice (first at line " + std::to_string(seen[n]) + ")");
    seen[n] = v.Line;
    // Bytes below 0x20 other than a tab are refused; bytes 0x80 and above pass.
    for (unsigned char c : v.Value)
        if (c < 0x20 && c != '\t') Fail(v.Line, "message " + v.Key + " holds a control character");
}

// Values are stored as they stand in p_.Messages and marked in given_, so that Table keeps them
// over translations and defaults; the section's line is kept for Finish's errors.
void TProjectTexts::Read(const TSection& s) {
    messagesLine_ = s.Line;
    std::vector<int> seen(tlTextLineEnd, 0);
    for (const TValue& raw : s.Values) {
        const TValue& v = Need(raw, file_);
        int n = FindMessageLine(v.Key);
        if (n < 0) Fail(v.Line, "unknown message \"" + v.Key + "\" in [Messages]");
        // These four lines are settings filled from other sections, so [Messages] may not set
        // them.
        if (n == tlCodePage) Fail(v.Line, "the code page is set with [Package] CodePage=");
        if (n == tlFileFlags) Fail(v.Line, "the file flags are set in [Files]");
        if (n == tlLanguages) Fail(v.Line, "the languages are set with [Package] Language=");
        if (n == tlScope) Fail(v.Line, "the scope is set with [Package] Scope=");
        CheckMessageValue(v, n, seen);
        // The lines of messages 21 (SubfolderFormat) and 20 (LicenseText) are kept so that Finish
        // can point its errors at them.
        if (n == 21) subfolderLine_ = v.Line;
        if (n == 20) licenseTextLine_ = v.Line;
        given_[n] = true;
        p_.Messages[n] = v.Value;
    }
}

void TProjectTexts::ReadLanguage(const TSection& s) {
    TLanguageLines own;
    // Drops the 9-character "Messages." prefix, so [Messages.fr] gives the code fr; whether
    // Language= names it is checked only in Finish.
    own.Code = s.Name.substr(9);
    own.Line = s.Line;
    // Codes compare case-insensitively, so [Messages.FR] after [Messages.fr] counts as given
    // twice.
    for (const TLanguageLines& other : languageLines_)
        if (SameText(other.Code, own.Code)) Fail(s.Line, "[" + s.Name + "] given twice");
    std::vector<int> seen(tlTextLineEnd, 0);
    for (const TValue& raw : s.Values) {
        const TValue& v = Need(raw, file_);
        const int n = FindMessageLine(v.Key);
        if (n < 0) Fail(v.Line, "unknown message \"" + v.Key + "\" in [" + s.Name + "]");
        if (!IsLanguageLine(n))
            Fail(v.Line, "message " + MessageLineName(n) + " is the same in every language: give it in [Messages]");
        CheckMessageValue(v, n, seen);
        // Lines are kept in the order given and are laid over the project's own lines in Table,
        // for this code only.
        own.Lines.emplace_back(n, v.Value);
    }
    languageLines_.push_back(std::move(own));
}

void TProjectTexts::CheckProductName() const {
    // Message 1 is ProductName; a value of only spaces counts as missing.
    const std::string& product = p_.Messages[1];
    if (!given_[1] || Trim(product).empty())
        Fail(messagesLine_, "ProductName is missing in [Messages]; it is the one message without a default");
}

// Table reads p_.UninstallEntry for the Publisher, so the support text is changed only if the
// [Uninstall] entries are already there when this runs.
void TProjectTexts::Finish(const std::string& licenseFile, int licenseLine, bool numbered, int numberedLine) {
    if (!licenseFile.empty()) {
        if (given_[20]) Fail(licenseLine, "give LicenseFile or the LicenseText message, not both");
        std::string text = Convert(ReadWholeFile(licenseFile), 1, licenseFile);
        // Line breaks become a backslash followed by n, so the licence fits one message line. CRLF
        // is replaced first, then a lone CR, then LF, so "a\r\nb\rc" ends as a\nb\nc, with each
        // break escaped only once.
        text = Replace(Replace(Replace(text, "\r\n", "\n"), "\r", "\n"), "\n", "\\n");
        // Checked after escaping, so only control characters other than tab and the line breaks
        // are refused.
        for (unsigned char c : text)
            if (c < 0x20 && c != '\t') Fail(licenseLine, "the licence file holds a control character");
        p_.Messages[20] = text;
        given_[20] = true;
    }
    for (const TLanguageLines& l : languageLines_) {
        bool named = false;
        // Every [Messages.xx] must match a language of Language=, compared case-insensitively.
        for (const TTranslation* t : languages_) named = named || SameText(l.Code, t->Language);
        if (!named) Fail(l.Line, "[Messages." + l.Code + "]: Language= does not name " + l.Code);
    }
    // The project's own lines go into every language's table; a ready
    // translation fills only what they leave out.
    const std::vector<std::string> own = p_.Messages;
    std::string codes;
    for (const TTranslation* t : languages_) codes += (codes.empty() ? "" : ",") + std::string(t->Language);
    // own was copied before p_.Messages is overwritten here, so each later table starts from the
    // project's lines, not from the first language's table.
    p_.Messages = Table(own, given_, languages_.empty() ? nullptr : languages_[0], licenseLine);
    // Only the first table carries the comma-joined codes, for example fr,de; with no Language=
    // this line is empty.
    p_.Messages[tlLanguages] = codes;
    p_.LanguageTables.clear();
    // Tables from the second language on go into p_.LanguageTables as CRLF-joined text under the
    // language's name.
    for (std::size_t i = 1; i < languages_.size(); ++i) {
        std::vector<std::string> lines = Table(own, given_, languages_[i], licenseLine);
        // The settings among the lines are the first table's: the stub
        // takes only the texts from another one.
        for (int n = 0; n < tlTextLineEnd; ++n)
            if (!IsLanguageLine(n)) lines[static_cast<std::size_t>(n)].clear();
        p_.LanguageTables.push_back({languages_[i]->Language, JoinMessages(lines)});
    }
    // SubfolderFormat is checked only in a numbered build, and an empty one passes; the error
    // points at the message when it was given, else at the numbered setting.
    if (numbered) {
        std::string why;
        if (!p_.Messages[21].empty() && !CheckSubfolderFormat(p_.Messages[21], why))
            Fail(subfolderLine_ ? subfolderLine_ : numberedLine, "SubfolderFormat \"" + p_.Messages[21] + "\" " + why);
    }
    // The first table is measured after its language codes are added; the error points at the
    // licence file, then at LicenseText, then at [Messages].
    std::size_t total = JoinMessages(p_.Messages).size();
    if (total > kMaxText)
        Fail(licenseLine        ? licenseLine
             : licenseTextLine_ ? licenseTextLine_
                                : messagesLine_,
             "the message lines take " + std::to_string(total) + " bytes; a package holds at most " +
                 std::to_string(kMaxText));
}

std::vector<std::string> TProjectTexts::Table(const std::vector<std::string>& own, const bool* ownGiven,
                                              const TTranslation* translation, int licenseLine) const {
    std::vector<std::string> lines = own;
    std::vector<bool> given(ownGiven, ownGiven + tlTextLineEnd);
    // [Messages.xx] over [Messages] in its own language's table.
    for (const TLanguageLines& l : languageLines_)
        if (translation && SameText(l.Code, translation->Language))
            for (const auto& [n, text] : l.Lines) {
                lines[static_cast<std::size_t>(n)] = text;
                given[static_cast<std::size_t>(n)] = true;
            }
    // product refers into lines and is read after the language's own lines are laid over it.
    const std::string& product = lines[1];
    // Taken before a translation fills lines, so a translated support text still gets the
    // publisher substitution below.
    const bool ownSupportLine = given[tlComponentCorrupted];
    // The "for me or for everyone" page is shown only by a setup that asks,
    // the folder page's per-user refusal only by one that may install for
    // the user: other packages stay as they were without these texts.
    const std::vector<bool> ownLine = given;
    // A ready translation fills what the project leaves out; the added
    // lines that neither gives stay empty: the stub has their English
    // defaults.
    if (translation)
        for (const auto& [n, line] : translation->Lines)
            if (!given[n]) {
                try {
                    // Translation lines are converted into the package's code page; on failure the
                    // error points at Language= and names the code page the translation needs.
                    lines[static_cast<std::size_t>(n)] = ValueToCodePage(line, p_.CodePage);
                } catch (const ECodePageError& e) {
                    Fail(languageLine_, std::string("Language=") + translation->Language +
                                            ": its texts cannot be written in code page " +
                                            std::to_string(p_.CodePage) + " (" + MessageLineName(n) + ": " +
                                            e.Message() + "); they need code page " +
                                            std::to_string(translation->CodePage) +
                                            ", or leave CodePage= out: a UTF-8 package holds every language");
                }
                // Marked as given so that the defaults loop does not overwrite it.
                given[n] = true;
            }
    // tlFolderOutsideProfile is shown unless the scope is Machine, and the other lines of this
    // range only when it is Ask. A line that is not shown is emptied unless the project gave it,
    // even when a translation filled it.
    for (int n = tlScopeCaption; n <= tlFolderOutsideProfile; ++n) {
        const bool shown = n == tlFolderOutsideProfile ? p_.Scope != TScope::Machine : p_.Scope == TScope::Ask;
        if (!shown && !ownLine[static_cast<std::size_t>(n)]) lines[static_cast<std::size_t>(n)].clear();
    }
    // Lines that no source gave get their default only below kMessageLineCount; lines past it stay
    // empty.
    for (int n = 0; n < kMessageLineCount; ++n)
        if (!given[n]) lines[n] = MessageLine(n).Default;
    // The damaged-component notice sends the customer to a support service:
    // the vendor's own when the project names its publisher (the stub
    // never sees [Uninstall]); without one the text stays as it was.
    if (!ownSupportLine) {
        // Without a line of its own, an empty line falls back to the default text. If a Publisher
        // entry exists and the text holds kDefaultSupport, each occurrence becomes the publisher's
        // data; with no Publisher entry the line is left as it was.
        std::string& line = lines[tlComponentCorrupted];
        const std::string text = line.empty() ? std::string(FindTextLine(tlComponentCorrupted)->Default) : line;
        for (const TEntryValue& value : p_.UninstallEntry)
            if (value.Name == "Publisher" && text.find(kDefaultSupport) != std::string::npos)
                line = Replace(text, kDefaultSupport, value.Data);
    }
    lines[0] = Replace(lines[0], "<ProductName>", product);
    // Starting at 2 leaves ProductName itself untouched; lines the stub expands keep their
    // placeholders.
    for (int n = 2; n < tlTextLineEnd; ++n) {
        if (StubExpandsPlaceholders(n)) continue;
        lines[n] = Replace(Replace(lines[n], "<ProductName>", product), "<SetupName>", lines[0]);
    }
    // The code page is recorded where a reader of the older layout does
    // not look: a stub reads UTF-8 only from a package that says so, and a
    // classic one's texts in the code page it was written for.
    lines[tlCodePage] = std::to_string(p_.CodePage);
    // Only a translation's table is checked here; Finish checks the first table after adding its
    // codes.
    const std::size_t total = JoinMessages(lines).size();
    if (translation && total > kMaxText)
        Fail(licenseLine ? licenseLine : languageLine_,
             std::string("the message lines in ") + translation->Language + " take " + std::to_string(total) +
                 " bytes; a table holds at most " + std::to_string(kMaxText));
    return lines;
}

// A negative InfFileIndex means there is no INF file. Carry builds on inf.Content when HasContent
// is set, so if this ran after Carry it would reread the source and replace the lines Carry added.
void TProjectTexts::ConvertSetupInf() {
    TSetupFields& st = p_.Setup;
    if (st.InfFileIndex < 0) return;
    TProjectFile& inf = p_.Files[static_cast<std::size_t>(st.InfFileIndex)];
    std::string text = ReadWholeFile(inf.Source);
    // In a UTF-8 package the file must be UTF-8 too, and goes in without a
    // byte-order mark (UTF-16 becomes UTF-8); a classic package's file is
    // converted when it is UTF-8, else taken as bytes in its code page.
    if (!Utf8Package() && !NeedsConversion(text)) return;
    std::string converted = Convert(text, 1, inf.Source);
    // An unchanged text leaves HasContent alone, so the file is taken from its source as it
    // stands.
    if (converted == text) return;
    inf.Content = std::move(converted);
    inf.HasContent = true;
}

}  // namespace ux::vqpack
