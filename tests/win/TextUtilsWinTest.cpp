// win32-only
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "base/WideText.h"
#include "install/tsUtils.h"
#include "TestFiles.h"

using namespace ux;

namespace {

// Answers the first message box with the given caption as a person would:
// reads its text and presses the button.
class BoxRobot {
public:
    // The robot thread polls for a dialog-class window with this caption up to 500 times at 20 ms,
    // about 10 seconds. It is started before the test makes its blocking box call, because that
    // call returns only after the robot's click has been handled.
    BoxRobot(const char* caption, int button) {
        thread_ = std::thread([this, caption, button] {
            for (int i = 0; i < 500 && !found_; ++i) {
                HWND box = FindWindowA("#32770", caption);
                if (box) {
                    // The text, style and buttons are read before the click is posted, because the
                    // box is gone once the click is handled.
                    EnumChildWindows(box, &BoxRobot::ReadStatic, reinterpret_cast<LPARAM>(this));
                    style_ = GetWindowLongA(box, GWL_STYLE);
                    hasNo_ = GetDlgItem(box, IDNO) != nullptr;
                    // The click is posted, not sent, so the robot thread does not wait on the
                    // thread that owns the box.
                    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
                    found_ = true;
                    break;
                }
                Sleep(20);
            }
        });
    }
    // Joining here keeps the object, which the thread's lambda holds as this, alive until the
    // thread has ended.
    ~BoxRobot() { Join(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    std::string text;
    std::atomic<bool> found_{false};
    bool hasNo_ = false;
    LONG style_ = 0;

private:
    static BOOL CALLBACK ReadStatic(HWND child, LPARAM self) {
        wchar_t cls[32] = {}, buf[512] = {};
        GetClassNameW(child, cls, 32);
        GetWindowTextW(child, buf, 512);
        // Static children without text are skipped, and a later non-empty Static replaces an
        // earlier one.
        if (lstrcmpiW(cls, L"Static") == 0 && buf[0]) reinterpret_cast<BoxRobot*>(self)->text = ux::Utf8(buf);
        return TRUE;
    }
    std::thread thread_;
};

}  // namespace

TEST(MessageBoxes, ConfirmBoxAnswersAndDecodesText) {
    {
        BoxRobot robot("Confirmation", IDYES);
        // The argument holds two backslashes and then backslash-n. The expected text keeps the two
        // backslashes as they are, so the second one is not read together with the 'n' of "new" as
        // a line break. The later backslash-n becomes CR LF.
        EXPECT_TRUE(ConfirmBox(nullptr, "Remove C:\\\\new?\\nReally"));
        robot.Join();
        ASSERT_TRUE(robot.found_);
        EXPECT_EQ(robot.text, "Remove C:\\\\new?\r\nReally");
        // A confirmation box offers No, and an error box does not (checked below).
        EXPECT_TRUE(robot.hasNo_);
    }
    {
        // Text of any script, not the code page's guess at it.
        BoxRobot robot("Confirmation", IDNO);
        EXPECT_FALSE(ConfirmBox(nullptr, "Łódź Ωμέγα 测试?"));
        robot.Join();
        EXPECT_EQ(robot.text, "Łódź Ωμέγα 测试?");
    }
}

TEST(MessageBoxes, ErrorBoxShowsTextAndReturnsOnOk) {
    BoxRobot robot("Error", IDOK);
    ErrorBox(nullptr, "Cannot write\\nto file");
    robot.Join();
    ASSERT_TRUE(robot.found_);
    EXPECT_EQ(robot.text, "Cannot write\r\nto file");
    EXPECT_FALSE(robot.hasNo_);
}

namespace {

HWND MakePopup(int x, int y, int w, int h) {
    // A parentless popup sits in screen coordinates with exactly the size it is given, so its
    // window rectangle can be compared directly.
    return CreateWindowExA(0, "STATIC", "centre me", WS_POPUP, x, y, w, h, nullptr, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

RECT RectOf(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
}

}  // namespace

TEST(WindowCentring, RealWindowsMovedWithoutResizing) {
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    HWND win = MakePopup(3, 4, 301, 203);
    ASSERT_NE(win, nullptr);

    // With no reference window the box is centred on the work area, by integer division: in a
    // 1920-wide area, left = (1920 - 301) / 2 = 809.
    CenterWindow(nullptr, win);
    RECT r = RectOf(win);
    EXPECT_EQ(r.right - r.left, 301);
    EXPECT_EQ(r.bottom - r.top, 203);
    EXPECT_EQ(r.left, area.left + ((area.right - area.left) - 301) / 2);
    EXPECT_EQ(r.top, area.top + ((area.bottom - area.top) - 203) / 2);

    // Over a reference window near the bottom-right corner: pushed back inside.
    int sw = area.right - area.left, sh = area.bottom - area.top;
    HWND ref = MakePopup(sw - 200, sh - 100, 200, 100);
    // Centring on this reference window would overrun the work area, so the window ends flush with
    // its right and bottom edges.
    CenterWindow(ref, win);
    r = RectOf(win);
    EXPECT_EQ(r.left, sw - 301);
    EXPECT_EQ(r.top, sh - 203);

    // Over a reference window in the middle: exactly centred on it.
    SetWindowPos(ref, nullptr, 100, 100, 501, 401, SWP_NOZORDER | SWP_NOACTIVATE);
    CenterWindowOnScreen(ref, win);
    r = RectOf(win);
    // Here the result is exactly centred: 100 + (501 - 301) / 2 = 200 and 100 + (401 - 203) / 2 =
    // 199.
    EXPECT_EQ(r.left, 100 + (501 - 301) / 2);
    EXPECT_EQ(r.top, 100 + (401 - 203) / 2);

    CenterWindowOnScreen(nullptr, win);
    r = RectOf(win);
    // With no reference window this function goes by the full-screen metrics, not by the work
    // area.
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXFULLSCREEN) - 301) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYFULLSCREEN) - 203) / 2);
    DestroyWindow(ref);
    DestroyWindow(win);
}

TEST(MessagePump, DispatchesOnePendingMessage) {
    // Drains whatever is already queued, so the counts below see only the posted message.
    while (PumpMessages()) {
    }
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 7, 0, 0);
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_EQ(PumpMessages(), 0);
}

TEST(WaitWithCallback, StepsOfFiftyMilliseconds) {
    int calls = 0;
    DWORD last = 1;
    auto t0 = std::chrono::steady_clock::now();
    // A 120 ms wait runs in three 50 ms steps, 150 ms in all. The test checks for at least 140 ms
    // to allow for timer slack, and the last callback gets WAIT_TIMEOUT.
    WaitWithCallback(120, [&](std::uint32_t r) {
        ++calls;
        last = r;
    });
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(last, static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_GE(ms, 140);
    // A zero timeout makes no call.
    WaitWithCallback(0, [&](std::uint32_t) { ++calls; });
    EXPECT_EQ(calls, 3);
}

TEST(FormatSize, UsesTheSystemSeparators) {
    // Whole separators, in any script (a French one is a narrow no-break space).
    wchar_t th[8] = {}, dec[8] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, th, 8);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, dec, 8);
    // The expected 2097.2 equals 2147483647 divided by 1,024,000, shown to one decimal.
    EXPECT_EQ(FormatSize(2147483647), "2" + ux::Utf8(th) + "097" + ux::Utf8(dec) + "2M");
}

TEST(FlushIniFile, ProfileWritesReachTheFile) {
    TempDir dir;
    std::string path = dir.File("flush.ini");
    WritePrivateProfileStringA("S", "k", "v", path.c_str());
    // The flush has to come before the raw read, so that the profile write is on the disk when the
    // bytes are read.
    FlushIniFile(path);
    std::string text = test::ReadFileBytes(path);
    EXPECT_NE(text.find("[S]"), std::string::npos);
    EXPECT_NE(text.find("k=v"), std::string::npos);
}
