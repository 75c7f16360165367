// win32-only
#include "uninstall/UninstallFiles.h"

#include <windows.h>

#include "base/OsApi.h"
#include "base/WideText.h"
#include "install/tsUtils.h"
#include "install/vqUtils.h"
#include "uninstall/UninstallData.h"
#include "uninstall/UninstallSystem.h"
#include "uninstall/UninstallTexts.h"

namespace ux {

namespace {

const char kUtf8Mark[] = "\xEF\xBB\xBF";

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileW(TWide(SystemPathForm(path)), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = bytes.empty() || (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                      written == bytes.size());
    return CloseHandle(h) && ok;
}

}  // namespace

bool ReadUninstallDataFile(const std::string& path, std::string& bytes, std::string& error, bool& missing) {
    missing = false;
    HANDLE h = CreateFileW(TWide(SystemPathForm(path)), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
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
        ok = bytes.empty() ||
             (ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
        if (!ok) error = os::ErrorText(GetLastError());
    }
    CloseHandle(h);
    return ok;
}

std::string UninstallDataText(const std::string& bytes) {
    if (bytes.compare(0, 3, kUtf8Mark) == 0) return bytes;
    return FromCodePage(bytes, CP_ACP);
}

std::string UninstallLogBytes(const std::string& text) {
    std::string bytes;
    if (ToCodePage(text, CP_ACP, bytes)) return bytes;
    return kUtf8Mark + text;
}

void SaveUninstallLog() {
    if (EventLogText().empty()) return;
    const std::string name = ExtractFileName(ModuleFileName(nullptr));
    const std::string leaf = name.substr(0, name.size() - ExtractFileExt(name).size()) + ".log";
    const std::string first = "C:\\" + leaf;
    if (WriteWholeFile(first, UninstallLogBytes(EventLogText()))) return;
    // Without administrator rights the root of drive C is not ours to
    // write; the log is still wanted.
    std::string temp = WideResult([](wchar_t* b, DWORD n) { return GetTempPathW(n, b); });
    if (temp.empty() || temp.back() != '\\') temp += '\\';
    const std::string fallback = temp + leaf;
    LogPlainEvent(0, "Log File Code 279", "The log could not be written to " + first + "; it is here: " + fallback);
    // The log is a report; a run does not fail for want of it.
    WriteWholeFile(fallback, UninstallLogBytes(EventLogText()));
}

}  // namespace ux
