#pragma once
// The prompts of the setup run that need more than a system message box: a
// notification whose button caption the package chooses, a yes/no question
// with the package's button captions, and the licence agreement. Templates
// come from ResourceModule, so a package's template library restyles them.
#include <string>

#include "ui/vqDialogObj.h"

namespace ux {

// DLG_NOTIFY: the text and one button; every command closes it.
class TMessageDlg : public TSEDialog {
public:
    TMessageDlg(HWND owner, const std::string& caption, const std::string& text, const std::string& buttonText);
    void InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool DoCommand(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::string Text, ButtonText;
};

// DLG_CONFIRM: Result is true for the Yes button only (Escape answers No).
class TConfirmDlg : public TSEDialog {
public:
    TConfirmDlg(HWND owner, const std::string& caption, const std::string& text, const std::string& yesText,
                const std::string& noText);
    void InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool DoCommand(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::string Text, YesText, NoText;
    // The question asks to throw work away: No has the focus and is the
    // default, so that an Enter meant for the page behind does not answer.
    bool DefaultNo = false;
};

// DLG_LICENSE: the agreement in a read-only field; only "&Yes" accepts.
class TLicenseDlg : public TSEDialog {
public:
    TLicenseDlg(HWND owner, const std::string& licenseText);
    void InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool DoCommand(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::string LicenseText;
    // Empty keeps the template's text.
    std::string Question, YesText, NoText;
};

// DLG_USAGE: the command-line help. Its text's lines are rows; a row with
// a tab holds two cells (a switch and what it does), one without a tab
// spans the dialog (a heading, the synopsis). The rows are made as static
// controls, the first cells in one column as wide as the widest of them,
// so that the columns line up in whatever font and script the text has;
// the dialog grows to hold every row without a break.
class TUsageDlg : public TSEDialog {
public:
    TUsageDlg(const std::string& caption, const std::string& text, const std::string& buttonText);
    void InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool DoCommand(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::string Text, ButtonText;
};

// The /? help (TUsageDlg): `usage` with its "\n" and "\t" escapes, after
// `lead` (plain text: why a command line was refused), when there is one.
// An empty caption or button text keeps the template's.
void ShowUsageBox(const std::string& caption, const std::string& lead, const std::string& usage,
                  const std::string& buttonText);

// Shows the notification; there is no answer, so the result is false. An
// empty caption or button text keeps the template's.
bool ShowNotify(const std::string& caption, const std::string& text, const std::string& buttonText);
// True exactly when the user chose Yes.
bool AskConfirm(const std::string& caption, const std::string& text, const std::string& yesText,
                const std::string& noText, bool defaultNo = false);
// True when the agreement was accepted. A host window that answers 1 to
// notification 2 shows the agreement itself; its answer to notification 3
// is then the result and no dialog appears.
// The caption, question and button texts are the package's; an empty one
// keeps the template's.
bool ShowLicense(const std::string& licenseText, const std::string& caption = std::string(),
                 const std::string& question = std::string(), const std::string& yesText = std::string(),
                 const std::string& noText = std::string());

// Grows a static text control (and the dialog with it) so that its text fits
// its width, moving every control below the text down by as much. Returns
// the growth in pixels.
int FitStaticText(HWND dialog, int textId);
// Widens a static text control (and the dialog with it) so that its longest
// line fits without breaking, as far as the screen's work area allows;
// controls below the text move right by half as much, so that they stay
// centred. Returns the growth in pixels.
int FitStaticTextWidth(HWND dialog, int textId);

}  // namespace ux
