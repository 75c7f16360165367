// win32-only
#include "ui/uxSetupDialogsSL.h"

#include <algorithm>
#include <vector>

#include "base/WideText.h"
#include "install/tsUtils.h"
#include "resources/uxSetupStubRes.h"

namespace ux {

namespace {

// The owner of every prompt of the setup: none.
constexpr HWND kNoOwner = nullptr;

void SetButtonText(TDialogObj& dialog, int id, const std::string& text) {
    // An empty caption would leave a blank button; keep the template's.
    if (!text.empty()) dialog.SetItemText(id, text);
}

}  // namespace

namespace {

// A static control's text, its place in the dialog and a device context
// with its font selected: what both fitting directions measure with.
struct TStaticMeasure {
    HWND text;
    RECT place;
    TWideBuffer chars;  // measured as the control draws them: UTF-16
    int length = 0;
    HDC dc = nullptr;
    HGDIOBJ oldFont = nullptr;

    // Reads the text with the count that GetWindowTextW actually copied, into a buffer one larger
    // for the terminator. The control's own font is selected into its DC so that the measurements
    // match what it draws.
    TStaticMeasure(HWND dialog, HWND control) : text(control) {
        GetWindowRect(text, &place);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
        length = GetWindowTextLengthW(text);
        chars.Resize(static_cast<std::size_t>(length) + 1);
        length = GetWindowTextW(text, chars.data(), length + 1);
        dc = GetDC(text);
        oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(text, WM_GETFONT, 0, 0)));
    }
    // Restores the previous font before releasing the DC; copying is deleted so that the DC is
    // released only once.
    ~TStaticMeasure() {
        SelectObject(dc, oldFont);
        ReleaseDC(text, dc);
    }
    TStaticMeasure(const TStaticMeasure&) = delete;
    TStaticMeasure& operator=(const TStaticMeasure&) = delete;
};

// Moves every control that stands below `below` by (dx, dy), except `skip`.
void MoveControlsBelow(HWND dialog, HWND skip, LONG below, int dx, int dy) {
    // Tops are compared in dialog client coordinates. Controls beside the text (top above `below`)
    // keep their place, and only positions change, never sizes.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == skip) continue;
        RECT c;
        GetWindowRect(child, &c);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&c), 2);
        if (c.top >= below) SetWindowPos(child, nullptr, c.left + dx, c.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
}

}  // namespace

// Measures the wrapped height at the control's current width. Example: a control 200 wide and 40
// high whose text needs 64 gives grow 24; controls whose top is at or below the old bottom move
// down 24, the text becomes 64 high and the dialog 24 taller. Text that already fits returns 0 and
// changes nothing.
int FitStaticText(HWND dialog, int textId) {
    HWND text = GetDlgItem(dialog, textId);
    if (!text) return 0;
    RECT r;
    int grow;
    {
        // The measure lives only in this block, so its DC is released before anything moves.
        TStaticMeasure m(dialog, text);
        r = m.place;
        RECT need{0, 0, r.right - r.left, 0};
        DrawTextW(m.dc, m.chars.data(), m.length, &need, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
        grow = (need.bottom - need.top) - (r.bottom - r.top);
    }
    if (grow <= 0) return 0;
    // Everything that stands below the text moves down with it.
    MoveControlsBelow(dialog, text, r.bottom, 0, grow);
    SetWindowPos(text, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + grow, SWP_NOMOVE | SWP_NOZORDER);
    RECT w;
    GetWindowRect(dialog, &w);
    SetWindowPos(dialog, nullptr, 0, 0, w.right - w.left, w.bottom - w.top + grow, SWP_NOMOVE | SWP_NOZORDER);
    return grow;
}

int FitStaticTextWidth(HWND dialog, int textId) {
    HWND text = GetDlgItem(dialog, textId);
    if (!text) return 0;
    RECT r;
    int widest = 0;
    {
        TStaticMeasure m(dialog, text);
        r = m.place;
        // Splits at each CR or LF and measures each line alone; a CR LF pair yields an empty
        // segment between the two, which measures 0 and changes nothing.
        for (int start = 0; start <= m.length;) {
            int end = start;
            while (end < m.length && m.chars[end] != L'\r' && m.chars[end] != L'\n') ++end;
            RECT need{0, 0, 0, 0};
            if (end > start)
                DrawTextW(m.dc, m.chars.data() + start, end - start, &need,
                          DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
            if (need.right > widest) widest = need.right;
            start = end + 1;
        }
    }
    RECT w, area;
    GetWindowRect(dialog, &w);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    int grow = std::min(widest - static_cast<int>(r.right - r.left),
                        static_cast<int>((area.right - area.left) - (w.right - w.left)) - 16);
    if (grow <= 0) return 0;
    // The controls below the text stay centred under it.
    MoveControlsBelow(dialog, text, r.bottom, grow / 2, 0);
    SetWindowPos(text, nullptr, 0, 0, r.right - r.left + grow, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(dialog, nullptr, 0, 0, w.right - w.left + grow, w.bottom - w.top, SWP_NOMOVE | SWP_NOZORDER);
    return grow;
}

// ---- notification ----

TMessageDlg::TMessageDlg(HWND owner, const std::string& caption, const std::string& text, const std::string& buttonText)
    : TSEDialog(owner, "DLG_NOTIFY"), Text(text), ButtonText(buttonText) {
    Caption = caption;
}

void TMessageDlg::InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The text is set and fitted before the base centres the dialog.
    Handle = window;
    SetItemText(IDC_MSG_TEXT, Text);
    SetButtonText(*this, IDOK, ButtonText);
    // Fitting comes after the text is set, because it measures the control's current text.
    FitStaticText(window, IDC_MSG_TEXT);
    TSEDialog::InitDialog(window, message, wParam, lParam);
}

// Any command, Escape included, ends the dialog with code 0.
bool TMessageDlg::DoCommand(UINT, WPARAM, LPARAM) {
    EndWith(0);
    return true;
}

// ---- command-line help ----

TUsageDlg::TUsageDlg(const std::string& caption, const std::string& text, const std::string& buttonText)
    : TSEDialog(nullptr, "DLG_USAGE"), Text(text), ButtonText(buttonText) {
    Caption = caption;
}

void TUsageDlg::InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Handle = window;
    SetButtonText(*this, IDOK, ButtonText);
    HWND first = GetDlgItem(window, IDC_MSG_TEXT);
    HWND ok = GetDlgItem(window, IDOK);
    if (first && ok) {
        // The template's text control gives where the rows start, their
        // font and the line height; the rows are controls of the same kind.
        RECT origin, button, frame, client;
        GetWindowRect(first, &origin);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&origin), 2);
        GetWindowRect(ok, &button);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&button), 2);
        // The template control's font: the rows are given it, and the DC measures with it.
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(first, WM_GETFONT, 0, 0));
        HDC dc = GetDC(window);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW metrics;
        GetTextMetricsW(dc, &metrics);
        const int lineHeight = metrics.tmHeight;
        const int gap = metrics.tmAveCharWidth * 3;
        // Each row in turn: its first cell, and its second after a tab
        // (none: a row across). Measured in one pass, made in a second.
        const std::string all = ReplaceAll(Text, "\r\n", "\n");
        // Calls take(left, right, split) for each line. The loop runs until at passes the size, so
        // a text ending in a line break yields a final empty row, and an empty text yields one
        // empty row. A tab counts only before the line's end; npos from find is never less than
        // end.
        auto eachRow = [&all](auto&& take) {
            for (std::size_t at = 0; at <= all.size();) {
                std::size_t end = all.find('\n', at);
                if (end == std::string::npos) end = all.size();
                const std::size_t tab = all.find('\t', at);
                if (tab < end) take(all.substr(at, tab - at), all.substr(tab + 1, end - tab - 1), true);
                else take(all.substr(at, end - at), std::string(), false);
                at = end + 1;
            }
        };
        auto widthOf = [dc](const std::string& text) {
            SIZE size{0, 0};
            const TWide wide(text);
            if (wide.size() > 0) GetTextExtentPoint32W(dc, wide, wide.size(), &size);
            return static_cast<int>(size.cx);
        };
        int column = 0, widest = 0;
        // First pass: the first column is as wide as the widest left cell of the tabbed rows.
        eachRow([&](const std::string& left, const std::string&, bool split) {
            if (split) column = std::max(column, widthOf(left));
        });
        // Second pass: a tabbed row is the column, the gap and its right cell; a row across is its
        // own width. Example: column 120, gap 18 and right cell 200 give 338.
        eachRow([&](const std::string& left, const std::string& right, bool split) {
            widest = std::max(widest, split ? column + gap + widthOf(right) : widthOf(left));
        });
        SelectObject(dc, old);
        ReleaseDC(window, dc);
        int y = static_cast<int>(origin.top);
        auto cell = [&](const std::string& text, int x, int width) {
            HWND control = CreateWindowExW(0, L"STATIC", TWide(text), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, x,
                                           y, width, lineHeight, window, nullptr, nullptr, nullptr);
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        };
        // Third pass: makes the controls; an empty row across makes none but still advances y,
        // which leaves a blank line.
        eachRow([&](const std::string& left, const std::string& right, bool split) {
            if (split) {
                cell(left, origin.left, column);
                // The right cell is as wide as the rest of the widest row, plus one pixel.
                cell(right, origin.left + column + gap, widest - column - gap + 1);
            } else if (!left.empty()) {
                cell(left, origin.left, widest + 1);
            }
            y += lineHeight;
        });
        // The template's control served only as a model; the rows replace it.
        DestroyWindow(first);
        // The dialog around the rows, with the template's margins; OK
        // centred below them.
        GetWindowRect(window, &frame);
        GetClientRect(window, &client);
        RECT units{0, 0, 8, 8};  // the template's margin, 8 dialog units
        MapDialogRect(window, &units);
        const int margin = units.right;
        // The client area is as wide as the rows with a margin on the right, or the button with a
        // margin on each side, whichever is wider. The button starts one line below the last row,
        // and one margin below the button the client area ends. The window size adds the frame's
        // borders and caption to the client size.
        const int clientWidth = std::max(static_cast<int>(origin.left) + widest + margin,
                                         static_cast<int>(button.right - button.left) + 2 * margin);
        const int buttonTop = y + lineHeight;
        const int clientHeight = buttonTop + static_cast<int>(button.bottom - button.top + units.bottom);
        SetWindowPos(ok, nullptr, (clientWidth - (button.right - button.left)) / 2, buttonTop, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
        SetWindowPos(window, nullptr, 0, 0, (frame.right - frame.left) - (client.right - client.left) + clientWidth,
                     (frame.bottom - frame.top) - (client.bottom - client.top) + clientHeight,
                     SWP_NOMOVE | SWP_NOZORDER);
    }
    TSEDialog::InitDialog(window, message, wParam, lParam);
}

// OK, Escape and the close box end the dialog with their own id; other commands return false.
bool TUsageDlg::DoCommand(UINT, WPARAM wParam, LPARAM) {
    if (wParam == IDOK || wParam == IDCANCEL || wParam == IDCLOSE) {
        EndWith(static_cast<INT_PTR>(wParam));
        return true;
    }
    return false;
}

// ---- yes/no question ----

TConfirmDlg::TConfirmDlg(HWND owner, const std::string& caption, const std::string& text, const std::string& yesText,
                         const std::string& noText)
    : TSEDialog(owner, "DLG_CONFIRM"), Text(text), YesText(yesText), NoText(noText) {
    Caption = caption;
}

void TConfirmDlg::InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Handle = window;
    SetItemText(IDC_MSG_TEXT, Text);
    SetButtonText(*this, IDYES, YesText);
    SetButtonText(*this, IDNO, NoText);
    FitStaticText(window, IDC_MSG_TEXT);
    TSEDialog::InitDialog(window, message, wParam, lParam);
    if (DefaultNo) {
        // Posted: it takes effect after the dialog manager has set the
        // template's first focus, and moves the default with the focus.
        if (HWND no = GetDlgItem(window, IDNO)) {
            // DM_SETDEFID makes No the default button at once; with TRUE in lParam, the posted
            // WM_NEXTDLGCTL takes wParam as the control's handle.
            SendMessageW(window, DM_SETDEFID, IDNO, 0);
            PostMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(no), TRUE);
        }
    }
}

bool TConfirmDlg::DoCommand(UINT, WPARAM wParam, LPARAM) {
    if (wParam == IDCANCEL || wParam == IDYES || wParam == IDNO || wParam == IDCLOSE) {
        // Escape, No and the close box end the dialog with their own id and Result false.
        Result = wParam == IDYES;
        EndWith(static_cast<INT_PTR>(wParam));
        return true;
    }
    return false;
}

// ---- licence agreement ----

TLicenseDlg::TLicenseDlg(HWND owner, const std::string& licenseText)
    : TSEDialog(owner, "DLG_LICENSE"), LicenseText(licenseText) {}

void TLicenseDlg::InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Unlike the other prompts, the base runs first and the texts are set after it.
    TSEDialog::InitDialog(window, message, wParam, lParam);
    SetItemText(IDC_LICENSE_TEXT, LicenseText);
    // A template library's dialog may lack the question's id; then its own
    // text stays.
    if (!Question.empty()) SetItemText(IDC_LICENSE_QUESTION, Question);
    if (!YesText.empty()) SetItemText(IDYES, YesText);
    if (!NoText.empty()) SetItemText(IDNO, NoText);
}

bool TLicenseDlg::DoCommand(UINT, WPARAM wParam, LPARAM) {
    // EM_SETSEL with a start of -1 removes the selection.
    if (HIWORD(wParam) == EN_SETFOCUS) {
        // The agreement is not shown all selected when it gets the focus.
        SendMessageW(GetDlgItem(Handle, LOWORD(wParam)), EM_SETSEL, static_cast<WPARAM>(-1), 0);
        return false;
    }
    if (wParam == IDCANCEL || wParam == IDYES || wParam == IDNO || wParam == IDCLOSE) {
        Result = wParam == IDYES;
        EndWith(static_cast<INT_PTR>(wParam));
        return true;
    }
    return false;
}

// ---- one-call prompts ----

bool ShowNotify(const std::string& caption, const std::string& text, const std::string& buttonText) {
    (new TMessageDlg(kNoOwner, caption, text, buttonText))->Execute();
    // Execute's result is not used, because the notification has no answer.
    return false;
}

// Only `usage` has its two-character "\t" sequences turned into tabs, after ConvertLineBreaks; a
// non-empty lead is followed by one blank line.
void ShowUsageBox(const std::string& caption, const std::string& lead, const std::string& usage,
                  const std::string& buttonText) {
    // The lead as it is: a path in it ("C:\new") holds no escapes.
    const std::string rows = ReplaceAll(ConvertLineBreaks(usage), "\\t", "\t");
    (new TUsageDlg(caption, lead.empty() ? rows : lead + "\r\n\r\n" + rows, buttonText))->Execute();
}

bool AskConfirm(const std::string& caption, const std::string& text, const std::string& yesText,
                const std::string& noText, bool defaultNo) {
    auto* dialog = new TConfirmDlg(kNoOwner, caption, text, yesText, noText);
    // Set before Execute, so that InitDialog sees it.
    dialog->DefaultNo = defaultNo;
    return dialog->Execute();
}

bool ShowLicense(const std::string& licenseText, const std::string& caption, const std::string& question,
                 const std::string& yesText, const std::string& noText) {
    // When the host shows the agreement, no dialog object is made at all.
    if (SendHostNotify(2) == 1) return SendHostNotify(3) == 1;
    auto* dialog = new TLicenseDlg(kNoOwner, licenseText);
    dialog->Caption = caption;
    dialog->Question = question;
    dialog->YesText = yesText;
    dialog->NoText = noText;
    return dialog->Execute();
}

}  // namespace ux
