// win32-only
#include "ui/NetDlg.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "base/SystemLibrary.h"
#include "base/WideText.h"
#include "install/tsUtils.h"
#include "resources/uxSetupStubRes.h"
#include "ui/LogUtils.h"

namespace ux {

namespace {

// wParam: the work (FunctionRef<void()>*); handled on the dialog thread.
constexpr UINT kRunInDialog = WM_APP + 17;
// WM_COMMAND's wParam is compared whole, so OnDone runs only for id 200 with a zero notification
// code in the high word.
constexpr WPARAM kDoneCommand = 200;

// The TLVDialogInfoTS stored by WM_INITDIALOG; null for messages that arrive before it, and each
// handler then skips its work.
TLVDialogInfoTS* InfoOf(HWND dialog) {
    return reinterpret_cast<TLVDialogInfoTS*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

// One class per call, as the system wants them.
void RegisterControlClass(DWORD classes) { InitCommonControlsFromSystem(classes); }

// When the dialog has no child with that id, the rectangle stays all zero and callers work from 0.
RECT ChildRect(HWND dialog, int id) {
    RECT r{};
    HWND child = GetDlgItem(dialog, id);
    if (!child) return r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The status bar goes across the bottom of the client area, and the list runs from 15 pixels below
// the second progress line down to the bar. Example: client 400 high, bar 20, line bottom 100: the
// list spans 115 to 380 and is 265 high; a negative height becomes 0.
void Layout(HWND dialog) {
    RECT client;
    GetClientRect(dialog, &client);
    HWND status = GetDlgItem(dialog, IDC_INET_STATUS);
    RECT sr{};
    if (status) GetWindowRect(status, &sr);
    int statusHeight = sr.bottom - sr.top;
    // Inside the client area: the window's own height would put the bar
    // below the visible part by the height of the caption and borders.
    if (status) MoveWindow(status, 0, client.bottom - statusHeight, client.right, statusHeight, TRUE);
    int top = ChildRect(dialog, IDC_INET_LINE2).bottom + 15;
    HWND list = GetDlgItem(dialog, IDC_INET_LIST);
    int height = client.bottom - statusHeight - top;
    if (list) MoveWindow(list, 0, top, client.right, height > 0 ? height : 0, TRUE);
}

void SetText(HWND dialog, int id, const std::string& text) { SetDlgItemTextW(dialog, id, TWide(text)); }

void SetStatusText(HWND dialog, const std::string& text) {
    // The temporary TWide lives to the end of the full expression, so the pointer stays valid
    // while the status bar copies it.
    SendDlgItemMessageW(dialog, IDC_INET_STATUS, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(TWide(text).c_str()));
}

// Text is given only when asked for and when there is a buffer, and the image index only when
// asked for; an unknown item leaves the request as it came.
void GiveText(TLVDialogInfoTS& info, NMLVDISPINFOW& request) {
    TLVItemTS* item = info.Items.ItemFor(request);
    if (!item) return;
    if ((request.item.mask & LVIF_TEXT) && request.item.pszText && request.item.cchTextMax > 0) {
        TWide text(CellText(*item, request.item.iSubItem));
        // Truncates to the buffer and keeps room for the terminator: with cchTextMax 5 and the
        // text "abcdefg", 4 characters are copied and pszText[4] is set to 0.
        int n = std::min(text.size(), request.item.cchTextMax - 1);
        std::wmemcpy(request.item.pszText, text.c_str(), static_cast<std::size_t>(n));
        request.item.pszText[n] = L'\0';
    }
    if (request.item.mask & LVIF_IMAGE) request.item.iImage = item->ImageIndex;
}

INT_PTR CALLBACK DownloadDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // lParam is the info passed to DialogBoxParamW; it outlives the modal dialog because
            // ListViewDlgExecute returns only after the dialog ends.
            auto* info = reinterpret_cast<TLVDialogInfoTS*>(lParam);
            info->Window = dialog;
            SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
            // The window's own icon: setting the class icon would give it
            // to every later dialog of the process.
            HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"ITEM_ICON");
            if (icon) {
                SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
                SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
            }
            HWND list = GetDlgItem(dialog, IDC_INET_LIST);
            info->Columns.InsertInto(list);
            SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(info->ImageList));
            info->Items.InsertInto(list);
            Layout(dialog);
            SetText(dialog, IDOK, info->OkText);
            SetText(dialog, IDCANCEL, info->CancelText);
            SetStatusText(dialog, info->StatusText);
            SetText(dialog, IDC_INET_MESSAGE, info->MessageText);
            // The progress lines start empty and the bar hidden; ShowProgressLayout shows them
            // once the download runs.
            SetText(dialog, IDC_INET_LINE1, "");
            SetText(dialog, IDC_INET_LINE2, "");
            ShowWindow(GetDlgItem(dialog, IDC_INET_PROGRESS), SW_HIDE);
            CenterWindow(nullptr, dialog);
            return TRUE;
        }
        case WM_SIZE: Layout(dialog); return FALSE;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            TLVDialogInfoTS* info = InfoOf(dialog);
            // A wide dialog: its list view asks for the texts in UTF-16.
            if (info && header->code == LVN_GETDISPINFOW) GiveText(*info, *reinterpret_cast<NMLVDISPINFOW*>(lParam));
            return TRUE;
        }
        case WM_COMMAND: {
            TLVDialogInfoTS* info = InfoOf(dialog);
            if (!info) return TRUE;
            // IDCANCEL also arrives for Escape and the close box. A command without a callback
            // still returns TRUE, so the dialog stays open until a callback calls EndDialog.
            if (wParam == IDOK && info->OnOk) info->OnOk(*info);
            else if (wParam == IDCANCEL && info->OnCancel) info->OnCancel(*info);
            else if (wParam == kDoneCommand && info->OnDone) info->OnDone(*info);
            return TRUE;
        }
        // Runs the work sent by RunInDialogThread on this thread. The 1 stored in DWLP_MSGRESULT
        // is what SendMessageW returns to the sender; without it the sender would see 0 and run
        // the work a second time itself.
        case kRunInDialog:
            (*reinterpret_cast<const FunctionRef<void()>*>(wParam))();
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
            return TRUE;
        default: return FALSE;
    }
}

}  // namespace

// Blocks in DialogBoxParamW until a callback ends the dialog; the result is the EndDialog code, or
// -1 when the dialog could not be created.
int ListViewDlgExecute(TLVDialogInfoTS& info) {
    Log("START ListViewDlgExecute");
    RegisterControlClass(ICC_PROGRESS_CLASS);
    RegisterControlClass(ICC_ANIMATE_CLASS);
    RegisterControlClass(ICC_LISTVIEW_CLASSES);
    RegisterControlClass(ICC_BAR_CLASSES);
    int code = static_cast<int>(DialogBoxParamW(GetModuleHandleW(nullptr), L"INET_SETUP_DLG", info.Owner,
                                                DownloadDlgProc, reinterpret_cast<LPARAM>(&info)));
    Log("FINISH ListViewDlgExecute, Result: \"" + std::to_string(code) + "\"");
    return code;
}

void RunInDialogThread(HWND dialog, FunctionRef<void()> work) {
    // Called from the dialog's own thread, the work runs directly. For an invalid handle
    // GetWindowThreadProcessId gives 0, which matches no thread.
    if (dialog && GetWindowThreadProcessId(dialog, nullptr) == GetCurrentThreadId()) {
        work();
        return;
    }
    // SendMessageW blocks until the dialog thread has run the work, so the address of the local
    // `work` is used only while it exists. A zero result (the window went away, or the message was
    // not handled) makes the work run here instead.
    if (!dialog || !IsWindow(dialog) || !SendMessageW(dialog, kRunInDialog, reinterpret_cast<WPARAM>(&work), 0)) {
        // The dialog is gone: nothing reads its data any more.
        work();
    }
}

void SetDlgMessage(HWND dialog, const std::string& text) {
    // Capturing by reference holds because RunInDialogThread returns only after the work has run.
    RunInDialogThread(dialog, [&] { SetText(dialog, IDC_INET_MESSAGE, text); });
}

void UpdateListView(HWND dialog) {
    RunInDialogThread(dialog, [&] {
        TLVDialogInfoTS* info = InfoOf(dialog);
        if (!info) return;
        info->Items.InsertInto(GetDlgItem(dialog, IDC_INET_LIST));
        SetStatusText(dialog, info->StatusText);
    });
}

void SetDownloadProgress(HWND dialog, const std::string& line1, const std::string& line2, int position) {
    RunInDialogThread(dialog, [&] {
        SendDlgItemMessageW(dialog, IDC_INET_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(position), 0);
        SetText(dialog, IDC_INET_LINE1, line1);
        TLVDialogInfoTS* info = InfoOf(dialog);
        // In State 3 the second line keeps the text set by SetTerminatingText; without info it is
        // always updated.
        if (!info || info->State != 3) SetText(dialog, IDC_INET_LINE2, line2);
    });
}

void ShowProgressLayout(HWND dialog) {
    // The animation window must belong to the dialog's thread, or it would
    // never be painted: it is created there.
    RunInDialogThread(dialog, [&] {
        // When the work runs on the caller because the dialog is gone, this check stops it.
        if (!IsWindow(dialog)) return;
        ShowWindow(GetDlgItem(dialog, IDC_INET_ICON), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, IDC_INET_MESSAGE), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, IDC_INET_PROGRESS), SW_SHOW);
        ShowWindow(GetDlgItem(dialog, IDC_INET_LINE1), SW_SHOW);
        ShowWindow(GetDlgItem(dialog, IDC_INET_LINE2), SW_SHOW);
        // An existing animation means an earlier call already built it, so a repeated call only
        // shows the controls again.
        if (GetDlgItem(dialog, IDC_INET_ANIMATION)) return;
        // The shell's download animation; the program's own only where the
        // shell has none.
        HWND animation = nullptr;
        HINSTANCE own = GetModuleHandleW(nullptr);
        HINSTANCE from = nullptr;
        // GetWindowHandleW does not load shell32, so it is tried only when it is already loaded.
        // The animation is created with the module as its instance, and ACM_OPENW looks up the
        // resource id in that module.
        for (HINSTANCE module : {static_cast<HINSTANCE>(GetModuleHandleW(L"shell32.dll")), own}) {
            if (!module) continue;
            animation = CreateWindowExW(0, ANIMATE_CLASSW, L"", WS_CHILD | ACS_TRANSPARENT, 0, 0, 0, 0, dialog,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_INET_ANIMATION)), module,
                                        nullptr);
            if (!animation) return;
            if (SendMessageW(animation, ACM_OPENW, 0, reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(IDR_DOWNLOAD_AVI)))) {
                from = module;
                break;
            }
            // The failed window is destroyed so that the id is free for the next try and the
            // existence check above does not find it on a later call.
            DestroyWindow(animation);
            animation = nullptr;
        }
        if (!animation) return;
        RECT a;
        GetWindowRect(animation, &a);
        int x = ChildRect(dialog, IDC_INET_LINE1).left;
        // Placed at the first line's left edge, on the dialog's top. Without ACS_CENTER the
        // control took the clip's size when it was opened, and GetWindowRect read that size.
        SetWindowPos(animation, nullptr, x, 0, a.right - a.left, a.bottom - a.top, SWP_NOZORDER);
        // In the ACM_PLAY calls below, wParam -1 repeats without end. The range 0 to 100 fails for
        // a clip with fewer frames, and 0xFFFF means the last frame, so the second call plays the
        // whole clip.
        ShowWindow(animation, SW_SHOW);
        // The shell's clip from frame 0 to 100, over and over; a shorter one
        // (and the program's own) to its last frame.
        if (from == own || !SendMessageW(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, 100)))
            SendMessageW(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, 0xFFFF));
    });
}

// Both texts are set; in State 3 SetDownloadProgress leaves the second line alone, so this text
// stays.
void SetTerminatingText(HWND dialog, const std::string& text) {
    RunInDialogThread(dialog, [&] {
        SetText(dialog, IDC_INET_LINE2, text);
        SetText(dialog, IDC_INET_MESSAGE, text);
    });
}

}  // namespace ux
