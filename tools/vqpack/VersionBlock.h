#pragma once
// The version block of a setup executable (RT_VERSION): fixed file info and
// one string table in US English, Unicode code page.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ux::vqpack {

struct TVersionInfo {
    std::uint16_t FileVersion[4] = {0, 0, 0, 0};
    std::uint16_t ProductVersion[4] = {0, 0, 0, 0};
    // Name and value pairs of the string table ("CompanyName", ...), in the
    // order they are written. Values are UTF-8 (or single-byte text, taken
    // as Latin-1 when it is not valid UTF-8).
    std::vector<std::pair<std::string, std::string>> Strings;
};

// Parses "1", "1.2", "1.2.3" or "1.2.3.4" (each part 0..65535) into four
// parts; false when the text is not such a version.
bool ParseVersionNumber(const std::string& text, std::uint16_t out[4]);

// The binary VS_VERSIONINFO block.
std::string BuildVersionBlock(const TVersionInfo& info);

// The file version (four parts) of a VS_VERSIONINFO block, from its fixed
// file info; false when the block holds none.
bool ReadFileVersionOf(const std::string& block, std::uint16_t out[4]);

// Text converted to UTF-16 code units: UTF-8 when valid, else Latin-1.
std::u16string ToUtf16(const std::string& text);

}  // namespace ux::vqpack
