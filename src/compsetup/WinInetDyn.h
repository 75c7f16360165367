#pragma once
// The system's Internet library, loaded when the first download starts
// rather than linked: a setup that needs no component never touches it, and
// a system without it still runs every other setup.
#include <windows.h>

#include <cstdint>

namespace ux {

using HINTERNET = void*;
using TInternetStatusCallback = void(CALLBACK*)(HINTERNET, DWORD_PTR, DWORD, LPVOID, DWORD);

// The library's functions, shared by every loaded instance. Null until an
// instance has loaded the library. The wide entry points: URLs and texts
// are UTF-16 at the library, whatever the system's code page.
struct TWinetFunctions {
    HINTERNET(WINAPI* InternetOpenUrlW)(HINTERNET, LPCWSTR, LPCWSTR, DWORD, DWORD, DWORD_PTR) = nullptr;
    TInternetStatusCallback(WINAPI* InternetSetStatusCallbackW)(HINTERNET, TInternetStatusCallback) = nullptr;
    BOOL(WINAPI* InternetReadFile)(HINTERNET, LPVOID, DWORD, LPDWORD) = nullptr;
    BOOL(WINAPI* InternetCloseHandle)(HINTERNET) = nullptr;
    HINTERNET(WINAPI* InternetOpenW)(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD) = nullptr;
    HINTERNET(WINAPI* HttpOpenRequestW)
    (HINTERNET, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR*, DWORD, DWORD_PTR) = nullptr;
    BOOL(WINAPI* HttpSendRequestW)(HINTERNET, LPCWSTR, DWORD, LPVOID, DWORD) = nullptr;
    HINTERNET(WINAPI* InternetConnectW)(HINTERNET, LPCWSTR, WORD, LPCWSTR, LPCWSTR, DWORD, DWORD, DWORD_PTR) = nullptr;
    // Optional: looked up when present.
    BOOL(WINAPI* InternetAutodial)(DWORD, HWND) = nullptr;
    BOOL(WINAPI* InternetAutodialHangup)(DWORD) = nullptr;
    DWORD(WINAPI* InternetDialW)(HWND, LPWSTR, DWORD, DWORD_PTR*, DWORD) = nullptr;
    // Optional: the HTTP status of an opened URL (an error page is data too).
    BOOL(WINAPI* HttpQueryInfoW)(HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD) = nullptr;
};

class TWinetLib {
public:
    // Loads the library from the system folder. When it is missing or lacks
    // one of the required functions: with `fatal`, the process beeps, says
    // so ("Fatal Error") and ends with exit code 8; without, Loaded stays
    // false. `libraryName` exists for tests.
    explicit TWinetLib(bool fatal = true, const char* libraryName = "wininet.dll");
    ~TWinetLib();
    TWinetLib(const TWinetLib&) = delete;
    TWinetLib& operator=(const TWinetLib&) = delete;

    HMODULE Library = nullptr;
    bool Loaded = false;

    static TWinetFunctions Fn;
    static int LoadedCount;
};

// HTTP status of a handle from InternetOpenUrlW; 0 when it cannot be asked
// (not HTTP, or the library lacks HttpQueryInfoW).
std::uint32_t HttpStatusOf(HINTERNET url);

}  // namespace ux
