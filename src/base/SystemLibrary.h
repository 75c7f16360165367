#pragma once
// Loading system libraries only from the system folder (Windows only). A
// setup is often started from a downloads folder; a DLL planted beside it
// must never be loaded in place of the system's own. The programs import
// statically only libraries the system always takes from its own folder
// (the known DLLs: kernel32, user32, gdi32, advapi32, shell32, ole32...);
// the others they use (comctl32, version) are loaded here at run time,
// after RestrictDllSearchToSystem, through the typed wrappers below.
#include <windows.h>
#include <commctrl.h>

#include <string>

namespace ux {

// Restricts the process's DLL search to the system folder where the system
// supports it (SetDefaultDllDirectories). Call once, first thing.
// Returns true when the restriction is in force.
bool RestrictDllSearchToSystem();

// Loads a system library by bare name ("comctl32.dll") from the system
// folder: with the search restricted, or by its full system path when the
// system lacks the restriction. Returns the HMODULE, or nullptr. (By bare
// name, the manifest's activation context still chooses the common
// controls' version 6.)
void* LoadSystemLibrary(const std::string& name);

// The address of an export of a system library loaded by
// LoadSystemLibrary; nullptr when the library or the export is missing.
void* SystemProcAddress(const char* library, const char* name);

// ---- comctl32, loaded on first use; each fails like the call it wraps
// when the library cannot be loaded ----

// InitCommonControlsEx with these classes (InitCommonControls where the
// system lacks it).
bool InitCommonControlsFromSystem(DWORD classes);
HIMAGELIST SysImageListCreate(int cx, int cy, UINT flags, int initial, int grow);
int SysImageListAddIcon(HIMAGELIST list, HICON icon);  // ImageList_ReplaceIcon(list, -1, icon)
bool SysImageListDestroy(HIMAGELIST list);

// ---- version.dll ----
// Paths and sub-block names are UTF-8; the wide entry points are called, so
// string values of the block come back as UTF-16.
DWORD SysGetFileVersionInfoSize(const char* path, DWORD* handle);
bool SysGetFileVersionInfo(const char* path, DWORD handle, DWORD size, void* data);
bool SysVerQueryValue(const void* block, const char* subBlock, void** buffer, UINT* length);

}  // namespace ux
