/*
 * Converts between UTF-8 strings and std::filesystem paths and reads environment variables. The
 * Windows branch goes through wide strings both ways, and the POSIX branch passes the bytes
 * through unchanged.
 */
#include "Paths.h"

#include <cstdlib>

#ifdef _WIN32
#include "base/WideText.h"
#endif

namespace ux::vqpack {

namespace fs = std::filesystem;

#ifdef _WIN32

fs::path FsPath(const std::string& utf8) {
    TWide wide(utf8);
    return fs::path(std::wstring(wide.c_str(), static_cast<std::size_t>(wide.size())));
}

std::string PathText(const fs::path& p) { return Utf8(p.c_str(), static_cast<int>(p.native().size())); }

std::string GenericPathText(const fs::path& p) {
    const std::wstring generic = p.generic_wstring();
    return Utf8(generic.c_str(), static_cast<int>(generic.size()));
}

std::string EnvironmentText(const char* name) {
    TWide wideName(name);
    // The name is widened first, and GetEnvironmentVariableW is called through WideResult with a
    // buffer and its length.
    return WideResult([&](wchar_t* b, DWORD n) { return GetEnvironmentVariableW(wideName, b, n); });
}

#else

fs::path FsPath(const std::string& utf8) { return fs::path(utf8); }

std::string PathText(const fs::path& p) { return p.native(); }

std::string GenericPathText(const fs::path& p) { return p.generic_string(); }

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable gives an empty string, and so does a set but empty one; the two cannot be
    // told apart.
    return value ? value : "";
}

#endif

}  // namespace ux::vqpack
