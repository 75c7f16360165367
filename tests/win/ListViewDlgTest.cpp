// win32-only
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "DialogRobot.h"
#include "base/WideText.h"
#include "resources/uxSetupStubRes.h"
#include "ui/AskDownload.h"
#include "ui/DlgHelper.h"
#include "ui/NetDlg.h"

using namespace ux;
using namespace ux::test;

namespace {

// Texts outside every ANSI code page: they come back only through the
// wide path, from the data to the control and back.
const char* const kWide = "Łódź Ωμέγα 测试";

// Reads one cell through LVM_GETITEMTEXTW into a zeroed buffer of 256 wide characters, so a text
// outside the code page survives, and converts it to UTF-8. Sub-item 0 is the caption column. A
// column the item has no text for leaves the buffer zeroed, so the second item's third cell comes
// back as "".
std::string CellOf(HWND list, int item, int sub) {
    wchar_t buf[256] = {};
    LVITEMW lv = {};
    lv.iSubItem = sub;
    lv.pszText = buf;
    lv.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&lv));
    return Utf8(buf);
}

// Reads part 0 of the status bar through the wide SB_GETTEXTW message, so the status text holding
// kWide comes back whole.
std::string StatusOf(HWND dialog) {
    wchar_t buf[512] = {};
    SendDlgItemMessageW(dialog, IDC_INET_STATUS, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(buf));
    return Utf8(buf);
}

// IsWindowVisible is false for a hidden control and for a hidden parent. An id with no control
// gives a null handle, which also reads as not visible.
bool Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }

}  // namespace

// Each case opens the dialog once. The robot records the question text and whether "automatic"
// starts checked, then acts on the dialog. AskDownloadMethod blocks until the dialog ends and
// returns the choice.
TEST(AskDownloadMethod, ReturnsTheChoice) {
    struct Case {
        const char* name;
        std::function<void(HWND)> act;
        int expected;
    };
    // BM_CLICK is sent, so the button is pressed and its BN_CLICKED has reached the dialog before
    // the next step runs.
    auto click = [](HWND w, int id) { SendMessageA(GetDlgItem(w, id), BM_CLICK, 0, 0); };
    std::vector<Case> cases = {
        {"OK untouched", [&](HWND w) { click(w, IDOK); }, dmAutomatic},
        {"double click manual",
         [](HWND w) {
             // Only a double-click notification for "manual", with no click before it. The
             // expected dmManual shows that this alone both picks the choice and closes the
             // dialog.
             PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_NEED_MANUAL, BN_DOUBLECLICKED),
                          reinterpret_cast<LPARAM>(GetDlgItem(w, IDC_NEED_MANUAL)));
         },
         dmManual},
        {"local files then OK",
         [&](HWND w) {
             // The first click checks "local files", then OK hands that choice back as
             // dmLocalFiles.
             click(w, IDC_NEED_LOCAL);
             click(w, IDOK);
         },
         dmLocalFiles},
        {"Escape", [](HWND w) { PostMessageA(GetDlgItem(w, IDC_NEED_AUTO), WM_KEYDOWN, VK_ESCAPE, 0); }, dmCancel},
        // A press on "Download manually" released outside it: the button
        // got the focus (and said so) but was never checked.
        {"focus on manual, then OK",
         [&](HWND w) {
             // Focus notifications alone: the expected dmAutomatic shows that they do not change
             // the checked choice.
             SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_NEED_MANUAL, BN_SETFOCUS),
                          reinterpret_cast<LPARAM>(GetDlgItem(w, IDC_NEED_MANUAL)));
             SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDC_NEED_MANUAL, BN_KILLFOCUS),
                          reinterpret_cast<LPARAM>(GetDlgItem(w, IDC_NEED_MANUAL)));
             // OK as its own notification: a click here would move the real
             // focus and bring notifications of its own.
             SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, IDOK)));
         },
         dmAutomatic},
        {"Cancel", [&](HWND w) { click(w, IDCANCEL); }, dmCancel},
    };
    // Each case starts with fresh captures, so a value from an earlier case cannot pass for this
    // one.
    for (const Case& c : cases) {
        std::string question;
        bool autoChecked = false;
        DialogRobot robot("Internet Setup", [&](HWND w) {
            question = ControlText(w, IDC_NEED_QUESTION);
            // Read before the case acts, so it records the initial state: "automatic" is the
            // default in every case.
            autoChecked = IsDlgButtonChecked(w, IDC_NEED_AUTO) == BST_CHECKED;
            c.act(w);
        });
        // The "\\n\\n" in the source is a literal backslash-n pair. The question read back holds
        // "\r\n\r\n", so each two-character "\n" becomes a line break in the control.
        int answer = AskDownloadMethod(std::string("Components are missing: ") + kWide +
                                       ".\\n\\nHow do you want to proceed?");
        // Waits for the robot's thread, so the captured strings are complete before they are
        // compared.
        robot.Join();
        EXPECT_EQ(answer, c.expected) << c.name;
        EXPECT_EQ(question, std::string("Components are missing: ") + kWide + ".\r\n\r\nHow do you want to proceed?")
            << c.name;
        EXPECT_TRUE(autoChecked) << c.name;
    }
}

TEST(ListViewDlg, ShowsItemsLaysOutAndSwitchesToProgress) {
    // Holds the columns, items, texts and callbacks that ListViewDlgExecute builds the dialog
    // from.
    TLVDialogInfoTS info;
    info.Columns.Add("Component To Download", 220);
    info.Columns.Add("Size", 50);
    info.Columns.Add("Web Location", 250);
    // One icon. The image list still counts exactly 1 after the dialog is gone.
    info.AddIcon(LoadIconW(GetModuleHandleW(nullptr), L"ITEM_ICON"));
    TLVItemTS& a = info.Items.Add();
    a.Caption = std::string("First ") + kWide;
    a.SubItems.Add("187K");
    a.SubItems.Add("http://example.invalid/first.stg");
    TLVItemTS& b = info.Items.Add();
    b.Caption = "Second";
    // The second item has only two cells, so its third column reads back empty.
    b.SubItems.Add("2K");  // no third column
    info.StatusText = std::string("The total size is 189K: ") + kWide;
    info.MessageText = "Click Download.";
    info.OkText = "&Download";
    info.CancelText = "&Abort";
    int okCalls = 0;
    info.OnOk = [&](TLVDialogInfoTS&) { ++okCalls; };
    // The expected return code IDNO matches the code this callback ends the dialog with.
    info.OnDone = [](TLVDialogInfoTS& i) { EndDialog(i.Window, IDNO); };

    // Everything the robot sees is stored here and checked only after Join, on the test's own
    // thread.
    struct Seen {
        std::string cells[2][3], status, ok, cancel, line1, line2, message;
        bool progressHidden = false, iconShown = false, animation = false, iconHidden = false;
        bool messageHidden = false, progressShown = false;
        int listTopGap = 0, statusBottomGap = 0, listBottomGap = 0, okMoved = 0, okCalls = 0;
        RECT okBefore{}, okAfter{};
        HMODULE animationModule = nullptr;
    } seen;
    DialogRobot robot("Internet Setup", [&](HWND w) {
        HWND list = GetDlgItem(w, IDC_INET_LIST);
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 3; ++k) seen.cells[i][k] = CellOf(list, i, k);
        seen.status = StatusOf(w);
        seen.ok = ControlText(w, IDOK);
        seen.cancel = ControlText(w, IDCANCEL);
        seen.progressHidden = !Visible(w, IDC_INET_PROGRESS);
        seen.iconShown = Visible(w, IDC_INET_ICON);
        // Recorded before the resize, so the OK button's position can be compared afterwards.
        seen.okBefore = ClientRectOf(w, IDOK);
        // OK calls back and leaves the dialog open.
        SendMessageA(GetDlgItem(w, IDOK), BM_CLICK, 0, 0);
        // Read right after the sent click returns. The value 1 shows that OnOk ran once,
        // synchronously, while the dialog stayed open.
        seen.okCalls = okCalls;

        RECT win;
        GetWindowRect(w, &win);
        // Grows the window by 120 by 90 pixels in place. The gaps measured next show that the list
        // and the status bar stretch to fill it: the list stays 15 pixels below the second line,
        // the status bar sits on the client bottom, and the list meets the status bar. OK keeps
        // its top-left corner.
        SetWindowPos(w, nullptr, 0, 0, win.right - win.left + 120, win.bottom - win.top + 90,
                     SWP_NOMOVE | SWP_NOZORDER);
        RECT client;
        GetClientRect(w, &client);
        RECT listRect = ClientRectOf(w, IDC_INET_LIST), statusRect = ClientRectOf(w, IDC_INET_STATUS);
        seen.listTopGap = listRect.top - ClientRectOf(w, IDC_INET_LINE2).bottom;
        seen.statusBottomGap = client.bottom - statusRect.bottom;
        seen.listBottomGap = statusRect.top - listRect.bottom;
        seen.okAfter = ClientRectOf(w, IDOK);

        // As the download worker does: from another thread.
        ShowProgressLayout(w);
        // Sets both progress lines and a position of 42. After the layout switch, the icon and
        // message are hidden, while the progress bar, both lines and the animation show.
        SetDownloadProgress(w, "Downloading First ...", "%42 Done (80K)", 42);
        seen.iconHidden = !Visible(w, IDC_INET_ICON);
        seen.messageHidden = !Visible(w, IDC_INET_MESSAGE);
        seen.progressShown = Visible(w, IDC_INET_PROGRESS) && Visible(w, IDC_INET_LINE1) && Visible(w, IDC_INET_LINE2);
        seen.animation = Visible(w, IDC_INET_ANIMATION);
        // The animation control's instance handle tells whose resource module it plays from. It is
        // expected to be shell32's.
        seen.animationModule = reinterpret_cast<HMODULE>(
            GetWindowLongPtrA(GetDlgItem(w, IDC_INET_ANIMATION), GWLP_HINSTANCE));
        // State is set to 3 before the terminating text. Afterwards a progress update still
        // changes the first line, but the second line and the message keep "Terminating. Please
        // wait...".
        info.State = 3;
        SetTerminatingText(w, "Terminating. Please wait...");
        SetDownloadProgress(w, std::string("Downloading ") + kWide + " ...", "%7 Done (1K)", 7);
        seen.line1 = ControlText(w, IDC_INET_LINE1);
        seen.line2 = ControlText(w, IDC_INET_LINE2);
        seen.message = ControlText(w, IDC_INET_MESSAGE);
        // Posted, so the dialog handles command 200 from its own loop after this callback returns.
        PostMessageA(w, WM_COMMAND, 200, 0);
    });
    // Runs the dialog modally and returns only once it has ended.
    int code = ListViewDlgExecute(info);
    robot.Join();
    // A false found means no window with the caption appeared, and every captured value would be a
    // default.
    ASSERT_TRUE(robot.found);
    EXPECT_EQ(code, IDNO);
    EXPECT_EQ(seen.cells[0][0], std::string("First ") + kWide);
    EXPECT_EQ(seen.cells[0][1], "187K");
    EXPECT_EQ(seen.cells[0][2], "http://example.invalid/first.stg");
    EXPECT_EQ(seen.cells[1][1], "2K");
    EXPECT_EQ(seen.cells[1][2], "");
    EXPECT_EQ(seen.status, std::string("The total size is 189K: ") + kWide);
    EXPECT_EQ(seen.ok, "&Download");
    EXPECT_EQ(seen.cancel, "&Abort");
    EXPECT_TRUE(seen.progressHidden);
    EXPECT_TRUE(seen.iconShown);
    EXPECT_EQ(seen.okCalls, 1);
    EXPECT_EQ(seen.listTopGap, 15);
    EXPECT_EQ(seen.statusBottomGap, 0);
    EXPECT_EQ(seen.listBottomGap, 0);
    EXPECT_EQ(seen.okAfter.left, seen.okBefore.left);
    EXPECT_EQ(seen.okAfter.top, seen.okBefore.top);
    EXPECT_TRUE(seen.iconHidden);
    EXPECT_TRUE(seen.messageHidden);
    EXPECT_TRUE(seen.progressShown);
    EXPECT_TRUE(seen.animation);
    // The shell has the download animation here: the shell's is shown.
    EXPECT_EQ(seen.animationModule, GetModuleHandleA("shell32.dll"));
    // The image list is the data's, not the list view's: it outlives the
    // dialog and is destroyed once, with the data.
    using ImageCountFn = int(WINAPI*)(HIMAGELIST);
    // ImageList_GetImageCount is looked up at run time in the already loaded comctl32. A count of
    // 1 after the dialog is destroyed shows the list was not freed with the list view.
    auto imageCount = reinterpret_cast<ImageCountFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("comctl32.dll"), "ImageList_GetImageCount")));
    ASSERT_NE(imageCount, nullptr);
    EXPECT_EQ(imageCount(info.ImageList), 1);
    EXPECT_EQ(seen.line1, std::string("Downloading ") + kWide + " ...");
    EXPECT_EQ(seen.line2, "Terminating. Please wait...");
    EXPECT_EQ(seen.message, "Terminating. Please wait...");
    // The Window field still holds the handle after the dialog has ended.
    EXPECT_EQ(info.Window != nullptr, true);
}
