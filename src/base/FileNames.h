#pragma once
// The one rule for names that come from a package or a storage file and
// become files on disk: the stub, the builder and the inspection commands
// all ask it, so that what the builder accepts is exactly what the stub
// installs. Names are UTF-8 (a classic package's after conversion from its
// code page), so a trail byte 0x5C of a double-byte character is never a
// separator; '/' and '\' both separate folders. A part may hold 255 UTF-16
// units, as Windows counts.
#include <string>

namespace ux {

// Why `name` (parts separated by '\' or '/') cannot be written under its
// folder, or an empty text when it can. Refused: empty names, a NUL byte,
// absolute names, a colon (drives, alternate streams), empty, "." or ".."
// parts, parts longer than 255 characters, parts ending in a dot or a blank
// (Windows drops those, so "x. " would be written as "x"), characters that
// Windows file names cannot hold, and device names ("CON", "nul.txt",
// "COM1", "LPT³"...).
std::string CheckStoredName(const std::string& name);

// The same for one part, without separators (a storage entry's name).
std::string CheckNamePart(const std::string& part);

// True when Windows opens a device for this part: the text before the first
// dot, trailing blanks cut, is CON, PRN, AUX, NUL, CONIN$, CONOUT$, CLOCK$, or
// COM/LPT followed by a digit or a superscript 1, 2 or 3.
bool IsDeviceName(const std::string& part);

// The name with every '/' made a '\': how the stub and the builder store
// and write it.
std::string BackslashName(std::string name);

}  // namespace ux
