// win32-only
#include "ui/vqDialogObj.h"

#include "base/WideText.h"
#include "install/tsUtils.h"
#include "resources/uxSetupStubRes.h"

namespace ux {

HWND HostWindow = nullptr;
bool SilentMode = false;
bool PackageAdditions = false;
bool ExtractionCancelled = false;
HMODULE ResourceModule = nullptr;
HICON DialogIcon = nullptr;

// Posts without waiting for an answer, so the host cannot reply; IsWindow skips a handle given
// with "/wnd:" that is no longer a window.
void PostHostNotify(int code) {
    if (HostWindow && IsWindow(HostWindow)) PostMessageW(HostWindow, HostNotify, static_cast<WPARAM>(code), 0);
}

// Blocks until the host's window procedure answers, so a 0 from a host cannot be told apart from
// having no host at all.
LRESULT SendHostNotify(int code, LPARAM lParam) {
    if (!HostWindow || !IsWindow(HostWindow)) return 0;
    return SendMessageW(HostWindow, HostNotify, static_cast<WPARAM>(code), lParam);
}

TDialogObj::TDialogObj(HWND owner, const char* templateName) : TemplateName(templateName), Owner(owner) {}

TDialogObj::~TDialogObj() = default;

void TDialogObj::SetItemText(int id, const std::string& text) {
    if (HWND item = GetDlgItem(Handle, id)) SetWindowTextW(item, TWide(text));
}

void TDialogObj::InitDialog(HWND window, UINT, WPARAM, LPARAM) {
    Handle = window;
    // Removing WS_SYSMENU takes away the caption's close box, so the dialog ends only through its
    // own commands or EndWith.
    SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) & ~WS_SYSMENU);
    if (!Caption.empty()) SetWindowTextW(window, TWide(Caption));
    if (Centre) CenterWindowOnScreen(Owner, window);
}

bool TDialogObj::DoCommand(UINT, WPARAM wParam, LPARAM) {
    // IDCANCEL is 2 and IDCLOSE is 8; IDOK (1) falls outside, so each subclass decides what OK
    // means. The whole wParam is compared, so a notification with a nonzero high word never
    // matches.
    if (wParam >= IDCANCEL && wParam <= IDCLOSE) {
        EndWith(static_cast<INT_PTR>(wParam));
        return true;
    }
    return false;
}

void TDialogObj::DoShow(UINT, WPARAM, LPARAM) {}

bool TDialogObj::DoMessage(UINT, WPARAM, LPARAM) { return false; }

void TDialogObj::EndWith(INT_PTR code) {
    if (Handle) EndDialog(Handle, code);
}

INT_PTR CALLBACK TDialogObj::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // GWLP_USERDATA is still zero for messages that arrive before WM_INITDIALOG, which is why
    // every branch below checks self.
    auto* self = reinterpret_cast<TDialogObj*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_INITDIALOG:
            // Here lParam is the value Execute passed to DialogBoxParamW, that is, the object
            // itself.
            self = reinterpret_cast<TDialogObj*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            // Before the dialog's own set-up, which may choose another.
            if (DialogIcon)
                SendDlgItemMessageW(window, IDC_ICON_PICTURE, STM_SETICON, reinterpret_cast<WPARAM>(DialogIcon), 0);
            self->InitDialog(window, message, wParam, lParam);
            return TRUE;
        case WM_SHOWWINDOW:
            if (!self) return FALSE;
            self->DoShow(message, wParam, lParam);
            SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            // The dialog posts HostNotify to itself (wParam 0), so it is handled after the show;
            // that is where OnShow starts.
            PostMessageW(window, HostNotify, 0, 0);
            return FALSE;
        case HostNotify:
            if (!self) return FALSE;
            SetForegroundWindow(window);
            // OnShow is cleared before it is called, so a later HostNotify, such as one after
            // another WM_SHOWWINDOW, never runs it twice. Once an error is pending, no work
            // starts.
            if (self->OnShow && !self->pending_) {
                // The work runs inside the dialog's own message handling; an
                // error must not unwind through the system's frames.
                auto onShow = self->OnShow;
                self->OnShow = nullptr;
                try {
                    onShow(self);
                } catch (...) {
                    // The exception is kept and the dialog ends with code 0; Execute raises it
                    // again after DialogBoxParamW returns.
                    self->pending_ = std::current_exception();
                    self->EndWith(0);
                }
            }
            return TRUE;
        case WM_COMMAND:
            if (!self) return FALSE;
            return self->DoCommand(message, wParam, lParam) ? TRUE : FALSE;
        default:
            if (!self) return FALSE;
            // FALSE hands every message a subclass leaves unhandled to the system's default dialog
            // handling.
            return self->DoMessage(message, wParam, lParam) ? TRUE : FALSE;
    }
}

bool TDialogObj::Execute() {
    // A null TemplateName (a hosted TProgressDlg leaves it so) shows nothing but still destroys
    // the object.
    if (!TemplateName) {
        delete this;
        return false;
    }
    // A wide dialog: its controls take and give UTF-16, whatever the
    // system's code page.
    DialogBoxParamW(ResourceModule, TWide(TemplateName), Owner, &TDialogObj::DialogProc,
                    reinterpret_cast<LPARAM>(this));
    // Result and pending_ are copied first because delete this ends their lifetime.
    bool result = Result;
    std::exception_ptr pending = pending_;
    delete this;
    // The exception is raised only after the object is gone, so nothing leaks while it unwinds.
    if (pending) std::rethrow_exception(pending);
    return result;
}

bool TSEDialog::Execute() {
    PumpMessages();
    return TDialogObj::Execute();
}

}  // namespace ux
