#pragma once
// The component manifest (an INI text with one section per component) and
// the version rules that decide whether an installed file is enough.
//
// The grammar and the rules are plain portable functions; reading a file's
// version resource and the profile functions are Windows only.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/Exceptions.h"

namespace ux {

// ---- versions ----
// Four unsigned 16-bit parts: major.minor.release.build.
struct TFileVersion {
    std::uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
};
inline bool operator==(const TFileVersion& a, const TFileVersion& b) {
    return a.Major == b.Major && a.Minor == b.Minor && a.Release == b.Release && a.Build == b.Build;
}

// A malformed version in the manifest.
class EVersionError : public Exception {
    using Exception::Exception;
};

// A required version as the manifest writes it. Fewer than three dots give
// 0.0.0.0; otherwise each of the four parts must be a decimal number from 0
// to 65535 (blanks around it allowed), else EVersionError names the part
// and the whole text.
TFileVersion ParseRequiredVersion(const std::string& text);
// A file without version information reads as 0.0.0.0 and is always
// enough; otherwise the installed version must not be older than the
// required one.
bool InstalledVersionIsEnough(const TFileVersion& installed, const TFileVersion& required);

// ---- manifest values ----
// Decimal, or hexadecimal after "0x" or "$"; anything else is the default.
std::int32_t ManifestInt(const std::string& text, std::int32_t defaultValue);
// "path,version": split at the first comma; the version (trimmed, at most
// 4096 characters) is empty without a comma.
void SplitFileValue(const std::string& value, std::string& path, std::string& version);
// More File<n> entries than this in one section is refused.
inline constexpr std::int32_t kMaxManifestFiles = 4096;
// Longest value the profile reader hands back.
inline constexpr std::size_t kMaxManifestValue = 2047;

// Where the manifest's keys come from.
class TCompManifest {
public:
    virtual ~TCompManifest() = default;
    // Section and key without regard to case; the default when missing.
    virtual std::string ReadString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const = 0;
};

// A manifest held as INI text, read the way the profile functions read a
// file: "[section]" headers, "key=value" lines (blanks around names and
// values dropped, one pair of enclosing quotes removed), the first section
// and the first key of a name win, lines that are neither are ignored,
// values are cut to 2047 characters.
class TManifestText : public TCompManifest {
public:
    explicit TManifestText(const std::string& text);
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const override;
    std::vector<std::string> SectionNames() const;

private:
    struct Section {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Keys;
    };
    std::vector<Section> sections_;
};

#ifdef _WIN32
// A manifest file read through the system's profile functions.
class TManifestIniFile : public TCompManifest {
public:
    explicit TManifestIniFile(std::string path) : path_(std::move(path)) {}
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const override;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
#endif

// How the up-to-date test looks at the machine (the system by default;
// unit tests of the rules hand in their own).
struct TInstalledFileProbe {
    std::function<bool(const std::string&)> Exists;
    std::function<TFileVersion(const std::string&)> Version;
};
#ifdef _WIN32
// The machine's files and version resources.
const TInstalledFileProbe& SystemFileProbe();
// The version resource of a file; 0.0.0.0 when it has none.
TFileVersion ReadFileVersion(const std::string& path);
#endif

}  // namespace ux
