#pragma once
// The package's message lines: their numbers, names in the project file and
// English defaults. The stub reads them by number.
#include <string>

namespace ux::vqpack {

// The lines every package has (0..21), then the lines added after them
// (22..kAllMessageLines-1). An added line that is empty means its default
// text, which the stub holds; the builder writes added lines only up to
// the last one that is not empty, so a package that uses none of them is
// what it always was.
inline constexpr int kMessageLineCount = 22;
inline constexpr int kAllMessageLines = 30;
inline constexpr int kCancelQuestionLine = 22;
inline constexpr int kAppendFolderNameLine = 23;

struct TMessageLine {
    const char* Name;
    const char* Default;  // may hold <ProductName> and <SetupName>
    const char* Use;      // one line for listings and docs
};

// Line `n` (0..kAllMessageLines-1).
const TMessageLine& MessageLine(int n);
// Number of the line with this name (any case), or of "LineN"; -1 if none.
int FindMessageLine(const std::string& name);

// Lines whose placeholders the stub replaces itself (welcome caption and
// text); the builder replaces them in all other lines.
bool StubExpandsPlaceholders(int n);

// The numbered-subfolder format must hold exactly one "%d" and no other
// conversion ("%%" is a plain percent sign); false with a reason otherwise.
bool CheckSubfolderFormat(const std::string& text, std::string& why);

}  // namespace ux::vqpack
