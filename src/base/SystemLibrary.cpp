// win32-only
#include "base/SystemLibrary.h"

#include <windows.h>

#include "base/WideText.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace ux {

namespace {
bool g_restricted = false;

std::string SystemPath(const std::string& name) {
    std::string path = SystemDirectory();
    if (path.empty()) return name;
    if (path.back() != '\\') path += '\\';
    return path + name;
}
}  // namespace

bool RestrictDllSearchToSystem() {
    using SetDirsFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto fn = kernel ? reinterpret_cast<SetDirsFn>(
                           reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                     : nullptr;
    g_restricted = fn && fn(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The current folder is never searched either way.
    using SetDllDirFn = BOOL(WINAPI*)(LPCWSTR);
    auto setDir = kernel ? reinterpret_cast<SetDllDirFn>(
                               reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryW")))
                         : nullptr;
    if (setDir) setDir(L"");
    return g_restricted;
}

void* LoadSystemLibrary(const std::string& name) {
    if (g_restricted) return LoadLibraryExW(TWide(name), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return LoadLibraryW(TWide(SystemPath(name)));
}

void* SystemProcAddress(const char* library, const char* name) {
    // Always through the restricted load, never GetModuleHandle: a copy of
    // that name loaded from elsewhere must not be taken for the system's.
    // Callers keep the address; the library stays loaded for the life of
    // the process.
    HMODULE module = static_cast<HMODULE>(LoadSystemLibrary(library));
    return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}

namespace {
// The export, looked up on first use. The look-up has no side effect, so
// two threads that race here find the same address.
template <typename Fn>
Fn Export(Fn& cache, const char* library, const char* name) {
    if (!cache) cache = reinterpret_cast<Fn>(SystemProcAddress(library, name));
    return cache;
}
}  // namespace

bool InitCommonControlsFromSystem(DWORD classes) {
    using InitExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    using InitFn = void(WINAPI*)();
    static InitExFn initEx = nullptr;
    static InitFn init = nullptr;
    INITCOMMONCONTROLSEX icc = {sizeof icc, classes};
    if (Export(initEx, "comctl32.dll", "InitCommonControlsEx") && initEx(&icc)) return true;
    if (!Export(init, "comctl32.dll", "InitCommonControls")) return false;
    init();
    return true;
}

HIMAGELIST SysImageListCreate(int cx, int cy, UINT flags, int initial, int grow) {
    using Fn = HIMAGELIST(WINAPI*)(int, int, UINT, int, int);
    static Fn fn = nullptr;
    return Export(fn, "comctl32.dll", "ImageList_Create") ? fn(cx, cy, flags, initial, grow) : nullptr;
}

int SysImageListAddIcon(HIMAGELIST list, HICON icon) {
    using Fn = int(WINAPI*)(HIMAGELIST, int, HICON);
    static Fn fn = nullptr;
    return Export(fn, "comctl32.dll", "ImageList_ReplaceIcon") ? fn(list, -1, icon) : -1;
}

bool SysImageListDestroy(HIMAGELIST list) {
    using Fn = BOOL(WINAPI*)(HIMAGELIST);
    static Fn fn = nullptr;
    return Export(fn, "comctl32.dll", "ImageList_Destroy") && fn(list);
}

DWORD SysGetFileVersionInfoSize(const char* path, DWORD* handle) {
    using Fn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    static Fn fn = nullptr;
    return Export(fn, "version.dll", "GetFileVersionInfoSizeW") ? fn(TWide(path), handle) : 0;
}

bool SysGetFileVersionInfo(const char* path, DWORD handle, DWORD size, void* data) {
    using Fn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    static Fn fn = nullptr;
    return Export(fn, "version.dll", "GetFileVersionInfoW") && fn(TWide(path), handle, size, data);
}

bool SysVerQueryValue(const void* block, const char* subBlock, void** buffer, UINT* length) {
    // The block is the wide one (GetFileVersionInfoW): its string values
    // come back as UTF-16.
    using Fn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    static Fn fn = nullptr;
    return Export(fn, "version.dll", "VerQueryValueW") && fn(block, TWide(subBlock), buffer, length);
}

}  // namespace ux
