#include "install/UninstallIndex.h"

#ifdef _WIN32
#include <windows.h>

#include "base/Exceptions.h"
#include "base/OsApi.h"
#include "base/WideText.h"
#include "install/IniText.h"
#include "install/uxFileReplace.h"
#include "install/uxProductLock.h"

namespace ux {

namespace {

constexpr char kSection[] = "Uninstall Icons";

// The file's text as UTF-8: UTF-16 with its mark (what this program
// writes), UTF-8 with its mark, else the system's code page (what the
// profile functions wrote into a file that had no mark).
std::string IndexText(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return Utf8(reinterpret_cast<const wchar_t*>(bytes.data() + 2), static_cast<int>((bytes.size() - 2) / 2));
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    return FromCodePage(bytes, CP_ACP);
}

bool OnlyBlanks(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

bool ReadIndexLine(const std::string& index, const std::string& product, std::string& icon) {
    std::string bytes;
    if (!ReadWholeFile(index, bytes)) return false;
    const std::string absent = "\x01";
    icon = TIniText(IndexText(bytes)).Value(kSection, product, absent.c_str());
    return icon != absent;
}

void WriteIndexLine(const std::string& index, const std::string& product, const std::string* icon,
                    const TRunFileNote& note, const TRunFileNote& noteWithdrawn) {
    // A name that a line cannot hold as its key would be read back as
    // another product's; such a product goes without its icon.
    if (product.empty() || product.find_first_of("=\r\n") != std::string::npos || product[0] == '[' ||
        product[0] == ';' || (icon && icon->find_first_of("\r\n") != std::string::npos))
        return;
    TSharedFileLock lock("uxuninst-dat");
    std::string bytes;
    const bool existed = ReadWholeFile(index, bytes);
    if (!existed && FileAttributesAt(index) != INVALID_FILE_ATTRIBUTES)
        Raise<EFOpenError>("Cannot read \"" + index + "\": " + os::ErrorText(GetLastError()));
    const std::string before = existed ? IndexText(bytes) : std::string();
    const std::string after = WithProfileLine(before, kSection, product, icon);
    if (after == before && existed) return;
    if (OnlyBlanks(after)) {
        if (existed && !DeleteFileAt(index)) ReplaceFileWith(index, std::string(), note, noteWithdrawn);
        return;
    }
    const TWide wide(after);
    ReplaceFileWith(index, "\xFF\xFE" + std::string(reinterpret_cast<const char*>(wide.c_str()),
                                                    static_cast<std::size_t>(wide.size()) * sizeof(wchar_t)),
                    note, noteWithdrawn);
}

}  // namespace ux
#endif
