#include "base/FileNames.h"

#include <algorithm>
#include <cstring>

namespace ux {

namespace {

constexpr std::size_t kMaxPart = 255;  // the longest name a Windows folder entry holds

std::string AsciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The superscript digits 1, 2, 3 count as digits in device names: as ANSI
// bytes (what the stub passes to Windows) and, to be safe, as UTF-8 (what a
// project file written on another system may hold).
bool IsDeviceDigit(const std::string& rest) {
    if (rest.size() == 1) {
        unsigned char c = static_cast<unsigned char>(rest[0]);
        return (c >= '0' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
    }
    return rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3";
}

}  // namespace

bool IsDeviceName(const std::string& part) {
    std::string base = AsciiUpper(part.substr(0, part.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* d : kDevices)
        if (base == d) return true;
    return base.size() > 3 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           IsDeviceDigit(base.substr(3));
}

std::size_t WindowsLength(const std::string& part) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < part.size();) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > part.size()) return part.size();
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(part[i + k]) & 0xC0) != 0x80) return part.size();
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

std::string CheckNamePart(const std::string& part) {
    if (part.empty()) return "has an empty part";
    if (part == "..") return "has a \"..\" part and would leave its folder";
    if (part == ".") return "has a \".\" part";
    if (WindowsLength(part) > kMaxPart) return "has a part longer than 255 characters";
    // Windows drops trailing dots and blanks: "x. " would be written as "x",
    // and "..." or ".. " would climb like "..".
    if (part.back() == '.' || part.back() == ' ') return "has a part that ends with a dot or a blank";
    for (unsigned char c : part) {
        if (c == 0) return "holds a NUL character";
        if (c < 0x20 || std::strchr("<>\"|?*:/\\", c) != nullptr)
            return "holds a character that Windows file names cannot hold";
    }
    if (IsDeviceName(part)) return "is a device name on Windows";
    return "";
}

std::string CheckStoredName(const std::string& name) {
    if (name.empty()) return "is empty";
    // Checked first: everything after a NUL would be cut off by the calls
    // that open the file, so the name would not be the one checked.
    if (name.find('\0') != std::string::npos) return "holds a NUL character";
    if (name[0] == '\\' || name[0] == '/') return "is absolute; names are relative to their folder";
    if (name.find(':') != std::string::npos) return "holds a drive or a colon";
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        std::string why = CheckNamePart(name.substr(start, end - start));
        if (!why.empty()) return why;
        start = end + 1;
    }
    return "";
}

std::string BackslashName(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// Below this many bytes no path needs the prefix (a UTF-16 unit takes at
// least one byte); 248 is the limit the system sets on folders.
static constexpr std::size_t kPrefixFrom = 248;

std::string LongPathForm(const std::string& path) {
    if (path.size() < kPrefixFrom || path.find('/') != std::string::npos) return path;
    std::size_t from;
    const char* prefix;
    if (path.size() > 3 && path[1] == ':' && path[2] == '\\' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        from = 3;
        prefix = "\\\\?\\";
    } else if (path.compare(0, 2, "\\\\") == 0 && path.size() > 2 && path[2] != '?' && path[2] != '.') {
        from = 2;  // the server and share are parts like any other below
        prefix = "\\\\?\\UNC\\";
    } else {
        return path;
    }
    // The parts are looked at in place: a copy of each would cost every
    // file call an allocation per folder.
    for (std::size_t start = from; start <= path.size();) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        const std::size_t length = end - start;
        // An empty last part is a trailing separator, which both forms take.
        if (length == 0) {
            if (end != path.size()) return path;
        } else {
            // ".", ".." and any part that ends with a dot or a blank.
            const char back = path[end - 1];
            if (back == '.' || back == ' ') return path;
        }
        start = end + 1;
    }
    return prefix + path.substr(from == 2 ? 2 : 0);
}

bool SystemTakesPath(std::size_t longest, const TLongPathSupport& system) {
    return longest <= kMaxPlainPath || system.Wine || (system.Queried && system.Enabled);
}

}  // namespace ux
