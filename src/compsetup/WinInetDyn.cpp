// win32-only
#include "compsetup/WinInetDyn.h"

#include "base/SystemLibrary.h"

namespace ux {

TWinetFunctions TWinetLib::Fn;
int TWinetLib::LoadedCount = 0;

namespace {

template <typename F>
bool Find(HMODULE library, const char* name, F& target) {
    target = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return target != nullptr;
}

constexpr DWORD kHttpQueryStatusCode = 19;          // HTTP_QUERY_STATUS_CODE
constexpr DWORD kHttpQueryFlagNumber = 0x20000000;  // HTTP_QUERY_FLAG_NUMBER

}  // namespace

TWinetLib::TWinetLib(bool fatal, const char* libraryName) {
    Library = static_cast<HMODULE>(LoadSystemLibrary(libraryName));
    if (Library) {
        TWinetFunctions f;
        bool all = Find(Library, "InternetOpenUrlA", f.InternetOpenUrlA);
        all = Find(Library, "InternetSetStatusCallback", f.InternetSetStatusCallback) && all;
        all = Find(Library, "InternetReadFile", f.InternetReadFile) && all;
        all = Find(Library, "InternetCloseHandle", f.InternetCloseHandle) && all;
        all = Find(Library, "InternetOpenA", f.InternetOpenA) && all;
        all = Find(Library, "HttpOpenRequestA", f.HttpOpenRequestA) && all;
        all = Find(Library, "HttpSendRequestA", f.HttpSendRequestA) && all;
        all = Find(Library, "InternetConnectA", f.InternetConnectA) && all;
        Find(Library, "InternetAutodial", f.InternetAutodial);
        Find(Library, "InternetAutodialHangup", f.InternetAutodialHangup);
        Find(Library, "InternetDial", f.InternetDial);
        Find(Library, "HttpQueryInfoA", f.HttpQueryInfoA);
        if (all) {
            Fn = f;
            Loaded = true;
            ++LoadedCount;
            return;
        }
        FreeLibrary(Library);
        Library = nullptr;
    }
    if (!fatal) return;
    MessageBeep(0);
    MessageBoxA(nullptr, "Failed to load Windows Internet subsystem (wininet.dll)", "Fatal Error",
                MB_OK | MB_SETFOREGROUND);
    ExitProcess(8);
}

TWinetLib::~TWinetLib() {
    if (!Loaded) return;
    if (--LoadedCount == 0) Fn = TWinetFunctions{};
    FreeLibrary(Library);
}

std::uint32_t HttpStatusOf(HINTERNET url) {
    if (!url || !TWinetLib::Fn.HttpQueryInfoA) return 0;
    DWORD status = 0, size = sizeof status, index = 0;
    if (!TWinetLib::Fn.HttpQueryInfoA(url, kHttpQueryStatusCode | kHttpQueryFlagNumber, &status, &size, &index))
        return 0;
    return status;
}

}  // namespace ux
