/*
 * Reads the uninstaller's data file, an INI-style text, into TUninstallData. The text is split
 * into lines and each is trimmed; blank lines and ';' lines are skipped, and a section header
 * switches where later lines go. A damaged line does not stop the parse: it is added to Malformed
 * with its 1-based number and reason. Lines of unknown sections are dropped silently. After the
 * last line, Recognized records whether the three General keys and an [UninstallKey] header were
 * all seen.
 */
#include "uninstall/UninstallData.h"

#include "base/StringList.h"
#include "uninstall/UninstallTexts.h"

namespace ux {

namespace {

enum class TSection { None, Unknown, Files, Folders, ActiveX, General, Registry, UninstallKey, Texts };

// Names are trimmed and compared without case, so "[ FILES ]" selects Files; any other name gives
// Unknown.
TSection SectionOf(const std::string& name) {
    const std::string n = LowerCase(Trim(name));
    if (n == "files") return TSection::Files;
    if (n == "folders") return TSection::Folders;
    if (n == "activex") return TSection::ActiveX;
    if (n == "general") return TSection::General;
    if (n == "registry") return TSection::Registry;
    if (n == "uninstallkey") return TSection::UninstallKey;
    if (n == "texts") return TSection::Texts;
    return TSection::Unknown;
}

// A CR, an LF or a CR LF pair each end one line, so "a\r\n\r\nb" gives "a", "", "b". Blank lines
// are kept so that reported line numbers match the file. A last line without an ending is kept
// only when it is not empty.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Tab is allowed. Bytes of 0x80 and above pass, since the cast makes them large rather than
// negative, so UTF-8 text is not flagged. CR and LF never reach here, because SplitLines has
// already removed them.
bool HasControlCharacter(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return true;
    return false;
}

}  // namespace

TUninstallData ParseUninstallData(const std::string& text) {
    TUninstallData data;
    TSection section = TSection::None;
    // Each flag marks that a key or header was met at least once; the first three also keep a
    // repeated General key from replacing the first value.
    bool nameSeen = false, afterSeen = false, paramsSeen = false, entrySeen = false;
    // Setups write the file behind a UTF-8 byte-order mark (and an editor
    // may have saved it so); it is no part of the first section's name.
    const bool bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    // Removing the mark does not shift the line numbering, since it sits on the first line.
    const std::vector<std::string> lines = SplitLines(bom ? text.substr(3) : text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string line = Trim(lines[n]);
        auto report = [&](const char* reason) {
            data.Malformed.push_back("line " + std::to_string(n + 1) + ": " + reason + ": " + line);
        };
        if (line.empty() || line[0] == ';') continue;
        if (HasControlCharacter(line)) {
            report(texts::kDamagedControl);
            continue;
        }
        // The name runs from '[' to the first ']' and anything after it is ignored, so "[Files] x"
        // opens Files.
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            if (close == std::string::npos) {
                report(texts::kDamagedHeader);
                section = TSection::Unknown;  // its lines are not taken for the section before it
            } else {
                section = SectionOf(line.substr(1, close - 1));
                // The header alone counts, even when no line follows it.
                if (section == TSection::UninstallKey) entrySeen = true;
            }
            continue;
        }
        // Only the first '=' splits, so a value may itself contain '='. Files, Folders and ActiveX
        // ignore this split and take the whole line, so their paths stay intact.
        const std::size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? line : Trim(line.substr(0, eq));
        const std::string value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
        switch (section) {
            // A line before any header has no section to belong to.
            case TSection::None: report(texts::kDamagedOutside); break;
            case TSection::Unknown: break;  // a later version's section: not ours to judge
            case TSection::Files: data.Files.push_back(line); break;
            case TSection::Folders: data.Folders.push_back(line); break;
            case TSection::ActiveX: data.ActiveX.push_back(line); break;
            case TSection::General:
                if (eq == std::string::npos) {
                    report(texts::kDamagedNoEquals);
                } else if (LowerCase(key) == "programname") {
                    // The profile functions read the first of repeated keys.
                    if (!nameSeen) data.ProgramName = value;
                    nameSeen = true;
                } else if (LowerCase(key) == "afteruninstall") {
                    if (!afterSeen) data.AfterUninstall = value;
                    afterSeen = true;
                } else if (LowerCase(key) == "afteruninstallparamstring") {
                    if (!paramsSeen) data.AfterUninstallParams = value;
                    paramsSeen = true;
                }
                break;
            // "KEY=*" names the whole key, and any other right side is a value name. "KEY=" gives
            // an entry with an empty Value rather than a whole key.
            case TSection::Registry:
                if (eq == std::string::npos || key.empty()) {
                    report(texts::kDamagedRegistryLine);
                } else {
                    TRegistryEntry entry;
                    entry.Key = key;
                    entry.WholeKey = value == "*";
                    if (!entry.WholeKey) entry.Value = value;
                    data.Registry.push_back(entry);
                }
                break;
            // Only "key=*" is accepted: a whole entry key is the one thing this section names.
            case TSection::UninstallKey:
                if (eq == std::string::npos || key.empty() || value != "*") report(texts::kDamagedEntryLine);
                else data.UninstallKeys.push_back(key);
                break;
            case TSection::Texts: {
                // "N=text": a message line of the product's package. A line
                // that is not one is ignored: the texts have defaults.
                if (eq == std::string::npos || key.empty() || key.size() > 3 ||
                    key.find_first_not_of("0123456789") != std::string::npos)
                    break;
                // The key has at most three digits, so stoi cannot overflow and the number lies
                // between 0 and 999 ("007" gives 7). Unlike General, a repeated number overwrites
                // the earlier text.
                data.Texts[std::stoi(key)] = value;
                break;
            }
        }
    }
    // A file lacking any of these still yields everything it holds; only this flag sets it apart.
    data.Recognized = nameSeen && afterSeen && paramsSeen && entrySeen;
    return data;
}

}  // namespace ux
