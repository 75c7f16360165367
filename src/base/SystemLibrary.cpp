// win32-only
#include "base/SystemLibrary.h"

#include <windows.h>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace ux {

namespace {
bool g_restricted = false;

std::string SystemPath(const std::string& name) {
    char dir[MAX_PATH + 1] = {};
    UINT n = GetSystemDirectoryA(dir, MAX_PATH);
    if (n == 0 || n > MAX_PATH) return name;
    std::string path(dir, n);
    if (path.back() != '\\') path += '\\';
    return path + name;
}
}  // namespace

bool RestrictDllSearchToSystem() {
    using SetDirsFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto fn = kernel ? reinterpret_cast<SetDirsFn>(
                           reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                     : nullptr;
    g_restricted = fn && fn(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The current folder is never searched either way.
    using SetDllDirFn = BOOL(WINAPI*)(LPCSTR);
    auto setDir = kernel ? reinterpret_cast<SetDllDirFn>(
                               reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA")))
                         : nullptr;
    if (setDir) setDir("");
    return g_restricted;
}

void* LoadSystemLibrary(const std::string& name) {
    if (g_restricted) return LoadLibraryExA(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return LoadLibraryA(SystemPath(name).c_str());
}

}  // namespace ux
