#pragma once
// Modal dialogs built from dialog templates, driven by a small one-shot
// object that owns the dialog's texts and answers its messages; and the
// process-wide state that the dialogs and every setup step read.
#include <windows.h>

#include <exception>
#include <string>

namespace ux {

// ---- process-wide state (zero at start; set by the stub's entry point) ----
// Window of a hosting program given with "/wnd:"; null when absent.
extern HWND HostWindow;
// Set from the package header: prompts become event-log entries.
extern bool SilentMode;
// Set from the package header (its additions bit): false for a package
// written in the classic format, which then gets only the classic
// behaviour; the fault mends apply to every package alike.
extern bool PackageAdditions;
// Set when the user (or the host) cancels the file extraction.
extern bool ExtractionCancelled;
// Module the dialog templates are loaded from: the stub itself, or the
// package's template library.
extern HMODULE ResourceModule;
// When set, the icon every dialog shows in its picture in place of the one
// its template names: the uninstaller a packed setup wrote shows its own
// program's icon, not that of the product whose setup wrote it.
extern HICON DialogIcon;

// Loads dialog templates from `module` while it lives, then from the
// module that was set before: a dialog whose template only the program
// itself holds, whatever library the package brought.
class TResourceModuleScope {
public:
    explicit TResourceModuleScope(HMODULE module) : saved_(ResourceModule) { ResourceModule = module; }
    ~TResourceModuleScope() { ResourceModule = saved_; }
    TResourceModuleScope(const TResourceModuleScope&) = delete;
    TResourceModuleScope& operator=(const TResourceModuleScope&) = delete;

private:
    HMODULE saved_;
};

// Message to the host window (wParam = code); a dialog also posts it to
// itself once it is on screen.
inline constexpr UINT HostNotify = WM_USER + 100;

// Posts HostNotify(code, 0) to the host window, if one is set and still a
// window.
void PostHostNotify(int code);
// Sends HostNotify(code, lParam) to the host window and returns its answer;
// 0 when there is no host window.
LRESULT SendHostNotify(int code, LPARAM lParam = 0);

// Base of every modal prompt. One-shot: create with new, call Execute,
// which destroys the object when the dialog has closed.
class TDialogObj {
public:
    TDialogObj(HWND owner, const char* templateName);
    virtual ~TDialogObj();
    TDialogObj(const TDialogObj&) = delete;
    TDialogObj& operator=(const TDialogObj&) = delete;

    virtual void SetItemText(int id, const std::string& text);
    virtual void InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Codes 2..8 (IDCANCEL..IDCLOSE) end the dialog with that code.
    virtual bool DoCommand(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void DoShow(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool DoMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Shows the dialog modally, destroys the object and returns Result. An
    // exception thrown by OnShow closes the dialog and is raised here.
    virtual bool Execute();

    const char* TemplateName;  // a resource name of plain ASCII
    HWND Owner;
    HWND Handle = nullptr;
    bool Result = false;
    std::string Caption;
    // Called once the dialog is on screen.
    void (*OnShow)(TDialogObj*) = nullptr;
    bool Centre = true;

protected:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void EndWith(INT_PTR code);
    std::exception_ptr pending_;
};

// A dialog that first handles one waiting message of the thread's queue.
class TSEDialog : public TDialogObj {
public:
    using TDialogObj::TDialogObj;
    bool Execute() override;
};

}  // namespace ux
