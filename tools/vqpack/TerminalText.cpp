/*
 * Escapes text for a terminal in one pass: a printable ASCII byte is copied, a byte that starts a
 * well-formed UTF-8 sequence copies the whole sequence, and every other byte becomes a \xNN
 * escape.
 */
#include "TerminalText.h"

namespace ux::vqpack {

namespace {

void Hex(std::string& out, unsigned char c) {
    static const char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
}

// Length of the well-formed UTF-8 sequence at text[i] (2 to 4), or 0.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Lead bytes 0xC2..0xDF start two bytes, 0xE0..0xEF three, 0xF0..0xF4 four; 0x80..0xC1 and
    // 0xF5 and above give 0.
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    const unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
        return 0;                           // overlong forms, surrogates, beyond U+10FFFF
    if (c == 0xC2 && c1 <= 0x9F) return 0;  // C1 controls (U+0080..U+009F)
    return n;
}

}  // namespace

std::string EscapeControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (std::size_t n = c >= 0x80 ? Utf8Length(text, i) : 0) {
            out.append(text, i, n);
            i += n;
        } else {
            Hex(out, c);
            ++i;
        }
    }
    return out;
}

}  // namespace ux::vqpack
