// win32-only
#include "ui/AskDownload.h"

#include <windows.h>

#include "base/WideText.h"
#include "install/tsUtils.h"
#include "resources/uxSetupStubRes.h"

namespace ux {

namespace {

// Passed as the dialog's lParam and kept in GWLP_USERDATA, so the dialog procedure can reach it.
struct TAskState {
    std::string Question;
    TAskDownloadTexts Texts;
};

void SetTextIfAny(HWND dialog, int id, const std::string& text) {
    if (!text.empty()) SetDlgItemTextW(dialog, id, TWide(text));
}

// The choice is the radio button that is checked: the buttons also notify
// focus changes, and a press released outside a button checks nothing.
int CheckedChoice(HWND dialog) {
    for (int id = IDC_NEED_AUTO; id <= IDC_NEED_LOCAL; ++id)
        if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) return id - 100;
    // When no button is checked, automatic is the answer.
    return dmAutomatic;
}

INT_PTR CALLBACK AskDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_INITDIALOG find no state stored yet and get null.
    auto* state = reinterpret_cast<TAskState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    switch (message) {
        case WM_INITDIALOG:
            state = reinterpret_cast<TAskState*>(lParam);
            SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
            CenterWindow(nullptr, dialog);
            SetDlgItemTextW(dialog, IDC_NEED_QUESTION, TWide(DecodeMessageEscapes(state->Question, false)));
            SetTextIfAny(dialog, IDC_NEED_AUTO, state->Texts.Automatic);
            SetTextIfAny(dialog, IDC_NEED_MANUAL, state->Texts.Manual);
            SetTextIfAny(dialog, IDC_NEED_LOCAL, state->Texts.Local);
            SetTextIfAny(dialog, IDOK, state->Texts.Ok);
            SetTextIfAny(dialog, IDCANCEL, state->Texts.Cancel);
            // Checking the first button makes automatic the preselected choice.
            CheckRadioButton(dialog, IDC_NEED_AUTO, IDC_NEED_LOCAL, IDC_NEED_AUTO);
            return TRUE;
        case WM_COMMAND: {
            // WM_COMMAND is ignored until WM_INITDIALOG has stored the state.
            if (!state) return TRUE;
            int id = LOWORD(wParam);
            if (id == IDOK) {
                EndDialog(dialog, CheckedChoice(dialog));
            } else if (id == IDCANCEL) {
                EndDialog(dialog, dmCancel);
            } else if (id >= IDC_NEED_AUTO && id <= IDC_NEED_LOCAL && HIWORD(wParam) == BN_DOUBLECLICKED) {
                // A double click chooses the button it hit.
                CheckRadioButton(dialog, IDC_NEED_AUTO, IDC_NEED_LOCAL, id);
                // The button is checked first, so the dialog also shows the choice it returns.
                EndDialog(dialog, id - 100);
            }
            return TRUE;
        }
        default: return FALSE;
    }
}

}  // namespace

int AskDownloadMethod(const std::string& question, const TAskDownloadTexts& texts) {
    TAskState state;
    state.Question = question;
    state.Texts = texts;
    INT_PTR code = DialogBoxParamW(GetModuleHandleW(nullptr), L"NEED_DOWNLOAD_DLG", nullptr, AskDlgProc,
                                   reinterpret_cast<LPARAM>(&state));
    // A negative code from DialogBoxParamW counts as Cancel.
    return code < 0 ? dmCancel : static_cast<int>(code);
}

}  // namespace ux
