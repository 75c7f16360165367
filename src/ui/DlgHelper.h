#pragma once
// Data of the list-view dialogs of the Internet component setup: columns,
// items, texts, state and the callbacks that the dialog calls for its
// buttons. The dialog (NetDlg) only shows this data; whoever fills it
// reacts to the buttons.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/StringList.h"

namespace ux {

struct TLVColumnTS {
    std::string Caption;
    int Width = 0;  // pixels
};

class TLVColumnsTS {
public:
    void Add(const std::string& caption, int width);
    // Inserts every column, left aligned, at its position.
    void InsertInto(HWND listView) const;
    int Count() const { return static_cast<int>(items_.size()); }
    TLVColumnTS& operator[](int i) { return *items_[static_cast<std::size_t>(i)]; }

private:
    std::vector<std::unique_ptr<TLVColumnTS>> items_;
};

struct TLVItemTS {
    std::string Caption;
    TStringList SubItems;  // SubItems[0] is the second column's text
    std::string Data;      // the caller's description; not displayed
    int ImageIndex = 0;
};

class TLVItemsTS {
public:
    TLVItemTS& Add();
    void Clear();
    // Replaces every item of the list view by one per item; the texts are
    // asked for later (LVN_GETDISPINFOW).
    void InsertInto(HWND listView) const;
    // The item a display-information request is about; null when out of
    // range. The dialog is a wide window, so its list view asks in UTF-16.
    TLVItemTS* ItemFor(const NMLVDISPINFOW& request);
    int Count() const { return static_cast<int>(items_.size()); }
    TLVItemTS& operator[](int i) { return *items_[static_cast<std::size_t>(i)]; }

private:
    std::vector<std::unique_ptr<TLVItemTS>> items_;
};

// Text of one cell: sub-item 0 is the caption, sub-item k the k-th entry of
// SubItems (empty when the item has fewer).
std::string CellText(const TLVItemTS& item, int subItem);

class TLVDialogInfoTS;
using TLVCallback = std::function<void(TLVDialogInfoTS&)>;

class TLVDialogInfoTS {
public:
    TLVDialogInfoTS();  // empty lists, a new image list, State 0
    ~TLVDialogInfoTS();
    TLVDialogInfoTS(const TLVDialogInfoTS&) = delete;
    TLVDialogInfoTS& operator=(const TLVDialogInfoTS&) = delete;

    // Appends an icon to the image list; returns its index (-1 on failure).
    int AddIcon(HICON icon);

    TLVCallback OnOk;      // button 1
    TLVCallback OnCancel;  // button 2, Escape, the close box
    TLVCallback OnDone;    // WM_COMMAND with wParam 200
    HIMAGELIST ImageList = nullptr;
    HWND Window = nullptr;  // the dialog, from WM_INITDIALOG
    HWND Owner = nullptr;
    TLVColumnsTS Columns;
    TLVItemsTS Items;
    std::string StatusText;
    std::string MessageText;
    std::string OkText;
    std::string CancelText;
    // The download state: 0 waiting, 1 preparing, 2 transferring,
    // 3 terminating. Written by the dialog thread and the download worker.
    std::atomic<std::uint8_t> State{0};
};

}  // namespace ux
