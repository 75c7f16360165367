#pragma once
// The package's texts in its ANSI code page. Authors write UTF-8 (what
// every editor saves); the stub shows single-byte or double-byte text in
// the system's ANSI code page and never guesses an encoding. So vqpack
// converts: text that is valid UTF-8 and holds non-ASCII characters, or
// that starts with a UTF-8 or UTF-16 byte-order mark, is converted into
// the package's code page; any other text is taken as bytes already in
// that code page, unchanged, so projects written in their customers' code
// page keep building byte for byte. The converter is the C library's iconv.
#include <string>

#include "base/Exceptions.h"

namespace ux::vqpack {

// The code page every package had before packages recorded one.
inline constexpr int kDefaultCodePage = 1252;

// True when iconv knows the Windows code page (1250..1258, 874, 932, 936,
// 949, 950, ...).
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
// dropped. Raises ECodePageError naming the character and its line.
std::string ToCodePage(const std::string& text, int codePage);
// One value (a text line, a stored name) in the code page: converted when it
// is UTF-8 with non-ASCII characters, else taken as bytes already in the
// code page. Its first bytes are never read as a byte-order mark, which
// only a whole file may start with.
std::string ValueToCodePage(const std::string& text, int codePage);
// The text of a package, written in `codePage`, as UTF-8 for a terminal:
// what the stub shows on a system with that code page. Bytes the code page
// does not define are kept (and escaped by the printer).
std::string FromCodePage(const std::string& text, int codePage);

}  // namespace ux::vqpack
