/*
 * Builds the bytes of a Windows version resource (VS_VERSION_INFO) in little-endian order and
 * reads the file version back out of such a block. `BuildVersionBlock` writes the fixed file info
 * and nests the string table and the translation through `Node`, building each child first because
 * a node's length covers its children. `ParseVersionNumber` turns dotted text into the four 16-bit
 * parts the fixed info holds, and `ToUtf16` prepares the text values. `ReadFileVersionOf` finds
 * the fixed info by its signature rather than by walking the tree.
 */
#include "VersionBlock.h"

#include <cstdlib>

namespace ux::vqpack {

namespace {

// Low byte first.
void Append16(std::string& b, std::uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
}

// Low 16 bits first, so 0x00010002 becomes the bytes 02 00 01 00.
void Append32(std::string& b, std::uint32_t v) {
    Append16(b, static_cast<std::uint16_t>(v & 0xFFFF));
    Append16(b, static_cast<std::uint16_t>(v >> 16));
}

// Writes each UTF-16 unit and then a NUL unit; the key and text values of the format are
// NUL-terminated.
void AppendText(std::string& b, const std::u16string& s) {
    for (char16_t c : s) Append16(b, static_cast<std::uint16_t>(c));
    Append16(b, 0);
}

void Pad4(std::string& b) {
    while (b.size() % 4) b.push_back('\0');
}

// One node of the version tree: length, value length, type, key, padding,
// value, padding, children. `valueLength` counts bytes for binary values
// and UTF-16 units (with the NUL) for text values, as the format wants.
std::string Node(const std::u16string& key, const std::string& value, std::uint16_t valueLength, bool text,
                 const std::string& children) {
    std::string b;
    Append16(b, 0);  // length, patched below
    Append16(b, valueLength);
    Append16(b, text ? 1 : 0);
    AppendText(b, key);
    Pad4(b);
    b += value;
    if (!children.empty()) {
        Pad4(b);
        b += children;
    }
    std::size_t len = b.size();
    // The length covers the header, the key, the inner padding, the value and the children, but
    // not the trailing padding added next.
    b[0] = static_cast<char>(len & 0xFF);
    b[1] = static_cast<char>(len >> 8);
    Pad4(b);  // siblings start on 4-byte boundaries; the padding is not counted
    return b;
}

// Packs parts 0 and 1 into the high word and parts 2 and 3 into the low word: {1,2,3,4} gives Hi
// 0x00010002 and Lo 0x00030004.
std::uint32_t Hi(const std::uint16_t v[4]) { return (static_cast<std::uint32_t>(v[0]) << 16) | v[1]; }
std::uint32_t Lo(const std::uint16_t v[4]) { return (static_cast<std::uint32_t>(v[2]) << 16) | v[3]; }

}  // namespace

// One to four decimal parts, each up to 65535 and separated by single dots; missing parts are 0,
// so "1.2" gives {1,2,0,0}. "1.", ".1", "1..2", "1.2.3.4.5" and "70000" all fail, and `out` is
// changed only on success.
bool ParseVersionNumber(const std::string& text, std::uint16_t out[4]) {
    std::uint16_t parts[4] = {0, 0, 0, 0};
    std::size_t i = 0, n = 0;
    while (true) {
        // Also rejects a dot at the end, because the loop comes back here with `i` at the end of
        // the text.
        if (n == 4 || i >= text.size() || text[i] < '0' || text[i] > '9') return false;
        std::uint32_t v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            v = v * 10 + static_cast<std::uint32_t>(text[i] - '0');
            if (v > 0xFFFF) return false;
            ++i;
        }
        parts[n++] = static_cast<std::uint16_t>(v);
        if (i == text.size()) break;
        if (text[i] != '.') return false;
        ++i;
    }
    for (int k = 0; k < 4; ++k) out[k] = parts[k];
    return true;
}

// Decodes strict UTF-8. If any sequence is invalid, the whole text is converted instead byte by
// byte, each byte becoming one unit from 0 to 255.
std::u16string ToUtf16(const std::string& text) {
    std::u16string out;
    bool valid = true;
    for (std::size_t i = 0; i < text.size() && valid;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            valid = false;
            break;
        }
        // Rejects a lead byte whose continuation bytes would run past the end of the text.
        if (i + static_cast<std::size_t>(extra) >= text.size() && extra) {
            valid = false;
            break;
        }
        for (int k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!valid) break;
        // Rejects overlong forms such as C0 80, values above 0x10FFFF, and encoded surrogates.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
            valid = false;
            break;
        }
        // Splits a code point above the BMP into a surrogate pair: U+1F600 becomes D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    if (valid) return out;
    out.clear();
    for (unsigned char c : text) out.push_back(static_cast<char16_t>(c));
    return out;
}

std::string BuildVersionBlock(const TVersionInfo& info) {
    std::string fixed;
    Append32(fixed, 0xFEEF04BDu);  // signature
    Append32(fixed, 0x00010000u);  // structure version 1.0
    Append32(fixed, Hi(info.FileVersion));
    Append32(fixed, Lo(info.FileVersion));
    Append32(fixed, Hi(info.ProductVersion));
    Append32(fixed, Lo(info.ProductVersion));
    // With the flags value 0, the file is marked as none of the flag kinds that the mask covers.
    Append32(fixed, 0x3F);         // flags mask
    Append32(fixed, 0);            // flags
    Append32(fixed, 0x00040004u);  // VOS_NT_WINDOWS32
    Append32(fixed, 1);            // VFT_APP
    Append32(fixed, 0);            // subtype
    Append32(fixed, 0);            // date: none, builds are reproducible
    Append32(fixed, 0);

    std::string strings;
    for (const auto& [name, value] : info.Strings) {
        std::u16string v = ToUtf16(value);
        std::string bytes;
        AppendText(bytes, v);
        // A text value's length counts UTF-16 units including the NUL, so "1.0" gives 4.
        strings += Node(ToUtf16(name), bytes, static_cast<std::uint16_t>(v.size() + 1), true, "");
    }
    // The table's key pairs the same language and code page (0x0409 and 1200, which is 0x04B0)
    // that the Translation value carries.
    std::string table = Node(u"040904B0", "", 0, true, strings);
    std::string stringInfo = Node(u"StringFileInfo", "", 0, true, table);
    std::string translation;
    Append16(translation, 0x0409);
    Append16(translation, 1200);
    std::string var = Node(u"Translation", translation, 4, false, "");
    std::string varInfo = Node(u"VarFileInfo", "", 0, true, var);
    // The fixed info is 13 words, 52 bytes, and forms the binary value of the root node.
    return Node(u"VS_VERSION_INFO", fixed, static_cast<std::uint16_t>(fixed.size()), false, stringInfo + varInfo);
}

bool ReadFileVersionOf(const std::string& block, std::uint16_t out[4]) {
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(block[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(block[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(block[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(block[at + 3])) << 24;
    };
    // The fixed file info starts on a 4-byte boundary with its signature,
    // then the structure version, then the file version (high, low).
    for (std::size_t at = 0; at + 16 <= block.size(); at += 4) {
        // Takes the first signature found at a 4-byte offset; `at + 16` ensures the version words
        // at +8 and +12 lie inside the block.
        if (u32(at) != 0xFEEF04BDu) continue;
        std::uint32_t hi = u32(at + 8), lo = u32(at + 12);
        out[0] = static_cast<std::uint16_t>(hi >> 16);
        out[1] = static_cast<std::uint16_t>(hi & 0xFFFF);
        out[2] = static_cast<std::uint16_t>(lo >> 16);
        out[3] = static_cast<std::uint16_t>(lo & 0xFFFF);
        return true;
    }
    return false;
}

}  // namespace ux::vqpack
