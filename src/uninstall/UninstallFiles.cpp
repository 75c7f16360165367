// win32-only
#include "uninstall/UninstallFiles.h"

#include <windows.h>

#include "base/OsApi.h"
#include "base/WideText.h"
#include "uninstall/UninstallData.h"
#include "uninstall/UninstallSystem.h"
#include "uninstall/UninstallTexts.h"

namespace ux {

namespace {
// The UTF-8 byte-order mark. UninstallDataText returns text that starts with it unchanged, mark
// included, and leaves it for the parser to skip.
const char kUtf8Mark[] = "\xEF\xBB\xBF";
}  // namespace

bool ReadUninstallDataFile(const std::string& path, std::string& bytes, std::string& error, bool& missing) {
    missing = false;
    HANDLE h = CreateFileAt(SystemPathForm(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Only a missing file or folder sets `missing`; a denied or locked file is an error with
        // `missing` false.
        missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        error = os::ErrorText(code);
        return false;
    }
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(h, &size) != 0;
    if (!ok) {
        error = os::ErrorText(GetLastError());
    } else if (size.QuadPart > static_cast<LONGLONG>(kMaxUninstallDataSize)) {
        error = texts::kTooLarge;
        ok = false;
    } else {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD read = 0;
        // An empty file is a success with no bytes, and ReadFile is never called for it.
        ok = bytes.empty() ||
             (ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
        if (!ok) error = os::ErrorText(GetLastError());
    }
    // The handle is closed on every path after it was opened.
    CloseHandle(h);
    return ok;
}

std::string UninstallDataText(const std::string& bytes) {
    // A string shorter than three bytes compares unequal here and is read as code-page text.
    if (bytes.compare(0, 3, kUtf8Mark) == 0) return bytes;
    // CP_ACP is the system's ANSI code page, which an earlier setup used.
    return FromCodePage(bytes, CP_ACP);
}

}  // namespace ux
