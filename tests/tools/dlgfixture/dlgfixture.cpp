// dlgfixture: a small target for the robot and the host helpers.
//   dlgfixture dialog            a dialog with an edit field, a default button,
//                                a disabled button and a question box
//   dlgfixture show MS           a dialog that closes itself after MS ms (exit 3)
//   dlgfixture /wnd:H [MODE]     without MODE: tells window H what a setup
//                                run would (the host helper starts it so)
//   dlgfixture browse [edit]     the shell folder browser, then the choice
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const UINT kNotify = WM_USER + 100;
int g_changes = 0;

INT_PTR CALLBACK NameDialog(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wp);
      if (id == 11 && HIWORD(wp) == EN_CHANGE) {
        char text[128];
        GetDlgItemTextA(dlg, 11, text, sizeof text);
        char line[200];
        snprintf(line, sizeof line, "changes: %d text: %s", ++g_changes, text);
        SetDlgItemTextA(dlg, 12, line);
        return TRUE;
      }
      if (id == IDOK) {
        char text[128];
        GetDlgItemTextA(dlg, 11, text, sizeof text);
        std::string q = std::string("Keep \"") + text + "\"?";
        int a = MessageBoxA(dlg, q.c_str(), "Fixture Question", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (a != IDCANCEL) EndDialog(dlg, a);
        return TRUE;
      }
      if (id == IDCANCEL || id == 3) {
        EndDialog(dlg, id);
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

INT_PTR CALLBACK TimerDialog(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetTimer(dlg, 1, static_cast<UINT>(lp), nullptr);
    return TRUE;
  }
  if (msg == WM_TIMER) {
    EndDialog(dlg, 3);
    return TRUE;
  }
  return FALSE;
}

// The notifications of a setup run: progress is sent when the host takes
// cancelling over (reply 1 to code 1), posted otherwise. Exit code: bit 0
// set when the host cancelled, bit 1 when it declined the licence.
int Notify(HWND host) {
  int code = 0;
  bool sync = SendMessageA(host, kNotify, 1, 0) == 1;
  PostMessageA(host, kNotify, 4, 0);
  for (int p = 0; p <= 100; p += 10) {
    if (sync) {
      if (SendMessageA(host, kNotify, 0, p) != 0) {
        code |= 1;
        break;
      }
    } else {
      PostMessageA(host, kNotify, 0, p);
    }
  }
  PostMessageA(host, kNotify, 5, 0);
  if (SendMessageA(host, kNotify, 2, 0) == 1 && SendMessageA(host, kNotify, 3, 0) != 1) code |= 2;
  SendMessageA(host, kNotify, 8, 0);
  PostMessageA(host, kNotify, 10, 0);
  return code;
}

int Browse(bool editBox) {
  char name[MAX_PATH] = "";
  BROWSEINFOA bi{};
  bi.pszDisplayName = name;
  bi.lpszTitle = "Pick a folder";
  bi.ulFlags = BIF_RETURNONLYFSDIRS | (editBox ? BIF_EDITBOX | BIF_NEWDIALOGSTYLE : 0);
  LPITEMIDLIST pidl = SHBrowseForFolderA(&bi);
  if (!pidl) return 1;
  char path[MAX_PATH] = "";
  bool ok = SHGetPathFromIDListA(pidl, path);
  CoTaskMemFree(pidl);
  std::string text = std::string("Chosen: ") + (ok ? path : "(no path)");
  MessageBoxA(nullptr, text.c_str(), "Fixture Result", MB_OK);
  return ok ? 0 : 4;
}

}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int) {
  InitCommonControls();
  int arg = 1;
  HWND host = nullptr;
  if (__argc > arg && strncmp(__argv[arg], "/wnd:", 5) == 0) {
    host = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(strtoul(__argv[arg] + 5, nullptr, 10)));
    ++arg;
  }
  std::string mode = __argc > arg ? __argv[arg] : (host ? "notify" : "dialog");
  if (mode == "dialog") return static_cast<int>(DialogBoxParamA(inst, MAKEINTRESOURCEA(1), nullptr, NameDialog, 0));
  if (mode == "show") {
    LPARAM ms = __argc > arg + 1 ? atoi(__argv[arg + 1]) : 1000;
    return static_cast<int>(DialogBoxParamA(inst, MAKEINTRESOURCEA(2), nullptr, TimerDialog, ms));
  }
  if (mode == "notify") {
    if (!host || !IsWindow(host)) return 99;
    return Notify(host);
  }
  if (mode == "browse") {
    CoInitialize(nullptr);
    int r = Browse(__argc > arg + 1 && strcmp(__argv[arg + 1], "edit") == 0);
    CoUninitialize();
    return r;
  }
  return 98;
}
