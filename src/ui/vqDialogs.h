#pragma once
// The two dialogs of the extraction: the package password and the progress
// of long work (which reports to the host window instead, when there is one).
#include <string>

#include "base/FunctionRef.h"
#include "ui/vqDialogObj.h"

namespace ux {

// Is handed the password as typed, in UTF-8.
// The dialogs refer to their callables: they must outlive the dialog.
using TPasswordCheck = FunctionRef<bool(const std::string&)>;

class TPasswordDlg : public TSEDialog {
public:
    TPasswordDlg(HWND owner, const std::string& caption, const std::string& prompt, const std::string& errorText,
                 const std::string& okText, const std::string& cancelText, TPasswordCheck check);
    void InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool DoCommand(UINT message, WPARAM wParam, LPARAM lParam) override;

    TPasswordCheck Check;
    std::string Prompt, OkText, CancelText, ErrorText;
};

// Asks for the package password until the check accepts one (true) or the
// user cancels (false). A wrong password shows the error text and keeps the
// dialog open; typing clears the error text.
bool AskPassword(const std::string& caption, const std::string& prompt, const std::string& errorText,
                 const std::string& okText, const std::string& cancelText, TPasswordCheck check);

class TProgressDlg;
using TProgressWork = FunctionRef<void(TProgressDlg*)>;

// Shows progress while its work procedure runs (started once the dialog is
// on screen). With a host window no dialog appears: the work runs at once
// and progress goes to the host.
class TProgressDlg : public TSEDialog {
public:
    TProgressDlg(HWND owner, const std::string& caption, const std::string& text, const std::string& cancelText,
                 TProgressWork work, bool canCancel);
    void InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Codes 2..8 (Cancel, Escape) only record the wish to cancel.
    bool DoCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
    // With a host window: the work is called at once and the result is true.
    bool Execute() override;

    // position 0..100; an empty text keeps the current one. False when the
    // user (or the host) asked to cancel.
    bool SetProgress(int position, const std::string& text = std::string());
    // Stores the result and ends the dialog.
    void CloseProgress(bool result);

    // A host window shows the progress; no dialog and no question of ours.
    bool Hosted() const { return hosted_; }

    bool Cancelled = false;
    std::string Text, CancelText;
    bool CanCancel;
    bool HostSync = false;

private:
    TProgressWork work_;
    bool hosted_ = false;
};

}  // namespace ux
