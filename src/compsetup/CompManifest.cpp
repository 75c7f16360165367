/*
 * Parses the component manifest's version and value texts and reads its keys, either from an INI
 * text held in memory or, on Windows, from a file through the profile functions. Required versions
 * become four 16-bit parts and are compared with an installed file's version, most significant
 * part first. TManifestText splits the text into sections and key/value pairs once, when it is
 * built, and ReadString then searches them without regard to case. Both manifest readers cut
 * values to kMaxManifestValue. On Windows, ReadFileVersion and SystemFileProbe give the machine's
 * view of a file for the up-to-date test.
 */
#include "compsetup/CompManifest.h"

#include "install/tsUtils.h"
#include "install/utsINFFiles.h"
#include "install/vqUtils.h"

#ifdef _WIN32
#include <windows.h>

#include "base/SystemLibrary.h"
#include "base/WideText.h"
#endif

namespace ux {

// ---- versions ----

namespace {

// Takes at most five decimal digits after trimming, so v (at most 99999) cannot overflow before
// the 0xFFFF check. " 12" gives 12; "65536" and "1a" raise EVersionError.
std::uint16_t VersionPart(const std::string& part, const std::string& whole) {
    std::string p = Trim(part);
    bool ok = !p.empty() && p.size() <= 5;
    std::uint32_t v = 0;
    for (char c : p) {
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (!ok || v > 0xFFFF)
        Raise<EVersionError>("'" + p + "' is not a valid version number part in version '" + whole + "'");
    return static_cast<std::uint16_t>(v);
}

}  // namespace

TFileVersion ParseRequiredVersion(const std::string& text) {
    std::size_t d1 = text.find('.');
    std::size_t d2 = d1 == std::string::npos ? d1 : text.find('.', d1 + 1);
    std::size_t d3 = d2 == std::string::npos ? d2 : text.find('.', d2 + 1);
    // Fewer than three dots is no error: "1.2.3" gives 0.0.0.0.
    if (d3 == std::string::npos) return TFileVersion{};
    TFileVersion v;
    v.Major = VersionPart(text.substr(0, d1), text);
    v.Minor = VersionPart(text.substr(d1 + 1, d2 - d1 - 1), text);
    v.Release = VersionPart(text.substr(d2 + 1, d3 - d2 - 1), text);
    // The build runs from the third dot to the end (up to 255 characters). A fourth dot there is
    // no digit and raises, so "1.2.3.4.5" fails, and so does an empty part, as in "1..3.4".
    v.Build = VersionPart(text.substr(d3 + 1, 255), text);
    return v;
}

bool InstalledVersionIsEnough(const TFileVersion& installed, const TFileVersion& required) {
    // A Major of 0 counts as no version information, whatever the other parts hold.
    if (installed.Major == 0) return true;
    // An ordering, most significant part first: a newer shared file must
    // never be replaced by an older one because one of its lower parts is
    // smaller.
    const std::uint16_t a[4] = {installed.Major, installed.Minor, installed.Release, installed.Build};
    const std::uint16_t b[4] = {required.Major, required.Minor, required.Release, required.Build};
    for (int i = 0; i < 4; ++i)
        if (a[i] != b[i]) return a[i] > b[i];
    return true;
}

// ---- manifest values ----

std::int32_t ManifestInt(const std::string& text, std::int32_t defaultValue) {
    std::string t = Trim(text);
    // StrToInt takes "0x" and "$" hexadecimal and a sign; an empty text or
    // anything else is no number.
    if (t.empty()) return defaultValue;
    try {
        return StrToInt(t);
    } catch (const EConvertError&) {
        return defaultValue;
    }
}

void SplitFileValue(const std::string& value, std::string& path, std::string& version) {
    std::size_t comma = value.find(',');
    if (comma == std::string::npos) {
        path = value;
        version.clear();
        return;
    }
    // Only the version is trimmed and the path keeps its blanks: "a.dll , 1.2" gives "a.dll " and
    // "1.2".
    path = value.substr(0, comma);
    version = Trim(value.substr(comma + 1, 4096));
}

// ---- the manifest as text ----

namespace {

std::string Unquote(const std::string& v) {
    // Both ends must carry the same quote: "\"x\"" gives x, while "'x\"" and a lone quote stay as
    // they are.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

TManifestText::TManifestText(const std::string& text) {
    Section* current = nullptr;
    std::size_t pos = 0;
    // The <= makes the loop read the last line even without a line break. "\r\n" yields an empty
    // line in between, which is skipped.
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(pos, end - pos));
        // When end is text.size(), pos passes it and the loop ends.
        pos = end + 1;
        if (line.empty()) continue;
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            // A header without ']' takes the rest of the line as its name.
            std::string name = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            current = nullptr;
            for (Section& s : sections_)
                if (SameText(s.Name, name)) current = &s;
            if (!current) {
                sections_.push_back(Section{name, {}});
                // current is taken after push_back, so a reallocation of sections_ never leaves it
                // pointing at the old storage.
                current = &sections_.back();
            }
            continue;
        }
        std::size_t eq = line.find('=');
        // Lines before the first header, and lines without '=', are dropped.
        if (!current || eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Unquote(Trim(line.substr(eq + 1)));
        if (value.size() > kMaxManifestValue) value.resize(kMaxManifestValue);
        bool known = false;
        for (const auto& kv : current->Keys)
            if (SameText(kv.first, key)) known = true;
        // The first value of a key wins; a later duplicate is ignored.
        if (!known) current->Keys.emplace_back(key, value);
    }
}

std::string TManifestText::ReadString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) const {
    for (const Section& s : sections_) {
        if (!SameText(s.Name, section)) continue;
        for (const auto& kv : s.Keys)
            if (SameText(kv.first, key)) return kv.second;
        // Section names are unique, so the search stops at the first matching section, whether or
        // not the key was found.
        break;
    }
    return defaultValue;
}

std::vector<std::string> TManifestText::SectionNames() const {
    std::vector<std::string> names;
    for (const Section& s : sections_) names.push_back(s.Name);
    return names;
}
#ifdef _WIN32

// ---- the machine ----

TFileVersion ReadFileVersion(const std::string& path) {
    TFileVersion v;
    DWORD handle = 0;
    DWORD size = SysGetFileVersionInfoSize(path.c_str(), &handle);
    // A file without a version resource gives size 0 and stays 0.0.0.0.
    if (size == 0) return v;
    std::vector<char> block(size);
    if (!SysGetFileVersionInfo(path.c_str(), 0, size, block.data())) return v;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!SysVerQueryValue(block.data(), "\\", reinterpret_cast<void**>(&info), &len) || !info ||
        len < sizeof(VS_FIXEDFILEINFO))
        return v;
    // Each DWORD holds two parts: a dwFileVersionMS of 0x00020005 gives Major 2 and Minor 5.
    v.Major = HIWORD(info->dwFileVersionMS);
    v.Minor = LOWORD(info->dwFileVersionMS);
    v.Release = HIWORD(info->dwFileVersionLS);
    v.Build = LOWORD(info->dwFileVersionLS);
    return v;
}

const TInstalledFileProbe& SystemFileProbe() {
    // Built once, on first use. Exists is false for a folder of that name.
    static const TInstalledFileProbe probe{[](const std::string& path) {
                                               DWORD a = FileAttributesAt(path);
                                               return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
                                           },
                                           ReadFileVersion};
    return probe;
}

std::string TManifestIniFile::ReadString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) const {
    std::string v = ReadIniString(path_, section, key, defaultValue);
    // Cut to the same length as in TManifestText, so both readers return the same values.
    if (v.size() > kMaxManifestValue) v.resize(kMaxManifestValue);
    return v;
}
#endif  // _WIN32

}  // namespace ux
