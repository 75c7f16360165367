#include "install/tsUtils.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>

#include "base/Exceptions.h"
#include "base/Lock.h"

#ifdef _WIN32
#include <windows.h>

#include "base/WideText.h"
#endif

namespace ux {

// ---- event log ----

namespace {

TLock g_logLock;
std::string g_logText;
int g_logLevel = 0;

// The system's short date and long time, as the log heading shows them.
std::string NowText() {
#ifdef _WIN32
    wchar_t date[128] = {}, time[128] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 128);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, 128);
    return Utf8(date) + " " + Utf8(time);
#else
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[128] = {};
    std::strftime(buf, sizeof buf, "%x %X", &tm);
    return buf;
#endif
}

}  // namespace

namespace {

void AppendLogEntry(int level, const char* codeText, const std::string& text) {
    std::lock_guard<TLock> lock(g_logLock);
    if (level > g_logLevel) g_logLevel = level;
    const std::string separator = "\r\n\r\n\r\n" + std::string(80, '*') + "\r\n";
    if (g_logText.empty()) g_logText = "Created on " + NowText() + separator;
    else g_logText += separator;
    g_logText += std::string(level > 0 ? "Error" : "Hidden Message") + " (" + codeText + "): \r\n\r\n" + text;
}

}  // namespace

void LogEvent(int level, const char* codeText, const std::string& message) {
    AppendLogEntry(level, codeText, message);
    if (level > 0) throw ESilentAbort();
}

void LogPlainEvent(int level, const char* codeText, const std::string& text) {
    AppendLogEntry(level, codeText, text);
}

std::string EventLogText() {
    std::lock_guard<TLock> lock(g_logLock);
    return g_logText;
}

int EventLogLevel() {
    std::lock_guard<TLock> lock(g_logLock);
    return g_logLevel;
}

void ResetEventLog() {
    std::lock_guard<TLock> lock(g_logLock);
    g_logText.clear();
    g_logLevel = 0;
}

// ---- message texts ----

std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement) {
    if (pattern.empty()) return text;
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = text.find(pattern, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out += replacement;
        pos = hit + pattern.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string ConvertLineBreaks(const std::string& text) { return ReplaceAll(text, "\\n", "\r\n"); }

std::string DecodeMessageEscapes(const std::string& text, bool singleBackslash) {
    // One left-to-right scan: a doubled backslash is consumed as a pair
    // before it can start an escape, so "\\n" never becomes a line break.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == '\\') {
                out += singleBackslash ? "\\" : "\\\\";
                ++i;
                continue;
            }
            if (text[i + 1] == 'n') {
                out += "\r\n";
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// ---- progress texts ----

std::string FormatDuration(std::int32_t s, const std::string& hour, const std::string& minute,
                           const std::string& second) {
    std::int32_t h = s / 3600;
    std::int32_t m = s / 60 - 60 * h;
    std::int32_t r = s % 3600 - 60 * m;
    std::string text;
    if (h > 0) text = std::to_string(h) + " " + hour + " ";
    if (h > 0 || m > 0) text += std::to_string(m) + " " + minute + " ";
    return text + std::to_string(r) + " " + second;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at format[i], moving i past it; at most 255.
int ReadFormatNumber(const std::string& format, std::size_t& i) {
    int value = 0;
    for (; i < format.size() && IsDigit(format[i]); ++i) value = std::min(255, value * 10 + (format[i] - '0'));
    return value;
}

}  // namespace

std::string FormatFolderNumber(const std::string& format, int n) {
    std::string out;
    bool done = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // "%" [index ":"] ["-"] [width] ["." precision] "d"
        std::size_t j = i + 1;
        std::size_t k = j;
        while (k < format.size() && format[k] == '0') ++k;
        if (k > j && k < format.size() && format[k] == ':') j = k + 1;
        bool left = j < format.size() && format[j] == '-';
        if (left) ++j;
        int width = ReadFormatNumber(format, j);
        int precision = 0;
        if (j < format.size() && format[j] == '.') {
            ++j;
            precision = ReadFormatNumber(format, j);
        }
        if (done || j >= format.size() || (format[j] != 'd' && format[j] != 'D')) {
            out += format[i];  // not the number: the text is copied as it is
            continue;
        }
        std::int64_t value = n;
        std::string digits = std::to_string(value < 0 ? -value : value);
        if (static_cast<int>(digits.size()) < precision)
            digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
        if (value < 0) digits.insert(0, 1, '-');
        std::size_t pad = static_cast<int>(digits.size()) < width ? static_cast<std::size_t>(width) - digits.size() : 0;
        out += left ? digits + std::string(pad, ' ') : std::string(pad, ' ') + digits;
        done = true;
        i = j;
    }
    return out;
}

bool FindNumberedFolder(const std::string& format, FunctionRef<bool(const std::string&)> exists,
                        std::string& name) {
    std::string previous;
    for (int n = 1; n <= kMaxFolderNumber; ++n) {
        std::string candidate = FormatFolderNumber(format, n);
        // A text without a number gives one name only: asking again would
        // never end.
        if (n > 1 && candidate == previous) return false;
        if (!exists(candidate)) {
            name = candidate;
            return true;
        }
        previous = candidate;
    }
    return false;
}

namespace {

// n / 1,024,000 in tenths, rounded as "%.1f" rounds the double quotient:
// to nearest, and a half that the double holds exactly (1.25, 1.75) to
// even. Other halves (1.15) are no doubles: the quotient lies just above or
// below and rounds that way.
std::int32_t MegabyteTenths(std::int32_t n) {
    std::int32_t tenths = n / 102400, rest = n % 102400;
    if (rest != 51200) return rest > 51200 ? tenths + 1 : tenths;
    // quotient == mantissa * 2^(exp - 53) exactly, so it lies above n / 1,024,000
    // when mantissa * 125 > n * 2^(40 - exp) (1,024,000 = 125 * 2^13).
    int exp = 0;
    double fraction = std::frexp(static_cast<double>(n) / 1024000.0, &exp);
    std::uint64_t scaled = static_cast<std::uint64_t>(fraction * 9007199254740992.0) * 125;  // < 2^60
    int shift = 40 - exp;  // 28..39 for the sizes that get here
    std::uint64_t whole = scaled >> shift, part = scaled & ((std::uint64_t(1) << shift) - 1);
    const std::uint64_t size = static_cast<std::uint64_t>(n);
    if (whole == size && part == 0) return tenths + tenths % 2;  // a true half (x.25, x.75): to even
    return whole > size || (whole == size && part != 0) ? tenths + 1 : tenths;
}

}  // namespace

std::string FormatSizeWith(std::int32_t n, char thousandSep, char decimalSep) {
    return FormatSizeWith(n, thousandSep ? std::string(1, thousandSep) : std::string(), std::string(1, decimalSep));
}

std::string FormatSizeWith(std::int32_t n, const std::string& thousandSep, const std::string& decimalSep) {
    if (n == 0) return "None";
    if (n < 1024) return std::to_string(n) + "B";
    if (n < 1024000) return std::to_string(n / 1024) + "K";
    // Megabytes of 1,024,000 bytes, one decimal, grouped thousands.
    std::int32_t tenths = MegabyteTenths(n);
    std::string whole = std::to_string(tenths / 10), frac = std::to_string(tenths % 10);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += thousandSep;
        grouped += whole[i];
    }
    return grouped + decimalSep + frac + "M";
}

std::string FormatSize(std::int32_t bytes) {
#ifdef _WIN32
    // Separators may be characters of any script (a narrow no-break space
    // groups French thousands).
    wchar_t th[8] = {}, dec[8] = {};
    if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, th, 8)) lstrcpyW(th, L",");
    if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, dec, 8) || !dec[0]) lstrcpyW(dec, L".");
    return FormatSizeWith(bytes, Utf8(th), Utf8(dec));
#else
    return FormatSizeWith(bytes, ',', '.');
#endif
}

// ---- window centring ----

void CenteredPosition(const TRect32& r, const TRect32& w, std::int32_t areaWidth, std::int32_t areaHeight,
                      std::int32_t& x, std::int32_t& y) {
    std::int32_t ww = w.Right - w.Left, wh = w.Bottom - w.Top;
    x = r.Left + ((r.Right - r.Left) - ww) / 2;
    y = r.Top + ((r.Bottom - r.Top) - wh) / 2;
    if (x + ww > areaWidth) x = areaWidth - ww;
    if (y + wh > areaHeight) y = areaHeight - wh;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
}

// ---- INI text ----

void ReplaceIniSection(const std::string& path, const std::string& section, const TStringList& lines) {
    TStringList list;
    try {
        list.LoadFromFile(path);
    } catch (const Exception&) {
        list.Clear();  // an unreadable file starts empty
    }
    const std::string header = "[" + section + "]";
    int i = list.IndexOf(header);
    if (i >= 0) {
        list.Delete(i);
        while (i < list.Count() && (list[i].empty() || list[i][0] != '[')) list.Delete(i);
    }
    list.Add(header);
    for (int k = 0; k < lines.Count(); ++k) list.Add(lines[k]);
    list.SaveToFile(path);
}

void RemoveEmptyLines(TStringList& list) {
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list[i].empty()) list.Delete(i);
}

#ifdef _WIN32

bool ConfirmBox(void* owner, const std::string& text) {
    const TWide t(DecodeMessageEscapes(text, false));
    return MessageBoxW(static_cast<HWND>(owner), t, L"Confirmation", MB_TASKMODAL | MB_ICONQUESTION | MB_YESNO) ==
           IDYES;
}

void ErrorBox(void* owner, const std::string& text) {
    const TWide t(DecodeMessageEscapes(text, false));
    MessageBeep(MB_ICONHAND);
    MessageBoxW(static_cast<HWND>(owner), t, L"Error", MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONERROR);
}

static void CenterIn(HWND reference, HWND window, const RECT& area) {
    RECT ref = area, win{};
    if (reference) GetWindowRect(reference, &ref);
    GetWindowRect(window, &win);
    TRect32 r{ref.left, ref.top, ref.right, ref.bottom}, w{win.left, win.top, win.right, win.bottom};
    std::int32_t x, y;
    CenteredPosition(r, w, area.right - area.left, area.bottom - area.top, x, y);
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
}

void CenterWindow(void* reference, void* window) {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    CenterIn(static_cast<HWND>(reference), static_cast<HWND>(window), area);
}

void CenterWindowOnScreen(void* reference, void* window) {
    RECT area{0, 0, GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN)};
    CenterIn(static_cast<HWND>(reference), static_cast<HWND>(window), area);
}

int PumpMessages() {
    MSG msg;
    // The wide forms: typed characters reach a window as the characters
    // they are, whatever the code page.
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return 0;
    // Work that runs inside a dialog pumps here instead of the dialog's own
    // loop: a dialog's messages still go through the dialog manager, so
    // Escape cancels and Enter and Tab act as they would.
    if (msg.hwnd) {
        HWND root = GetAncestor(msg.hwnd, GA_ROOT);
        wchar_t cls[8] = {};
        if (root && GetClassNameW(root, cls, 8) && lstrcmpW(cls, L"#32770") == 0 && IsDialogMessageW(root, &msg))
            return 1;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return 1;
}

void WaitWithCallback(std::uint32_t milliseconds, FunctionRef<void(std::uint32_t)> callback) {
    // Waiting on our own process handle is a pause that never ends early.
    for (std::uint64_t k = 0; k < milliseconds; k += 50) {
        DWORD r = WaitForSingleObject(GetCurrentProcess(), 50);
        if (callback) callback(r);
    }
}

void FlushIniFile(const std::string& path) { WritePrivateProfileStringW(nullptr, nullptr, nullptr, TWide(path)); }

#endif

}  // namespace ux
