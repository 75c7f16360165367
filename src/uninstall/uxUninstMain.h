#pragma once
// The uninstaller's whole run, from its command line to its exit code. Two
// programs run it: uxUninst.exe of a plain setup, and the engine of a
// packed setup when its loader is an uninstaller (a loader that carries no
// package). `program` is the module whose manifest tells a per-user
// uninstaller from the machine's: the program file that was started.
#include <windows.h>

namespace ux {

int UninstallerMain(HMODULE program);

}  // namespace ux
