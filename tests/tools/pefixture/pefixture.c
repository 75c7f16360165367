// A stand-in for the setup stub in the builder's tests. Run, it checks that
// the loader accepts its (edited) image and that its own resources are
// still there: exit code 0 when the dialog, the icon group and the version
// block are found, 1 otherwise. It shows nothing.
#include <windows.h>

int WINAPI WinMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmd, int show) {
    (void)prev;
    (void)cmd;
    (void)show;
    if (!FindResourceA(inst, "FIXTURE_DLG", MAKEINTRESOURCEA(5))) return 1;         // RT_DIALOG
    if (!FindResourceA(inst, "MAINICON", MAKEINTRESOURCEA(14))) return 1;           // RT_GROUP_ICON
    if (!FindResourceA(inst, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16))) return 1;  // RT_VERSION
    return 0;
}
