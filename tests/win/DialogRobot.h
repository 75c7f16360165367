#pragma once
// Drives a modal dialog of this process from another thread: waits for a
// visible top-level window with the given title, then hands it to `act`.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace ux::test {

struct TWindowSearch {
    const std::string* title;
    HWND found;
};

inline BOOL CALLBACK MatchOwnWindow(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<TWindowSearch*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char text[256] = {};
    GetWindowTextA(w, text, sizeof text);
    if (pid == GetCurrentProcessId() && IsWindowVisible(w) && *s->title == text) {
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

inline std::string ControlText(HWND dialog, int id) {
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

inline RECT ClientRectOf(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace ux::test
