// win32-only
#include "ui/vqFolderDlg.h"

#include <shlobj.h>

#include <memory>
#include <vector>

#include "base/WideText.h"
#include "install/tsUtils.h"
#include "resources/uxSetupStubRes.h"

namespace ux {

namespace {
constexpr const wchar_t* kSelectionProp = L"uxSelection";
constexpr UINT_PTR kSelectionTimer = 0x7578;
// The longest path the system takes: a pasted path arrives whole, and the
// page's check decides about a folder that cannot be used.
constexpr WPARAM kLongestPath = 32767;

// Once more, a moment after the browser opened: some shells fill the tree
// after their first notice and lose a selection made in it.
void CALLBACK SelectAgain(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    if (auto item = static_cast<LPITEMIDLIST>(GetPropW(window, kSelectionProp))) {
        SendMessageW(window, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(item));
        RemovePropW(window, kSelectionProp);
    }
}

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message != BFFM_INITIALIZED) return 0;
    auto* init = reinterpret_cast<TBrowseDlgInit*>(data);
    if (!init->Caption.empty()) SetWindowTextW(window, TWide(init->Caption));
    // The package's own button captions, so that a translated package
    // speaks one language throughout.
    if (!init->OkText.empty())
        if (HWND ok = GetDlgItem(window, IDOK)) SetWindowTextW(ok, TWide(init->OkText));
    if (!init->CancelText.empty())
        if (HWND cancel = GetDlgItem(window, IDCANCEL)) SetWindowTextW(cancel, TWide(init->CancelText));
    // Opens where the setup would install, not on an unopened tree; the
    // tree takes the focus so that the selection shows.
    if (!init->Selection.empty()) {
        // Selected by its item list: the path form misses folders whose
        // names hold blanks on some shells.
        // The list stays alive until the browser has closed: the shell may
        // still walk it while the tree fills.
        TWide selection(init->Selection);
        if (!init->SelectionItem && FAILED(SHParseDisplayName(selection, nullptr, &init->SelectionItem, 0, nullptr)))
            init->SelectionItem = nullptr;
        if (init->SelectionItem) {
            SendMessageW(window, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(init->SelectionItem));
            SetPropW(window, kSelectionProp, init->SelectionItem);
            SetTimer(window, kSelectionTimer, 150, &SelectAgain);
        } else {
            SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(selection.c_str()));
        }
        if (HWND tree = FindWindowExW(window, nullptr, L"SysTreeView32", nullptr))
            PostMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tree), TRUE);
    }
    CenterWindowOnScreen(init->Owner, window);
    return 0;
}

// The deepest folder of path that exists: the browser can select only that.
std::string ExistingPart(std::string path) {
    while (path.size() > 3) {
        while (path.size() > 3 && path.back() == '\\') path.pop_back();
        DWORD a = FileAttributesAt(path);
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return path;
        std::size_t slash = path.find_last_of('\\');
        if (slash == std::string::npos) return std::string();
        path.erase(slash);
    }
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) + "\\" : std::string();
}
}  // namespace

std::string PathOfItem(LPCITEMIDLIST item) {
    // The long form: a folder deeper than MAX_PATH characters is still a
    // folder.
    if (!item) return std::string();
    TWideBuffer path(static_cast<std::size_t>(kLongestPath) + 1);
    if (!SHGetPathFromIDListEx(item, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT))
        return std::string();
    return Utf8(path.data());
}

bool BrowseForFolder(HWND owner, const std::string& caption, const std::string& title, const std::string& okText,
                     const std::string& cancelText, std::string& path) {
    wchar_t name[MAX_PATH + 1] = {};
    auto init = std::make_unique<TBrowseDlgInit>(
        TBrowseDlgInit{owner, caption, title, okText, cancelText, ExistingPart(path), nullptr});
    TWide wideTitle(init->Title);
    BROWSEINFOW bi = {};
    bi.hwndOwner = owner;
    bi.pidlRoot = nullptr;
    bi.pszDisplayName = name;
    bi.lpszTitle = wideTitle;
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    bi.lpfn = &BrowseCallback;
    bi.lParam = reinterpret_cast<LPARAM>(init.get());
    LPITEMIDLIST item = SHBrowseForFolderW(&bi);
    if (init->SelectionItem) CoTaskMemFree(init->SelectionItem);
    init.reset();
    if (!item) return false;
    std::string chosen = PathOfItem(item);
    CoTaskMemFree(item);
    if (chosen.empty()) return false;
    path = chosen;
    return true;
}

// ---- the folder page ----

TFolderDlg::TFolderDlg(const std::string& caption, const std::string& title, const std::string& browseText,
                       const std::string& okText, const std::string& cancelText, std::string& folder,
                       TFolderCheck check, TFolderAdjust adjust)
    : TSEDialog(nullptr, "DLG_FOLDER"),
      title_(title),
      browseText_(browseText),
      okText_(okText),
      cancelText_(cancelText),
      folder_(folder),
      check_(std::move(check)),
      adjust_(std::move(adjust)) {
    Caption = caption;
}

void TFolderDlg::InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TSEDialog::InitDialog(window, message, wParam, lParam);
    SetItemText(IDC_FOLDER_TITLE, title_);
    if (!browseText_.empty()) SetItemText(IDC_FOLDER_BROWSE, browseText_);
    if (!okText_.empty()) SetItemText(IDOK, okText_);
    if (!cancelText_.empty()) SetItemText(IDCANCEL, cancelText_);
    HWND edit = GetDlgItem(window, IDC_FOLDER_EDIT);
    SendMessageW(edit, EM_LIMITTEXT, kLongestPath, 0);
    SetWindowTextW(edit, TWide(folder_));
    // The proposed folder is selected, so typing replaces it.
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

bool TFolderDlg::DoCommand(UINT message, WPARAM wParam, LPARAM lParam) {
    auto editText = [this] {
        // Read whole, however long: a cut path would name another folder.
        HWND edit = GetDlgItem(Handle, IDC_FOLDER_EDIT);
        TWideBuffer text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1);
        std::string s = Utf8(text.data(), GetWindowTextW(edit, text.data(), static_cast<int>(text.size())));
        // Blanks around a typed path are no part of it.
        std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    if (LOWORD(wParam) == IDC_FOLDER_BROWSE && HIWORD(wParam) == BN_CLICKED) {
        std::string path = editText();
        if (BrowseForFolder(Handle, Caption, title_, okText_, cancelText_, path)) {
            if (adjust_) path = adjust_(path);
            SetDlgItemTextW(Handle, IDC_FOLDER_EDIT, TWide(path));
        }
        SetFocus(GetDlgItem(Handle, IDC_FOLDER_EDIT));
        return true;
    }
    if (wParam == IDOK) {
        std::string path = editText();
        std::string why = check_ ? check_(path) : std::string();
        if (!why.empty()) {
            ShowMessageBox(Handle, why, Caption, MB_ICONEXCLAMATION | MB_OK);
            HWND edit = GetDlgItem(Handle, IDC_FOLDER_EDIT);
            SetFocus(edit);
            SendMessageW(edit, EM_SETSEL, 0, -1);
            return true;
        }
        folder_ = path;
        Result = true;
        EndWith(IDOK);
        return true;
    }
    if (wParam >= IDCANCEL && wParam <= IDCLOSE) Result = false;
    return TSEDialog::DoCommand(message, wParam, lParam);
}

bool TFolderDlg::Execute() {
    HMODULE templates = ResourceModule;
    if (!FindResourceW(templates, TWide(TemplateName), MAKEINTRESOURCEW(5))) templates = GetModuleHandleW(nullptr);
    TResourceModuleScope own(templates);
    return TSEDialog::Execute();
}

bool AskFolderPage(const std::string& caption, const std::string& title, const std::string& browseText,
                   const std::string& okText, const std::string& cancelText, std::string& folder, TFolderCheck check,
                   TFolderAdjust adjust) {
    return (new TFolderDlg(caption, title, browseText, okText, cancelText, folder, check, adjust))
        ->Execute();
}

}  // namespace ux
