#pragma once
// Choosing the target folder: the shell's folder browser with the package's
// captions, and the setup's own folder page (an edit field holding the
// proposed folder, a Browse button that opens the browser, OK and Cancel).
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "base/FunctionRef.h"
#include "ui/vqDialogObj.h"

namespace ux {

// Data handed to the browser's callback.
struct TBrowseDlgInit {
    HWND Owner;
    std::string Caption, Title, OkText, CancelText;
    std::string Selection;                 // the folder shown selected when it opens
    LPITEMIDLIST SelectionItem = nullptr;  // its item list, freed after the browser closed
};

// The file-system path of a shell item ("" when it has none), in its long
// form where the shell gives it.
std::string PathOfItem(LPCITEMIDLIST item);

// Shows the browser (file-system folders only), opened on path when that
// is a folder. True with the chosen folder in path; false and path
// unchanged on cancel.
bool BrowseForFolder(HWND owner, const std::string& caption, const std::string& title, const std::string& okText,
                     const std::string& cancelText, std::string& path);

// Checks the folder typed on the page: "" when it can be used, else the
// message to show (the page then stays). May adjust the folder (the
// product's own folder name appended).
using TFolderCheck = FunctionRef<std::string(std::string& folder)>;
// Adjusts a folder chosen in the browser before the edit field shows it.
using TFolderAdjust = FunctionRef<std::string(const std::string& folder)>;

// The dialog refers to its callables: they must outlive it.
class TFolderDlg : public TSEDialog {
public:
    TFolderDlg(const std::string& caption, const std::string& title, const std::string& browseText,
               const std::string& okText, const std::string& cancelText, std::string& folder, TFolderCheck check,
               TFolderAdjust adjust);
    void InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool DoCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The package's template library may lack the page: the stub's own
    // template is used then.
    bool Execute() override;

private:
    std::string title_, browseText_, okText_, cancelText_;
    std::string& folder_;
    TFolderCheck check_;
    TFolderAdjust adjust_;
};

// Shows the folder page with folder proposed; true with the accepted
// folder in folder, false when cancelled.
bool AskFolderPage(const std::string& caption, const std::string& title, const std::string& browseText,
                   const std::string& okText, const std::string& cancelText, std::string& folder, TFolderCheck check,
                   TFolderAdjust adjust);

}  // namespace ux
