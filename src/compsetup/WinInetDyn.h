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
// instance has loaded the library.
struct TWinetFunctions {
    HINTERNET(WINAPI* InternetOpenUrlA)(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR) = nullptr;
    TInternetStatusCallback(WINAPI* InternetSetStatusCallback)(HINTERNET, TInternetStatusCallback) = nullptr;
    BOOL(WINAPI* InternetReadFile)(HINTERNET, LPVOID, DWORD, LPDWORD) = nullptr;
    BOOL(WINAPI* InternetCloseHandle)(HINTERNET) = nullptr;
    HINTERNET(WINAPI* InternetOpenA)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD) = nullptr;
    HINTERNET(WINAPI* HttpOpenRequestA)(HINTERNET, LPCSTR, LPCSTR, LPCSTR, LPCSTR, LPCSTR*, DWORD, DWORD_PTR) = nullptr;
    BOOL(WINAPI* HttpSendRequestA)(HINTERNET, LPCSTR, DWORD, LPVOID, DWORD) = nullptr;
    HINTERNET(WINAPI* InternetConnectA)(HINTERNET, LPCSTR, WORD, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR) = nullptr;
    // Optional: looked up when present.
    BOOL(WINAPI* InternetAutodial)(DWORD, HWND) = nullptr;
    BOOL(WINAPI* InternetAutodialHangup)(DWORD) = nullptr;
    DWORD(WINAPI* InternetDial)(HWND, LPSTR, DWORD, DWORD_PTR*, DWORD) = nullptr;
    // Optional: the HTTP status of an opened URL (an error page is data too).
    BOOL(WINAPI* HttpQueryInfoA)(HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD) = nullptr;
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

// HTTP status of a handle from InternetOpenUrlA; 0 when it cannot be asked
// (not HTTP, or the library lacks HttpQueryInfoA).
std::uint32_t HttpStatusOf(HINTERNET url);

}  // namespace ux
