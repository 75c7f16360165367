#pragma once
// The package's texts in its code page. A package of ours holds UTF-8
// (code page 65001, kUtf8CodePage): the project's texts go in as they are
// written, and a licence or setup INF file saved as UTF-16 or with a
// byte-order mark goes in as UTF-8 without one. A package for the classic
// format (CodePage=N) holds single-byte or double-byte text in that ANSI
// code page, which the stub shows without guessing an encoding, so there
// vqpack converts: text that is valid UTF-8 and holds non-ASCII
// characters, or that starts with a UTF-8 or UTF-16 byte-order mark, is
// converted; any other text is taken as bytes already in that code page,
// unchanged, so projects written in their customers' code page keep
// building byte for byte. The converter is the C library's iconv (the
// system's in vqpack.exe).
#include <string>

#include "base/Exceptions.h"
#include "storage/PackageTexts.h"

namespace ux::vqpack {

// The code page of a package that does not say (one without line 30, or
// one of the classic format): what its writers meant on the machines they
// built for, and what `list` shows it in.
inline constexpr int kClassicCodePage = 1252;

// True for 65001 (UTF-8) and the Windows code pages iconv knows
// (1250..1258, 874, 932, 936, 949, 950, ...).
bool IsKnownCodePage(int codePage);

// A character the code page cannot hold.
class ECodePageError : public Exception {
public:
    ECodePageError(int line, const std::string& what) : Exception(what), line_(line) {}
    // 1-based line of the character within the converted text.
    int Line() const { return line_; }

private:
    int line_;
};

bool IsValidUtf8(const std::string& text);
// Would ToCodePage convert this text (UTF-8 with non-ASCII, or a BOM)?
bool NeedsConversion(const std::string& text);

// The text in the code page, converted as above; the byte-order mark is
// dropped. In 65001 the text must be UTF-8 (or UTF-16 with its mark).
// Raises ECodePageError naming the character (or the broken byte) and its
// line.
std::string ToCodePage(const std::string& text, int codePage);
// One value (a text line, a stored name) in the code page: converted when it
// is UTF-8 with non-ASCII characters, else taken as bytes already in the
// code page (in 65001 it must be UTF-8). Its first bytes are never read as
// a byte-order mark, which only a whole file may start with.
std::string ValueToCodePage(const std::string& text, int codePage);
// The text of a package, written in `codePage`, as UTF-8 for a terminal:
// what the stub shows on a system with that code page. Bytes the code page
// does not define are kept (and escaped by the printer).
std::string FromCodePage(const std::string& text, int codePage);
// The same, strictly: false when the text holds bytes that are no text of
// the code page (broken UTF-8 in 65001, a lead byte without its trail byte
// in 932, ...).
bool CodePageToUtf8(const std::string& text, int codePage, std::string& out);
// The number of UTF-16 units of valid UTF-8 text: its length for Windows.
std::size_t Utf16Length(const std::string& utf8);

}  // namespace ux::vqpack
