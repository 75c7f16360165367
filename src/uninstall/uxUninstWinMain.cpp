// win32-only
// The entry point of uxUninst.exe, the uninstaller that plain setups carry.
#include <windows.h>
#include <commctrl.h>

#include "base/SystemLibrary.h"
#include "ui/vqDialogObj.h"
#include "uninstall/uxUninstMain.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ux::RestrictDllSearchToSystem();
    ux::InitCommonControlsFromSystem(ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES);
    ux::ResourceModule = GetModuleHandleW(nullptr);
    return ux::UninstallerMain(nullptr);
}
