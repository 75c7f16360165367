/*
 * Converts package texts from UTF-8, or from UTF-16 or UTF-8 with a byte-order mark, into a
 * package's code page, and converts them back to UTF-8 for display. Each platform supplies
 * KnownCodePage, FromUtf8 and ToUtf8: iconv with a "CPn" name outside Windows, and
 * MultiByteToWideChar/WideCharToMultiByte on Windows. ToCodePage and ValueToCodePage decide
 * whether a text needs conversion and check UTF-8 with Utf8ErrorAt. They raise ECodePageError with
 * a 1-based line, counted from the newlines before the offending byte. FromCodePage and
 * CodePageToUtf8 go the other way: the first keeps bytes it cannot convert, the second fails on
 * them.
 */
#include "CodePage.h"
#include "PackageNames.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/FileNames.h"

namespace ux::vqpack {

namespace {

#ifndef _WIN32
// Code page 1252 becomes "CP1252"; whether the C library accepts a name is tested only by opening
// a converter, as KnownCodePage does.
std::string IconvName(int codePage) { return "CP" + std::to_string(codePage); }

// One open conversion, closed on every way out.
class TConverter {
public:
    // iconv_open returns (iconv_t)-1 on failure; Valid tests for that value, and the destructor
    // closes only a descriptor that opened.
    TConverter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~TConverter() {
        if (Valid()) iconv_close(cd_);
    }
    // Copying is deleted so the descriptor is closed exactly once.
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;
    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts all of `in`; on a failure returns false with the offset of
    // the input byte that could not be converted.
    bool Run(const std::string& in, std::string& out, std::size_t& failedAt) {
        out.clear();
        // Clears any shift state left by an earlier Run on the same converter.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh state for every text
        // Four output bytes per input byte plus 16; if that still fills, iconv reports E2BIG, the
        // loop keeps what was written and continues from src into an emptied buffer.
        std::vector<char> buf(in.size() * 4 + 16);
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        while (left > 0) {
            char* dst = buf.data();
            std::size_t room = buf.size();
            std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf.data(), static_cast<std::size_t>(dst - buf.data()));
            // Any other error stops the conversion; src then points at the first byte iconv did
            // not consume, which becomes failedAt, and out keeps the text converted before it.
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                failedAt = static_cast<std::size_t>(src - in.data());
                return false;
            }
        }
        char* dst = buf.data();
        std::size_t room = buf.size();
        // A call with no input flushes any closing shift sequence into out.
        iconv(cd_, nullptr, nullptr, &dst, &room);
        out.append(buf.data(), static_cast<std::size_t>(dst - buf.data()));
        return true;
    }

private:
    iconv_t cd_;
};

bool KnownCodePage(int codePage) { return TConverter(IconvName(codePage), "UTF-8").Valid(); }

bool FromUtf8(const std::string& in, int codePage, std::string& out, std::size_t& failedAt) {
    TConverter conv(IconvName(codePage), "UTF-8");
    if (!conv.Valid()) {
        // A converter that cannot be opened reports failure at offset 0.
        failedAt = 0;
        return false;
    }
    return conv.Run(in, out, failedAt);
}

bool ToUtf8(const std::string& in, int codePage, std::string& out, std::size_t& failedAt) {
    TConverter conv("UTF-8", IconvName(codePage));
    if (!conv.Valid()) {
        failedAt = 0;
        return false;
    }
    return conv.Run(in, out, failedAt);
}
#else
// The system's own converter, with no best-fit guesses: a character the
// code page lacks is an error, never a look-alike.
bool KnownCodePage(int codePage) { return IsValidCodePage(static_cast<UINT>(codePage)) != 0; }

// Sizes the output with a first call that has no buffer, then converts; empty input returns at
// once with ok true, before any call.
std::wstring Wide(const std::string& in, UINT codePage, DWORD flags, bool& ok) {
    ok = true;
    if (in.empty()) return std::wstring();
    int n = MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0) {
        ok = false;
        return std::wstring();
    }
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), &w[0], n);
    return w;
}

bool Narrow(const std::wstring& w, UINT codePage, std::string& out) {
    out.clear();
    if (w.empty()) return true;
    BOOL usedDefault = FALSE;
    // For a non-UTF-8 target, WC_NO_BEST_FIT_CHARS and usedDefault make a missing character a
    // failure instead of a substitute; for CP_UTF8 both must be 0 and null.
    const bool utf8 = codePage == CP_UTF8;
    int n = WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()),
                                nullptr, 0, nullptr, utf8 ? nullptr : &usedDefault);
    if (n <= 0 || usedDefault) return false;
    out.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), &out[0], n,
                        nullptr, utf8 ? nullptr : &usedDefault);
    return true;
}

bool FromUtf8(const std::string& in, int codePage, std::string& out, std::size_t& failedAt) {
    bool ok = false;
    // The whole text is tried first; only on failure is it redone piece by piece.
    std::wstring w = Wide(in, CP_UTF8, MB_ERR_INVALID_CHARS, ok);
    if (ok && Narrow(w, static_cast<UINT>(codePage), out)) return true;
    // Character by character, to name the one that failed.
    out.clear();
    for (std::size_t i = 0; i < in.size();) {
        std::size_t n = 1;
        while (i + n < in.size() && (static_cast<unsigned char>(in[i + n]) & 0xC0) == 0x80) ++n;
        std::string piece;
        std::wstring one = Wide(in.substr(i, n), CP_UTF8, MB_ERR_INVALID_CHARS, ok);
        if (!ok || !Narrow(one, static_cast<UINT>(codePage), piece)) {
            // failedAt is the byte offset where the failing character starts; Utf8ToCodePage names
            // that code point and counts its line.
            failedAt = i;
            return false;
        }
        out += piece;
        i += n;
    }
    return true;
}

bool ToUtf8(const std::string& in, int codePage, std::string& out, std::size_t& failedAt) {
    bool ok = false;
    std::wstring w = Wide(in, static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS, ok);
    // This direction finds no offset: a failure always reports 0.
    failedAt = 0;
    return ok && Narrow(w, CP_UTF8, out);
}
#endif

// UTF-16 (after its byte-order mark) as UTF-8; false when it is broken.
bool Utf16ToUtf8(const std::string& in, bool bigEndian, std::string& out) {
    out.clear();
    // An odd byte count cannot hold whole 16-bit units.
    if (in.size() % 2) return false;
    auto unit = [&](std::size_t i) {
        unsigned a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
        // Joins the two bytes in the order the mark named: FE FF means big-endian (a<<8|b), FF FE
        // little-endian.
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    for (std::size_t i = 0; i < in.size(); i += 2) {
        unsigned cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate needs a full next unit; i + 3 is that unit's last byte.
            if (i + 3 >= in.size()) return false;
            unsigned low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        AppendUtf8(out, static_cast<char32_t>(cp));
    }
    return true;
}

// The code point that starts at `at` in UTF-8 text (U+FFFD when broken).
unsigned CodePointAt(const std::string& s, std::size_t at, std::size_t& length) {
    unsigned char c = static_cast<unsigned char>(s[at]);
    // n is the count of continuation bytes the lead byte announces; a stray continuation byte
    // (80..BF) gives -1.
    int n = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    length = 1;
    // The last announced byte, at + n, must lie inside s; if it does not, or the lead byte is
    // stray, the result is U+FFFD with length 1.
    if (n < 0 || at + static_cast<std::size_t>(n) >= s.size() + (n == 0 ? 1 : 0)) return n == 0 ? c : 0xFFFD;
    // 0x3F >> n keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    unsigned cp = n == 0 ? c : c & (0x3F >> n);
    for (int i = 1; i <= n; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]) & 0x3F);
    length = static_cast<std::size_t>(n) + 1;
    return cp;
}

}  // namespace

bool IsKnownCodePage(int codePage) {
    if (codePage == kUtf8CodePage) return true;
    // Numbers outside 1..65535 are rejected before the platform is asked.
    if (codePage <= 0 || codePage > 65535) return false;
    return KnownCodePage(codePage);
}

namespace {
// Offset of the first byte that is not part of well-formed UTF-8, or npos.
std::size_t Utf8ErrorAt(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Matches the lead byte's exact bit pattern, so F8..FF and stray continuation bytes give
        // -1.
        int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // For a multi-byte character all n trail bytes must fit, i.e. i + n < size; an ASCII byte
        // always passes this test.
        if (n < 0 || i + static_cast<std::size_t>(n) >= s.size() + (n == 0 ? 1 : 0)) return i;
        unsigned cp = n == 0 ? c : c & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
        static const unsigned kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return i;
        i += static_cast<std::size_t>(n) + 1;
    }
    return std::string::npos;
}
}  // namespace

bool IsValidUtf8(const std::string& s) { return Utf8ErrorAt(s) == std::string::npos; }

std::size_t Utf16Length(const std::string& utf8) { return WindowsLength(utf8); }

namespace {
// A package of ours in UTF-8 takes UTF-8 only: the stub would show any
// other byte as something else than the author saw.
void RequireUtf8(const std::string& utf8) {
    const std::size_t bad = Utf8ErrorAt(utf8);
    if (bad == std::string::npos) return;
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", static_cast<unsigned char>(utf8[bad]));
    // The line is one plus the newlines before the bad byte.
    int line = 1 + static_cast<int>(std::count(utf8.begin(), utf8.begin() + static_cast<long>(bad), '\n'));
    throw ECodePageError(line, std::string("the text is not UTF-8 (the byte ") + b +
                                   " is no part of a UTF-8 character); save it as UTF-8, or give the code page "
                                   "it is written in with [Package] CodePage=");
}
}  // namespace

namespace {
bool HasBom(const std::string& t, const char* bom, std::size_t n) {
    return t.size() >= n && t.compare(0, n, bom, n) == 0;
}

bool IsNonAsciiUtf8(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return IsValidUtf8(text);
    return false;
}
}  // namespace

bool NeedsConversion(const std::string& text) {
    // The marks are EF BB BF (UTF-8), FF FE (UTF-16 little-endian) and FE FF (UTF-16 big-endian).
    return HasBom(text, "\xEF\xBB\xBF", 3) || HasBom(text, "\xFF\xFE", 2) || HasBom(text, "\xFE\xFF", 2) ||
           IsNonAsciiUtf8(text);
}

namespace {
// Valid UTF-8 text into the code page; raises ECodePageError naming the
// first character the code page lacks, and its line.
std::string Utf8ToCodePage(const std::string& utf8, int codePage) {
    if (codePage == kUtf8CodePage) return utf8;
    if (!IsKnownCodePage(codePage))
        throw ECodePageError(0, "code page " + std::to_string(codePage) + " is not known here");
    std::string out;
    std::size_t at = 0;
    if (!FromUtf8(utf8, codePage, out, at)) {
        std::size_t length = 1;
        unsigned cp = CodePointAt(utf8, at, length);
        char u[16];
        std::snprintf(u, sizeof u, "U+%04X", cp);
        int line = 1 + static_cast<int>(std::count(utf8.begin(), utf8.begin() + static_cast<long>(at), '\n'));
        throw ECodePageError(line, std::string("the character ") + u + " \"" + utf8.substr(at, length) +
                                       "\" cannot be written in code page " + std::to_string(codePage));
    }
    return out;
}
}  // namespace

std::string ToCodePage(const std::string& text, int codePage) {
    // In 65001 a text that would pass through unchanged must still be valid UTF-8; without this,
    // broken bytes would reach the package as they are.
    if (codePage == kUtf8CodePage && !NeedsConversion(text)) RequireUtf8(text);
    // ASCII, or bytes that are not UTF-8 in a classic code page, are taken as already in that code
    // page.
    if (!NeedsConversion(text)) return text;
    std::string utf8;
    if (HasBom(text, "\xFF\xFE", 2) || HasBom(text, "\xFE\xFF", 2)) {
        // UTF-16 goes to UTF-8 first, so that an error can name its line.
        if (!Utf16ToUtf8(text.substr(2), HasBom(text, "\xFE\xFF", 2), utf8))
            throw ECodePageError(1 + static_cast<int>(std::count(utf8.begin(), utf8.end(), '\n')),
                                 "the text is not valid UTF-16");
    } else {
        // Without a mark, NeedsConversion was true only for valid UTF-8, so the check below can
        // fail only after a UTF-8 mark, as its message says.
        utf8 = HasBom(text, "\xEF\xBB\xBF", 3) ? text.substr(3) : text;
        const std::size_t bad = Utf8ErrorAt(utf8);
        if (bad != std::string::npos) {
            int line = 1 + static_cast<int>(std::count(utf8.begin(), utf8.begin() + static_cast<long>(bad), '\n'));
            throw ECodePageError(line, "the text starts with a UTF-8 byte-order mark but is not valid UTF-8");
        }
    }
    return Utf8ToCodePage(utf8, codePage);
}

std::string ValueToCodePage(const std::string& text, int codePage) {
    if (codePage == kUtf8CodePage) RequireUtf8(text);
    // No byte-order mark is looked for: ASCII and text that is not valid UTF-8 go through as they
    // are.
    return IsNonAsciiUtf8(text) ? Utf8ToCodePage(text, codePage) : text;
}

namespace {
bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
}  // namespace

bool CodePageToUtf8(const std::string& text, int codePage, std::string& out) {
    // ASCII, or any text in 65001, is copied to out even when it then fails the UTF-8 check.
    if (IsAscii(text) || codePage == kUtf8CodePage) {
        out = text;
        return IsValidUtf8(text);
    }
    std::size_t at = 0;
    return IsKnownCodePage(codePage) && ToUtf8(text, codePage, out, at);
}

std::string FromCodePage(const std::string& text, int codePage) {
    // Text in a code page not known here is also returned unchanged.
    if (IsAscii(text) || codePage == kUtf8CodePage) return text;
    if (!IsKnownCodePage(codePage)) return text;
    // Byte by byte past anything undefined, so that one odd byte does not
    // hide the rest of the text.
    std::string out, piece;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t at = 0;
        // With iconv, a failure leaves the converted prefix in piece: "ab", an undefined byte,
        // "cd" fails at 2, adds "ab" and the raw byte, resumes at 3, and "cd" ends the loop.
        if (ToUtf8(text.substr(from), codePage, piece, at)) {
            out += piece;
            break;
        }
        out += piece;
        out += text[from + at];
        from += at + 1;
    }
    return out;
}

}  // namespace ux::vqpack
