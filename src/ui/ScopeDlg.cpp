// win32-only
#include "ui/ScopeDlg.h"

#include <windows.h>

#include "resources/uxSetupStubRes.h"
#include "ui/vqDialogObj.h"

namespace ux {

namespace {

// The scope page shows the texts, checks a radio button from `user` and writes the choice back
// only on OK.
class TScopeDlg : public TSEDialog {
public:
    TScopeDlg(const TScopeTexts& texts, bool& user) : TSEDialog(nullptr, "DLG_SCOPE"), texts_(texts), user_(user) {
        Caption = texts.Caption;
    }
    void InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        TSEDialog::InitDialog(window, message, wParam, lParam);
        SetItemText(IDC_SCOPE_QUESTION, texts_.Question);
        SetItemText(IDC_SCOPE_USER, texts_.UserChoice);
        SetItemText(IDC_SCOPE_MACHINE, texts_.MachineChoice);
        if (!texts_.Ok.empty()) SetItemText(IDOK, texts_.Ok);
        if (!texts_.Cancel.empty()) SetItemText(IDCANCEL, texts_.Cancel);
        // The proposed scope is checked; OK reads back whether the user button is checked.
        CheckRadioButton(window, IDC_SCOPE_USER, IDC_SCOPE_MACHINE, user_ ? IDC_SCOPE_USER : IDC_SCOPE_MACHINE);
    }
    bool DoCommand(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (wParam == IDOK) {
            // user_ is written only here, so a cancelled page leaves the caller's value as it was
            // proposed.
            user_ = IsDlgButtonChecked(Handle, IDC_SCOPE_USER) == BST_CHECKED;
            Result = true;
            EndWith(IDOK);
            return true;
        }
        // Every id from IDCANCEL to IDCLOSE counts as a refusal before the base handles the
        // command.
        if (wParam >= IDCANCEL && wParam <= IDCLOSE) Result = false;
        return TSEDialog::DoCommand(message, wParam, lParam);
    }
    // The package's template library predates the page: the stub's own
    // template is used.
    bool Execute() override {
        TResourceModuleScope own(GetModuleHandleW(nullptr));
        return TSEDialog::Execute();
    }

private:
    const TScopeTexts& texts_;
    bool& user_;
};

}  // namespace

bool AskScope(const TScopeTexts& texts, bool& user) { return (new TScopeDlg(texts, user))->Execute(); }

}  // namespace ux
