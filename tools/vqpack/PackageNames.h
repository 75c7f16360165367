#pragma once
// Stored names as Windows will hold them. The shared rule (base/FileNames.h)
// says what one name may be; a package adds that no two of its names in one
// folder may be one file to Windows, whose file names do not tell letter
// case apart ("Readme.txt" and "README.TXT", "Ωμέγα" and "ΩΜΈΓΑ"). Names
// are compared in UTF-8, whatever code page the package is written in, so
// that a trail byte of a double-byte code page is never taken for a
// separator or a letter.
#include <string>

namespace ux::vqpack {

// UTF-8 text with every letter mapped to the one form its capital and small
// letters share: the simple case folding of the Unicode Character Database
// (one character to one), then the simple capital of that, so that letters
// Windows takes as one (i, I and the dotless ı; s, S and the long ſ; σ, ς
// and Σ) meet. Covers the Latin, Greek, Cyrillic, Armenian, Georgian and
// Glagolitic letters, the letterlike symbols, Roman numerals, circled and
// fullwidth letters. Bytes that are no UTF-8 are kept.
std::string FoldCase(const std::string& utf8);

// Appends one character, as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// The key under which two stored names are one file on Windows: folded,
// with '/' read as '\'.
std::string NameKey(const std::string& utf8);

}  // namespace ux::vqpack
