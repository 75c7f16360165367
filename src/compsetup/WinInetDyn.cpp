// win32-only
#include "compsetup/WinInetDyn.h"

#include "base/SystemLibrary.h"

namespace ux {

// Fn is filled only by an instance that found every required function. LoadedCount counts those
// instances, so the last one to go clears the shared table.
TWinetFunctions TWinetLib::Fn;
int TWinetLib::LoadedCount = 0;

namespace {

// Looks up one export and casts it to the field's pointer type. It returns false and leaves the
// field null when the export is absent.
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
        // Each required lookup comes before `&& all`, so every one still runs after a failure. The
        // four optional lookups never affect `all`.
        bool all = Find(Library, "InternetOpenUrlW", f.InternetOpenUrlW);
        all = Find(Library, "InternetSetStatusCallbackW", f.InternetSetStatusCallbackW) && all;
        all = Find(Library, "InternetReadFile", f.InternetReadFile) && all;
        all = Find(Library, "InternetCloseHandle", f.InternetCloseHandle) && all;
        all = Find(Library, "InternetOpenW", f.InternetOpenW) && all;
        all = Find(Library, "HttpOpenRequestW", f.HttpOpenRequestW) && all;
        all = Find(Library, "HttpSendRequestW", f.HttpSendRequestW) && all;
        all = Find(Library, "InternetConnectW", f.InternetConnectW) && all;
        Find(Library, "InternetAutodial", f.InternetAutodial);
        Find(Library, "InternetAutodialHangup", f.InternetAutodialHangup);
        Find(Library, "InternetDialW", f.InternetDialW);
        Find(Library, "HttpQueryInfoW", f.HttpQueryInfoW);
        if (all) {
            // The complete set goes to Fn in one copy, so a load that fails part way never leaves
            // a half-filled shared table.
            Fn = f;
            Loaded = true;
            ++LoadedCount;
            return;
        }
        // The library is freed and Library reset, so the destructor (Loaded false) frees nothing a
        // second time.
        FreeLibrary(Library);
        Library = nullptr;
    }
    if (!fatal) return;
    MessageBeep(0);
    MessageBoxW(nullptr, L"Failed to load Windows Internet subsystem (wininet.dll)", L"Fatal Error",
                MB_OK | MB_SETFOREGROUND);
    ExitProcess(8);
}

TWinetLib::~TWinetLib() {
    if (!Loaded) return;
    // Only the last successful instance clears the table; earlier destructors leave it for the
    // instances still loaded.
    if (--LoadedCount == 0) Fn = TWinetFunctions{};
    FreeLibrary(Library);
}

std::uint32_t HttpStatusOf(HINTERNET url) {
    if (!url || !TWinetLib::Fn.HttpQueryInfoW) return 0;
    DWORD status = 0, size = sizeof status, index = 0;
    // With the number flag the status is written straight into the DWORD, for example 404 for a
    // missing page; a failed query gives 0.
    if (!TWinetLib::Fn.HttpQueryInfoW(url, kHttpQueryStatusCode | kHttpQueryFlagNumber, &status, &size, &index))
        return 0;
    return status;
}

}  // namespace ux
