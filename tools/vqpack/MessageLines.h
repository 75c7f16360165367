#pragma once
// The package's message lines: their numbers, names in the project file and
// English defaults. The stub reads them by number.
#include <string>

#include "storage/PackageTexts.h"

namespace ux::vqpack {

// The lines every package has (0..21), then the lines added after them
// (22..kAllMessageLines-1, listed in storage/PackageTexts.h). An added line
// that is empty means its default text, which the stub holds; the builder
// writes added lines only up to the last one that is not empty, so a
// package that uses none of them is what it always was.
inline constexpr int kMessageLineCount = 22;
inline constexpr int kAllMessageLines = tlTextLineEnd;

struct TMessageLine {
    const char* Name;
    const char* Default;  // may hold <ProductName> and <SetupName>
    const char* Use;      // one line for listings and docs
};

// Line `n` (0..21).
const TMessageLine& MessageLine(int n);
// Number of the line with this name (any case), or of "LineN", among the
// first 22 and the added lines (storage/PackageTexts.h); -1 if none.
int FindMessageLine(const std::string& name);
// The name of line n, "" for a number no line has.
std::string MessageLineName(int n);

// Lines whose placeholders the stub replaces itself (welcome caption and
// text); the builder replaces them in all other lines.
bool StubExpandsPlaceholders(int n);

// The numbered-subfolder format must hold exactly one "%d" and no other
// conversion ("%%" is a plain percent sign); false with a reason otherwise.
bool CheckSubfolderFormat(const std::string& text, std::string& why);

}  // namespace ux::vqpack
