/*
 * Adds a product's entry values in the system's list of installed programs as registry lines of an
 * INF text. `UninstallEntryKey` gives the key path every line is written under, and
 * `CheckEntryProductName` is meant to be run on the product name before `AddUninstallEntryLines`
 * puts the name into that path. The lines are placed under the text's first `[HKEY_LOCAL_MACHINE]`
 * header, or under a new one appended at the end.
 */
#include "UninstallEntry.h"

#include <cctype>

namespace ux::vqpack {

namespace {

// Returns the text between the first and last non-whitespace characters, or "" when the text is
// all whitespace or empty.
std::string Trimmed(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Matches a whole line, with its line end and surrounding blanks trimmed, against "[name]"
// ignoring ASCII case, so "  [hkey_local_machine]\r\n" matches "HKEY_LOCAL_MACHINE".
bool IsHeader(const std::string& line, const char* name) {
    std::string t = Trimmed(line);
    std::string want = std::string("[") + name + "]";
    if (t.size() != want.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(t[i])) != std::tolower(static_cast<unsigned char>(want[i])))
            return false;
    return true;
}

}  // namespace

std::string UninstallEntryKey(const std::string& product) {
    return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
}

// An empty result means the name is accepted; the colon is checked first, so a name with both a
// colon and an equals sign reports only the colon.
std::string CheckEntryProductName(const std::string& product) {
    if (product.find(':') != std::string::npos) return "holds a colon";
    if (product.find('=') != std::string::npos) return "holds an equals sign";
    if (product.find('\\') != std::string::npos) return "holds a backslash";
    return "";
}

std::string AddUninstallEntryLines(const std::string& infText, const std::string& product,
                                   const std::vector<TEntryValue>& values) {
    // A text that has any CRLF, or no line end at all (including an empty text), gets CRLF; only a
    // text with LF ends and no CRLF gets LF.
    const bool crlf = infText.find("\r\n") != std::string::npos || infText.find('\n') == std::string::npos;
    const std::string eol = crlf ? "\r\n" : "\n";
    std::string lines;
    for (const TEntryValue& v : values) lines += UninstallEntryKey(product) + ":" + v.Name + "=" + v.Data + eol;

    // The profile functions read the first section of a name: the lines
    // join that one rather than a second section of the same name.
    std::size_t pos = 0;
    while (pos < infText.size()) {
        std::size_t end = infText.find('\n', pos);
        std::size_t next = end == std::string::npos ? infText.size() : end + 1;
        if (IsHeader(infText.substr(pos, next - pos), "HKEY_LOCAL_MACHINE")) {
            std::string head = infText.substr(0, next);
            // Without the added end, the first value line would be joined to the header line.
            if (end == std::string::npos) head += eol;  // the header was the last line, without an end
            return head + lines + infText.substr(next);
        }
        pos = next;
    }
    std::string text = infText;
    // An empty text gets no leading line end, so the result starts with the header.
    if (!text.empty() && text.back() != '\n') text += eol;
    return text + "[HKEY_LOCAL_MACHINE]" + eol + lines;
}

}  // namespace ux::vqpack
