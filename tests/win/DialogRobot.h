#pragma once
// Drives a modal dialog of this process from another thread: waits for a
// visible top-level window with the given title, then hands it to `act`.
// Titles and texts are UTF-8, read through the wide calls: what a dialog
// shows outside the system's code page is read back as it is.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/WideText.h"

namespace ux::test {

struct TWindowSearch {
    const std::string* title;
    HWND found;
};

// The whole text of a window, as UTF-8.
inline std::string WindowText(HWND w) {
    std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
    return ux::Utf8(text.data(), GetWindowTextW(w, text.data(), static_cast<int>(text.size())));
}

inline BOOL CALLBACK MatchOwnWindow(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<TWindowSearch*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(w) && *s->title == WindowText(w)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

inline HWND FindOwnWindow(const std::string& title) {
    TWindowSearch s{&title, nullptr};
    EnumWindows(MatchOwnWindow, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// Polls `ready` every 20 ms for at most `ms`; true when it became true.
inline bool WaitUntil(const std::function<bool()>& ready, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (ready()) return true;
        Sleep(20);
    }
    return ready();
}

class DialogRobot {
public:
    DialogRobot(std::string title, std::function<void(HWND)> act) {
        thread_ = std::thread([this, title, act] {
            HWND w = nullptr;
            WaitUntil([&] { return (w = FindOwnWindow(title)) != nullptr; });
            if (!w) return;
            found = true;
            act(w);
        });
    }
    ~DialogRobot() { Join(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    std::atomic<bool> found{false};

private:
    std::thread thread_;
};

inline std::string ControlText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

inline RECT ClientRectOf(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace ux::test
