#pragma once
// The shell's folder browser with the package's captions.
#include <windows.h>

#include <string>

namespace ux {

// Data handed to the browser's callback.
struct TBrowseDlgInit {
    HWND Owner;
    std::string Caption, Title, OkText, CancelText;
};

// Shows the browser (file-system folders only, no initial selection). True
// with the chosen folder in path; false and path unchanged on cancel.
bool BrowseForFolder(HWND owner, const std::string& caption, const std::string& title, const std::string& okText,
                     const std::string& cancelText, std::string& path);

}  // namespace ux
