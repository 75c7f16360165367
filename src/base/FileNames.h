#pragma once
// The one rule for names that come from a package or a storage file and
// become files on disk: the stub, the builder and the inspection commands
// all ask it, so that what the builder accepts is exactly what the stub
// installs. Names are UTF-8 (a classic package's after conversion from its
// code page), so a trail byte 0x5C of a double-byte character is never a
// separator; '/' and '\' both separate folders. A part may hold 255 UTF-16
// units, as Windows counts.
#include <cstddef>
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

// The length Windows measures a path or name in: UTF-16 units for UTF-8
// text (a character past U+FFFF takes two), bytes for anything else.
std::size_t WindowsLength(const std::string& text);

// The longest path (in UTF-16 units, without the terminator) that every
// Windows call takes without the "\\?\" form or the system's long-path
// setting.
inline constexpr std::size_t kMaxPlainPath = 259;

// The form of `path` to hand to the system's file calls: a long absolute
// path ("C:\..." or "\\server\share\...") gets the "\\?\" prefix, which
// lifts the 260-character limit on every Windows version. Such a path is
// passed on as it stands, so only a path already in its plain form gets it:
// one with '/', a "." or ".." part, a doubled separator or a part ending
// in a dot or a blank stays as it is (and meets the limit as before).
std::string LongPathForm(const std::string& path);

// What the system says of paths past kMaxPlainPath: whether it can be asked
// (Windows 10 1607 and later), its answer (the LongPathsEnabled setting),
// and whether it is Wine, which takes them without being asked.
struct TLongPathSupport {
    bool Queried = false;
    bool Enabled = false;
    bool Wine = false;
};
// True when a product whose longest path is `longest` UTF-16 units long can
// be used on such a system: its programs, links and the shell reach files
// past the limit only where the system takes long paths. The setup writes
// them either way (through LongPathForm); it asks first, so that it can
// say so before it writes anything.
bool SystemTakesPath(std::size_t longest, const TLongPathSupport& system);

}  // namespace ux
