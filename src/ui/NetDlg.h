#pragma once
// The download dialog of the Internet component setup (INET_SETUP_DLG): a
// resizable window with the list of components, a status bar and a
// message, switched to a progress bar, two progress lines and an animation
// once the download runs. It shows a TLVDialogInfoTS and calls its
// callbacks; it never ends by itself (the callbacks call EndDialog).
#include <windows.h>

#include <string>

#include "base/FunctionRef.h"
#include "ui/DlgHelper.h"

namespace ux {

// Registers the common controls the dialog needs, shows it modally from
// the program's own module and returns its end code.
int ListViewDlgExecute(TLVDialogInfoTS& info);

// Operations on the running dialog. Each is carried out by the dialog's
// thread (the calls send messages), so the download worker may call them.
void SetDlgMessage(HWND dialog, const std::string& text);
// Re-inserts the items and shows StatusText in the status bar.
void UpdateListView(HWND dialog);
// In State 3 the second line keeps the terminating text.
void SetDownloadProgress(HWND dialog, const std::string& line1, const std::string& line2, int position);
// Hides the icon and the message, shows the progress bar, the two lines and
// the animation.
void ShowProgressLayout(HWND dialog);
void SetTerminatingText(HWND dialog, const std::string& text);

// Runs `work` on the dialog's thread and returns when it is done: how
// another thread changes the dialog's data (the item list) without racing
// the list view that reads it. Runs it at once when the dialog is gone.
void RunInDialogThread(HWND dialog, FunctionRef<void()> work);

}  // namespace ux
