// win32-only
#include "ui/vqDialogs.h"

#include <commctrl.h>

#include "base/WideText.h"
#include "install/tsUtils.h"
#include "resources/uxSetupStubRes.h"

namespace ux {

namespace {
// The limit counts UTF-16 units; the buffer in DoCommand adds one for the terminator.
constexpr int kMaxPassword = 128;
}

// ---- password ----

TPasswordDlg::TPasswordDlg(HWND owner, const std::string& caption, const std::string& prompt,
                           const std::string& errorText, const std::string& okText, const std::string& cancelText,
                           TPasswordCheck check)
    : TSEDialog(owner, "DLG_PASSWORD"),
      Check(check),
      Prompt(prompt),
      OkText(okText),
      CancelText(cancelText),
      ErrorText(errorText) {
    // The base's InitDialog writes Caption to the title bar.
    Caption = caption;
}

void TPasswordDlg::InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TSEDialog::InitDialog(window, message, wParam, lParam);
    SetItemText(IDC_PSW_PROMPT, Prompt);
    SetItemText(IDOK, OkText);
    SetItemText(IDCANCEL, CancelText);
    SetItemText(IDC_PSW_ERROR, std::string());
    // With the edit limited to kMaxPassword units, GetDlgItemTextW below never has to cut a
    // password short.
    SendDlgItemMessageW(window, IDC_PSW_EDIT, EM_LIMITTEXT, kMaxPassword, 0);
}

bool TPasswordDlg::DoCommand(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only EN_CHANGE is handled: any edit clears the error text. Other notifications from the edit
    // fall through to the system.
    if (LOWORD(wParam) == IDC_PSW_EDIT) {
        if (HIWORD(wParam) != EN_CHANGE) return false;
        SetItemText(IDC_PSW_ERROR, std::string());
        return true;
    }
    if (wParam == IDOK) {
        wchar_t buf[kMaxPassword + 1] = {};
        // n counts the units copied without the terminator, at most 128, so Utf8 converts exactly
        // the typed text.
        int n = GetDlgItemTextW(Handle, IDC_PSW_EDIT, buf, kMaxPassword + 1);
        // An empty Check counts as a refusal; the dialog then only ends through Cancel.
        if (Check && Check(Utf8(buf, n))) {
            Result = true;
            EndWith(IDOK);
            return true;
        }
        SetItemText(IDC_PSW_ERROR, ErrorText);
        HWND edit = GetDlgItem(Handle, IDC_PSW_EDIT);
        SetFocus(edit);
        // The whole wrong password is selected, so the next keystroke replaces it.
        SendMessageW(edit, EM_SETSEL, 0, -1);
        return true;
    }
    if (wParam >= IDCANCEL && wParam <= IDCLOSE) Result = false;
    return TSEDialog::DoCommand(message, wParam, lParam);
}

bool AskPassword(const std::string& caption, const std::string& prompt, const std::string& errorText,
                 const std::string& okText, const std::string& cancelText, TPasswordCheck check) {
    // The dialog has no owner, and Execute destroys it before returning.
    return (new TPasswordDlg(nullptr, caption, prompt, errorText, okText, cancelText, check))->Execute();
}

// ---- progress ----

TProgressDlg::TProgressDlg(HWND owner, const std::string& caption, const std::string& text,
                           const std::string& cancelText, TProgressWork work, bool canCancel)
    : TSEDialog(owner, nullptr), Text(text), CancelText(cancelText), CanCancel(canCancel), work_(work) {
    // A hosted dialog keeps TemplateName null and sets no OnShow; its own Execute runs the work
    // directly instead.
    if (HostWindow) {
        // The host shows progress itself; no dialog is made.
        hosted_ = true;
        // The host answers code 1 with 1 when it wants progress sent and answered, which makes
        // HostSync true. Any other answer, or a host that is no longer a window, leads to posted
        // progress.
        if (IsWindow(HostWindow)) HostSync = SendHostNotify(1, 0) == 1;
        return;
    }
    TemplateName = "DLG_PROGRESS";
    Caption = caption;
    // A lambda that captures nothing converts to the plain function pointer OnShow needs. The work
    // then runs inside DialogProc's HostNotify branch.
    OnShow = [](TDialogObj* d) {
        auto* self = static_cast<TProgressDlg*>(d);
        if (self->work_) self->work_(self);
    };
}

void TProgressDlg::InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TSEDialog::InitDialog(window, message, wParam, lParam);
    SetItemText(IDC_PROGRESS_TEXT, Text);
    SetItemText(IDCANCEL, CancelText);
    if (!CanCancel) EnableWindow(GetDlgItem(window, IDCANCEL), FALSE);
    SetProgress(3);
}

bool TProgressDlg::DoCommand(UINT, WPARAM wParam, LPARAM) {
    if (wParam >= IDCANCEL && wParam <= IDCLOSE) {
        // Escape reaches here even when the Cancel button is disabled.
        if (CanCancel) Cancelled = true;
        // The code is always claimed, so the base never ends the dialog on Escape even when
        // cancelling is not allowed.
        return true;
    }
    return false;
}

bool TProgressDlg::Execute() {
    if (!hosted_) return TSEDialog::Execute();
    // The guard deletes the object when the work returns or throws, keeping the one-shot rule of
    // the dialog path.
    struct Deleter {
        TProgressDlg* p;
        ~Deleter() { delete p; }
    } guard{this};
    if (work_) work_(this);
    return true;
}

bool TProgressDlg::SetProgress(int position, const std::string& text) {
    if (hosted_) {
        // In synchronous mode a host answer of 0 means go on, and any other answer means cancel;
        // for example, an answer of 1 makes this return false. A vanished host means go on.
        if (HostSync) return HostWindow && IsWindow(HostWindow) ? SendHostNotify(0, position) == 0 : true;
        // Posted progress gets no answer, so in this mode the host cannot cancel.
        if (HostWindow && IsWindow(HostWindow)) PostMessageW(HostWindow, HostNotify, 0, static_cast<LPARAM>(position));
        return true;
    }
    // Building the string from c_str() cuts the text at its first NUL, so "a\0b" shows as "a".
    if (!text.empty()) SetItemText(IDC_PROGRESS_TEXT, std::string(text.c_str()));
    SendDlgItemMessageW(Handle, IDC_PROGRESS_BAR, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    // A Cancel pressed while the work was busy is still waiting in the
    // queue: handle it now, so that the work stops at this step and not
    // one step later.
    for (int i = 0; i < 64 && IsWindowVisible(Handle) && PumpMessages() != 0; ++i) {
    }
    // Cancelled is read after the pump, so a Cancel that was waiting in the queue already counts
    // here.
    return !Cancelled;
}

void TProgressDlg::CloseProgress(bool result) {
    Result = result;
    // EndDialog only marks the dialog to end; the modal loop closes it once the work has returned
    // to DialogProc. In hosted mode Execute returns true whatever Result is.
    if (!hosted_) EndWith(IDOK);
}

}  // namespace ux
