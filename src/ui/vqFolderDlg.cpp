// win32-only
#include "ui/vqFolderDlg.h"

#include <shlobj.h>

#include <memory>

#include "install/tsUtils.h"

namespace ux {

namespace {
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message != BFFM_INITIALIZED) return 0;
    auto* init = reinterpret_cast<TBrowseDlgInit*>(data);
    if (!init->Caption.empty()) SetWindowTextA(window, init->Caption.c_str());
    // The package's own button captions, so that a translated package
    // speaks one language throughout.
    if (!init->OkText.empty())
        if (HWND ok = GetDlgItem(window, IDOK)) SetWindowTextA(ok, init->OkText.c_str());
    if (!init->CancelText.empty())
        if (HWND cancel = GetDlgItem(window, IDCANCEL)) SetWindowTextA(cancel, init->CancelText.c_str());
    CenterWindowOnScreen(init->Owner, window);
    return 0;
}
}  // namespace

bool BrowseForFolder(HWND owner, const std::string& caption, const std::string& title, const std::string& okText,
                     const std::string& cancelText, std::string& path) {
    char name[MAX_PATH + 1] = {};
    auto init = std::make_unique<TBrowseDlgInit>(TBrowseDlgInit{owner, caption, title, okText, cancelText});
    BROWSEINFOA bi = {};
    bi.hwndOwner = owner;
    bi.pidlRoot = nullptr;
    bi.pszDisplayName = name;
    bi.lpszTitle = init->Title.c_str();
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    bi.lpfn = &BrowseCallback;
    bi.lParam = reinterpret_cast<LPARAM>(init.get());
    LPITEMIDLIST item = SHBrowseForFolderA(&bi);
    init.reset();
    if (!item) return false;
    bool ok = SHGetPathFromIDListA(item, name) != FALSE;
    CoTaskMemFree(item);
    if (!ok) return false;
    path = name;
    return true;
}

}  // namespace ux
