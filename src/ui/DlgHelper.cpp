// win32-only
#include "ui/DlgHelper.h"

#include <cstring>

#include "base/SystemLibrary.h"
#include "base/WideText.h"

namespace ux {

void TLVColumnsTS::Add(const std::string& caption, int width) {
    auto c = std::make_unique<TLVColumnTS>();
    c->Caption = caption;
    c->Width = width;
    items_.push_back(std::move(c));
}

void TLVColumnsTS::InsertInto(HWND listView) const {
    // Column i is inserted at index i, so the columns appear in the order they were added.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // The wide caption must outlive the synchronous send, because the column only points to
        // it.
        TWide caption(items_[i]->Caption);
        LVCOLUMNW column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        column.fmt = LVCFMT_LEFT;
        column.cx = items_[i]->Width;
        column.pszText = const_cast<wchar_t*>(caption.c_str());
        SendMessageW(listView, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
}

TLVItemTS& TLVItemsTS::Add() {
    items_.push_back(std::make_unique<TLVItemTS>());
    return *items_.back();
}

void TLVItemsTS::Clear() { items_.clear(); }

void TLVItemsTS::InsertInto(HWND listView) const {
    // Old rows are removed first, so the list view holds exactly these items.
    SendMessageW(listView, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        // The list view asks for each cell's text through a display-info request instead of
        // storing it, which ItemFor and CellText answer.
        item.pszText = LPSTR_TEXTCALLBACKW;
        item.iImage = items_[i]->ImageIndex;
        SendMessageW(listView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

TLVItemTS* TLVItemsTS::ItemFor(const NMLVDISPINFOW& request) {
    int i = request.item.iItem;
    // An index outside the list gives null.
    if (i < 0 || i >= Count()) return nullptr;
    return items_[static_cast<std::size_t>(i)].get();
}

std::string CellText(const TLVItemTS& item, int subItem) {
    // Subitem 0 is the caption and subitem k is SubItems[k - 1]; for example, subitem 2 gives
    // SubItems[1], and any index past the last subitem gives empty text.
    if (subItem <= 0) return item.Caption;
    if (subItem > item.SubItems.Count()) return {};
    return item.SubItems[subItem - 1];
}

// The 16x16 masked list starts with room for 4 images and grows by 4 at a time.
TLVDialogInfoTS::TLVDialogInfoTS() { ImageList = SysImageListCreate(16, 16, ILC_MASK, 4, 4); }

TLVDialogInfoTS::~TLVDialogInfoTS() {
    if (ImageList) SysImageListDestroy(ImageList);
}

// Gives -1 when the image list could not be created.
int TLVDialogInfoTS::AddIcon(HICON icon) { return ImageList ? SysImageListAddIcon(ImageList, icon) : -1; }

}  // namespace ux
