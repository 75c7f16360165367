// robot: drives another process's dialogs the way a person would, from a
// script of steps, and writes a transcript of what it saw and did.
//
//   robot [/log:PATH] [/deadline:S] [/timeout:S] [/keep] [@script] step... [-- program args...]
//
// docs/testing-tools.md describes every step. The robot never waits without
// a time-out: each step has one, and the whole run has a deadline after
// which the target is ended and the robot exits with its own code.
//
// Texts are UTF-8 inside: the command line and the script are read as
// such, every call that takes or returns text is the wide one, and the
// transcript is written as UTF-8 whatever the code pages (a console is
// given its characters).
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../common/ToolProcess.h"

namespace {

// Exit codes of the robot itself (a finished target's own code otherwise).
enum : int {
  kExitStepFailed = 200,
  kExitStepTimeout = 201,
  kExitUsage = 202,
  kExitLaunch = 203,
  kExitDeadline = 204,
};

const UINT kSendTimeoutMs = 2000;  // one cross-process message

// Posted input is taken in the target's own time; a short pause lets a
// following read see its effect.
void Settle() { Sleep(100); }

struct StepError {
  int code;
  std::string reason;
};

[[noreturn]] void Fail(int code, const std::string& reason) { throw StepError{code, reason}; }

// Any length: a licence read into a line is never cut (nor a character
// cut in two).
std::string Format(const char* fmt, ...) {
  std::vector<char> buf(512);
  for (;;) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf.data(), buf.size(), fmt, ap);
    va_end(ap);
    if (n >= 0 && static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), n);
    buf.resize(n >= 0 ? n + 1 : buf.size() * 2);
  }
}

std::wstring Wide(const std::string& s) {
  if (s.empty()) return L"";
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

// A lone surrogate (which a window text may hold) becomes U+FFFD.
std::string Utf8(const wchar_t* w, size_t len) {
  if (!len) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), &s[0], n, nullptr, nullptr);
  return s;
}
std::string Utf8(const wchar_t* w) { return Utf8(w, wcslen(w)); }
std::string Utf8(const std::wstring& w) { return Utf8(w.data(), w.size()); }

// To stdout or stderr: a console gets the characters, a file or a pipe the
// UTF-8 bytes.
void Print(FILE* f, const std::string& text) {
  HANDLE h = GetStdHandle(f == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
    fflush(f);
    std::wstring w = Wide(text);
    size_t at = 0;
    while (at < w.size()) {
      size_t i = w.find(L'\n', at);
      std::wstring part = w.substr(at, i == std::wstring::npos ? std::wstring::npos : i - at);
      DWORD done = 0;
      if (!part.empty()) WriteConsoleW(h, part.data(), static_cast<DWORD>(part.size()), &done, nullptr);
      if (i == std::wstring::npos) break;
      WriteConsoleW(h, L"\r\n", 2, &done, nullptr);
      at = i + 1;
    }
    return;
  }
  fwrite(text.data(), 1, text.size(), f);
  fflush(f);
}

// Quoted and escaped for the transcript: one control per line, always.
std::string Quote(const std::string& s) {
  std::string r = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '\\': r += "\\\\"; break;
      case '"': r += "\\\""; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      case '\t': r += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) r += Format("\\x%02X", c);
        else r += static_cast<char>(c);
    }
  }
  return r + "\"";
}

// Lower case in every script ("Ä" and "ä", "Ω" and "ω" are one caption).
std::string Lower(const std::string& s) {
  std::wstring w = Wide(s);
  if (!w.empty()) CharLowerBuffW(&w[0], static_cast<DWORD>(w.size()));
  return Utf8(w);
}

// A button caption as a person reads it: "&Yes" is "Yes".
std::string StripAmpersands(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') {
        r += '&';
        ++i;
      }
      continue;
    }
    r += s[i];
  }
  return r;
}

// ---------------------------------------------------------------- transcript

class Transcript {
public:
  void Open(const std::string& path) {
    file_ = _wfopen(Wide(path).c_str(), L"w");
    if (!file_) Print(stderr, "robot: cannot write the log " + path + "\n");
  }
  ~Transcript() {
    if (file_) fclose(file_);
  }
  DWORD Now() const { return GetTickCount() - start_; }
  void Line(const std::string& text) {
    std::string line = Format("[%7lu ms] ", static_cast<unsigned long>(Now())) + text + "\n";
    EnterCriticalSection(&lock_);
    Print(stdout, line);
    if (file_) {
      fputs(line.c_str(), file_);
      fflush(file_);
    }
    LeaveCriticalSection(&lock_);
  }
  Transcript() { InitializeCriticalSection(&lock_); }

private:
  FILE* file_ = nullptr;
  DWORD start_ = GetTickCount();
  CRITICAL_SECTION lock_;
};

Transcript g_log;

// ---------------------------------------------------------------- windows

std::string ClassOf(HWND w) {
  wchar_t buf[256] = L"";
  GetClassNameW(w, buf, 256);
  return Utf8(buf);
}

// The stored caption: no message to the target (GetWindowText does not
// ask another process's window).
std::string CaptionOf(HWND w, int size) {
  std::vector<wchar_t> buf(size, L'\0');
  GetWindowTextW(w, buf.data(), size);
  return Utf8(buf.data());
}

// The text of a window of another process. Most controls keep their text
// as the window's caption, which is read without asking the target (so a
// target busy with long work is read at once); edit fields and combo boxes
// keep their own, asked for with WM_GETTEXT (marshalled by the system), and
// a target too busy to answer gives the stored caption instead of a hang.
std::string TextOf(HWND w) {
  wchar_t cls[64] = L"";
  GetClassNameW(w, cls, 64);
  if (_wcsicmp(cls, L"Edit") != 0 && _wcsicmp(cls, L"ComboBox") != 0 && _wcsnicmp(cls, L"RichEdit", 8) != 0)
    return CaptionOf(w, 4096);
  DWORD_PTR len = 0;
  if (!SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &len))
    return CaptionOf(w, 1024);
  std::vector<wchar_t> buf(len + 2, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG,
                           kSendTimeoutMs, &got))
    return "";
  return Utf8(buf.data(), wcsnlen(buf.data(), buf.size()));
}

// A top-level window's title as stored: asks nothing of a busy target.
std::string TitleOf(HWND w) { return CaptionOf(w, 1024); }

// A text's length as a window counts it (UTF-16 units).
size_t Units(const std::string& s) { return Wide(s).size(); }

LONG_PTR StyleOf(HWND w) { return GetWindowLongPtrW(w, GWL_STYLE); }

bool IsPushButton(HWND w) {
  if (Lower(ClassOf(w)) != "button") return false;
  LONG_PTR t = StyleOf(w) & BS_TYPEMASK;
  return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON;
}

BOOL CALLBACK CollectWindow(HWND w, LPARAM p) {
  reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
  return TRUE;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> v;
  EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&v));
  return v;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> v;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&v));
  return v;
}

HWND FocusOf(HWND w) {
  GUITHREADINFO gti{};
  gti.cbSize = sizeof gti;
  DWORD tid = GetWindowThreadProcessId(w, nullptr);
  if (!GetGUIThreadInfo(tid, &gti)) return nullptr;
  return gti.hwndFocus;
}

// The state of a control as `read` writes it: " visible enabled focus ...".
std::string ControlFlags(HWND k, HWND focus) {
  std::string cls = ClassOf(k);
  LONG_PTR style = StyleOf(k);
  std::string line;
  line += IsWindowVisible(k) ? " visible" : " hidden";
  line += IsWindowEnabled(k) ? " enabled" : " disabled";
  if (k == focus) line += " focus";
  if (Lower(cls) == "button" && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) line += " default";
  if (Lower(cls) == "edit" && (style & ES_PASSWORD)) line += " password";
  if (Lower(cls) == "button") {
    LONG_PTR t = style & BS_TYPEMASK;
    if (t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON || t == BS_3STATE ||
        t == BS_AUTO3STATE) {
      DWORD_PTR st = 0;
      SendMessageTimeoutW(k, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &st);
      line += st == BST_CHECKED ? " checked" : " unchecked";
    }
  }
  if (cls == PROGRESS_CLASSA) {
    DWORD_PTR pos = 0;
    if (SendMessageTimeoutW(k, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &pos))
      line += Format(" pos=%lu", (unsigned long)pos);
  }
  return line;
}

// The started program and every process it starts in turn (a host that
// starts the setup, a setup that starts a program): their windows count as
// the target's.
class ProcessFamily {
public:
  explicit ProcessFamily(DWORD root = 0) : root_(root) {}
  bool Contains(DWORD pid) {
    if (pid == root_) return true;
    auto it = known_.find(pid);
    if (it != known_.end()) return it->second;
    return known_[pid] = uxtool::DescendsFrom(uxtool::ProcessParents(), pid, root_);
  }

private:
  DWORD root_;
  std::map<DWORD, bool> known_;
};

// What to look for among top-level windows.
struct WindowQuery {
  std::string title;  // exact, or a substring when `substring` is set
  bool substring = false;
  bool anyTitle = false;
  std::string cls;  // empty: any class
  bool anyProcess = false;
  std::string with;  // non-empty: only a window that shows this text
};

WindowQuery ParseTitle(const std::string& pattern) {
  WindowQuery q;
  if (pattern == "*" || pattern.empty()) q.anyTitle = true;
  else if (pattern[0] == '~') {
    q.substring = true;
    q.title = pattern.substr(1);
  } else if (pattern[0] == '=') q.title = pattern.substr(1);
  else q.title = pattern;
  return q;
}

std::string Describe(const WindowQuery& q) {
  std::string d = q.anyTitle ? "any window" : (q.substring ? "a window titled ~" : "the window ") + Quote(q.title);
  if (!q.cls.empty()) d += " of class " + q.cls;
  return d;
}

// ---------------------------------------------------------------- the robot

struct Step {
  std::string text;  // as written, for the transcript
  std::string verb;
  std::vector<std::string> args;  // positional fields
  double timeout = -1;            // seconds; < 0: the default
  std::string cls;
  bool anyProcess = false;
  bool byCommand = false;
  std::string with;
};

struct Watch {
  WindowQuery query;
  DWORD pid = 0;
  volatile LONG first = -1;
  volatile LONG last = -1;
};

class Robot {
public:
  std::vector<Step> steps;
  std::vector<std::string> target;  // program and arguments
  DWORD deadlineMs = 60000;
  DWORD stepTimeoutMs = 10000;
  bool keep = false;

  int Run();

private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  mutable ProcessFamily family_;
  HWND cur_ = nullptr;
  std::string curTitle_;
  DWORD curFirstSeen_ = 0;
  std::vector<Watch*> watches_;
  HANDLE watchStop_ = nullptr;
  std::vector<HANDLE> watchThreads_;

  DWORD Remaining() const {
    DWORD now = g_log.Now();
    return now >= deadlineMs ? 0 : deadlineMs - now;
  }
  DWORD StepLimit(const Step& s) const {
    DWORD t = s.timeout >= 0 ? static_cast<DWORD>(s.timeout * 1000) : stepTimeoutMs;
    return g_log.Now() + t;
  }
  void CheckDeadline() const {
    if (Remaining() == 0) Fail(kExitDeadline, Format("the deadline of %lu ms was reached", (unsigned long)deadlineMs));
  }
  // Sleeps a polling interval; fails when the step's limit or the deadline passes.
  void Tick(DWORD limit, const std::string& what) const {
    CheckDeadline();
    if (g_log.Now() >= limit) Fail(kExitStepTimeout, "timed out waiting for " + what);
    Sleep(10);
  }

  void Launch();
  void Execute(const Step& s);
  bool Matches(HWND w, const WindowQuery& q, DWORD pid) const;
  HWND FindWindowNow(const WindowQuery& q, DWORD pid) const;
  HWND Current(const char* verb) const;
  HWND ResolveControl(HWND win, const std::string& ref, bool wantButton) const;
  void ReadWindow(HWND w);
  void PressButton(HWND button, bool byCommand);
  void PostKey(HWND to, const std::string& name);
  void TypeText(HWND ctl, const std::string& text);
  bool WindowHasText(HWND w, const std::string& text) const;
  void SelectFolder(const Step& s);
  void StartWatch(const Step& s);
  void ReportWatches();
  void EndTarget(const char* why);
  void ReportOpenWindows();
  int WaitTarget();

  void StepWait(const Step& s);
  void StepGone(const Step& s);
  void StepMsgBox(const Step& s);
};

bool Robot::Matches(HWND w, const WindowQuery& q, DWORD pid) const {
  if (!IsWindowVisible(w)) return false;
  if (pid && !q.anyProcess) {
    DWORD p = 0;
    GetWindowThreadProcessId(w, &p);
    if (!family_.Contains(p)) return false;
  }
  if (!q.cls.empty() && ClassOf(w) != q.cls) return false;
  if (!q.with.empty() && !WindowHasText(w, q.with)) return false;
  if (q.anyTitle) return true;
  std::string t = TitleOf(w);
  return q.substring ? t.find(q.title) != std::string::npos : t == q.title;
}

HWND Robot::FindWindowNow(const WindowQuery& q, DWORD pid) const {
  for (HWND w : TopLevelWindows())
    if (Matches(w, q, pid)) return w;
  return nullptr;
}

HWND Robot::Current(const char* verb) const {
  if (!cur_) Fail(kExitUsage, Format("%s: no window yet (use wait first)", verb));
  if (!IsWindow(cur_)) Fail(kExitStepFailed, Format("%s: the window %s is gone", verb, Quote(curTitle_).c_str()));
  return cur_;
}

// A control reference: a number is a control id, "@N" the Nth control in
// the order `read` lists them, anything else a caption (ampersands ignored).
HWND Robot::ResolveControl(HWND win, const std::string& ref, bool wantButton) const {
  std::vector<HWND> kids = ChildrenOf(win);
  if (ref.size() > 1 && ref[0] == '@') {
    size_t n = strtoul(ref.c_str() + 1, nullptr, 10);
    if (n >= 1 && n <= kids.size()) return kids[n - 1];
    return nullptr;
  }
  char* end = nullptr;
  long id = strtol(ref.c_str(), &end, 10);
  if (!ref.empty() && end && *end == '\0') {
    for (HWND k : kids)
      if (GetDlgCtrlID(k) == id) return k;
    return nullptr;
  }
  std::string want = Lower(StripAmpersands(ref));
  for (HWND k : kids) {
    if (wantButton && Lower(ClassOf(k)) != "button") continue;
    if (Lower(StripAmpersands(TextOf(k))) == want) return k;
  }
  return nullptr;
}

void Robot::ReadWindow(HWND w) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  RECT r{};
  GetWindowRect(w, &r);
  std::string head = Format("window hwnd=%lu pid=%lu class=%s title=%s rect=%ld,%ld,%ld,%ld",
                            (unsigned long)(ULONG_PTR)w, (unsigned long)pid, ClassOf(w).c_str(),
                            Quote(TextOf(w)).c_str(), r.left, r.top, r.right - r.left, r.bottom - r.top);
  DWORD_PTR defid = 0;
  if (ClassOf(w) == "#32770" && SendMessageTimeoutW(w, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &defid) &&
      HIWORD(defid) == DC_HASDEFID)
    head += Format(" defid=%u", LOWORD(defid));
  g_log.Line(head);
  HWND focus = FocusOf(w);
  int i = 0;
  for (HWND k : ChildrenOf(w)) {
    ++i;
    std::string line = Format("  control @%d class=%s id=%d text=%s", i, ClassOf(k).c_str(), GetDlgCtrlID(k),
                              Quote(TextOf(k)).c_str());
    line += ControlFlags(k, focus);
    g_log.Line(line);
  }
}

// A person's click: the button must be there, visible and enabled.
void Robot::PressButton(HWND b, bool byCommand) {
  if (!IsWindowVisible(b)) Fail(kExitStepFailed, "the button is hidden");
  if (!IsWindowEnabled(b)) Fail(kExitStepFailed, "the button is disabled");
  if (byCommand) {
    HWND parent = GetParent(b);
    PostMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(b), BN_CLICKED), reinterpret_cast<LPARAM>(b));
  } else {
    // Posted, not sent: a click that opens a modal box would otherwise hold
    // the robot until that box is answered.
    PostMessageW(b, BM_CLICK, 0, 0);
  }
  Settle();
}

struct KeyName {
  const char* name;
  UINT vk;
};
const KeyName kKeys[] = {
    {"enter", VK_RETURN}, {"return", VK_RETURN},  {"escape", VK_ESCAPE}, {"esc", VK_ESCAPE}, {"tab", VK_TAB},
    {"space", VK_SPACE},  {"backspace", VK_BACK}, {"delete", VK_DELETE}, {"up", VK_UP},      {"down", VK_DOWN},
    {"left", VK_LEFT},    {"right", VK_RIGHT},    {"home", VK_HOME},     {"end", VK_END},    {"f4", VK_F4},
};

// Keys go to the focused control through the target's own message loop, so
// the dialog manager turns Enter, Escape and Tab into what they mean there.
void Robot::PostKey(HWND to, const std::string& name) {
  UINT vk = 0;
  for (const auto& k : kKeys)
    if (Lower(name) == k.name) vk = k.vk;
  if (!vk) Fail(kExitUsage, "unknown key " + Quote(name));
  UINT scan = MapVirtualKeyW(vk, 0 /* MAPVK_VK_TO_VSC */);
  LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
  LPARAM up = down | (1u << 30) | (1u << 31);
  if (vk == VK_DELETE || (vk >= VK_LEFT && vk <= VK_DOWN) || vk == VK_HOME || vk == VK_END) {
    down |= 1 << 24;  // extended keys
    up |= 1 << 24;
  }
  PostMessageW(to, WM_KEYDOWN, vk, down);
  PostMessageW(to, WM_KEYUP, vk, up);
  Settle();
}

// Characters as keystrokes: the control sees WM_CHAR as from the keyboard,
// so it sends EN_CHANGE per character as it would for a person.
void Robot::TypeText(HWND ctl, const std::string& text) {
  for (wchar_t c : Wide(text)) PostMessageW(ctl, WM_CHAR, c, 1);
}

bool Robot::WindowHasText(HWND w, const std::string& text) const {
  if (TextOf(w).find(text) != std::string::npos) return true;
  for (HWND k : ChildrenOf(w))
    if (TextOf(k).find(text) != std::string::npos) return true;
  return false;
}

void Robot::StepWait(const Step& s) {
  WindowQuery q = ParseTitle(s.args[0]);
  q.cls = s.cls;
  q.anyProcess = s.anyProcess;
  q.with = s.with;
  DWORD limit = StepLimit(s);
  HWND w;
  while (!(w = FindWindowNow(q, pid_))) {
    if (process_ && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0)
      Fail(kExitStepFailed, "the target ended before showing " + Describe(q));
    Tick(limit, Describe(q));
  }
  cur_ = w;
  curTitle_ = TitleOf(w);
  curFirstSeen_ = g_log.Now();
  g_log.Line(Format("found hwnd=%lu class=%s title=%s", (unsigned long)(ULONG_PTR)w, ClassOf(w).c_str(),
                    Quote(curTitle_).c_str()));
}

void Robot::StepGone(const Step& s) {
  HWND w = cur_;
  DWORD first = curFirstSeen_;
  std::string title = curTitle_;
  if (!s.args.empty() && !s.args[0].empty()) {
    WindowQuery q = ParseTitle(s.args[0]);
    q.cls = s.cls;
    q.anyProcess = s.anyProcess;
    w = FindWindowNow(q, pid_);
    first = g_log.Now();
    title = w ? TextOf(w) : s.args[0];
  }
  if (!w) Fail(kExitUsage, "gone: no window to watch");
  DWORD limit = StepLimit(s);
  DWORD last = g_log.Now();
  while (IsWindow(w) && IsWindowVisible(w)) {
    last = g_log.Now();
    Tick(limit, Quote(title) + " to disappear");
  }
  g_log.Line(Format("gone title=%s first=%lu last=%lu visible=%lu ms", Quote(title).c_str(), (unsigned long)first,
                    (unsigned long)last, (unsigned long)(last - first)));
  if (w == cur_) cur_ = nullptr;
}

struct MsgButton {
  const char* name;
  int id;
};
const MsgButton kMsgButtons[] = {{"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
                                 {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO},       {"close", IDCLOSE},
                                 {"tryagain", 10},     {"continue", 11}};

// A message box is a dialog of class #32770 whose message is a static
// control with the id 0xFFFF; its buttons carry the standard ids whatever
// their captions say.
void Robot::StepMsgBox(const Step& s) {
  const std::string& text = s.args[0];
  std::string button = Lower(s.args[1]);
  int id = 0;
  for (const auto& b : kMsgButtons)
    if (button == b.name) id = b.id;
  if (!id) Fail(kExitUsage, "msgbox: unknown button " + Quote(s.args[1]));
  DWORD limit = StepLimit(s);
  HWND box = nullptr;
  std::string message;
  for (;;) {
    for (HWND w : TopLevelWindows()) {
      WindowQuery q;
      q.anyTitle = true;
      q.cls = "#32770";
      q.anyProcess = s.anyProcess;
      if (!Matches(w, q, pid_)) continue;
      for (HWND k : ChildrenOf(w)) {
        if (Lower(ClassOf(k)) != "static" || (GetDlgCtrlID(k) & 0xFFFF) != 0xFFFF) continue;
        std::string t = TextOf(k);
        if (t.empty()) continue;
        if (text.empty() || t.find(text) != std::string::npos) {
          box = w;
          message = t;
          break;
        }
      }
      if (box) break;
    }
    if (box) break;
    if (process_ && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0)
      Fail(kExitStepFailed, "the target ended before showing a message box with " + Quote(text));
    Tick(limit, "a message box with " + Quote(text));
  }
  std::string buttons;
  HWND target = nullptr;
  for (HWND k : ChildrenOf(box)) {
    if (!IsPushButton(k)) continue;
    buttons += " " + Quote(StripAmpersands(TextOf(k)));
    if (GetDlgCtrlID(k) == id && IsWindowVisible(k)) target = k;
  }
  g_log.Line(Format("msgbox title=%s text=%s buttons=%s", Quote(TextOf(box)).c_str(), Quote(message).c_str(),
                    buttons.c_str()));
  if (!target) Fail(kExitStepFailed, "the message box has no " + s.args[1] + " button");
  PressButton(target, s.byCommand);
}

void Robot::Execute(const Step& s) {
  const std::string& v = s.verb;
  if (v == "wait") {
    StepWait(s);
  } else if (v == "read") {
    ReadWindow(Current("read"));
  } else if (v == "type" || v == "set") {
    HWND w = Current(v.c_str());
    const std::string& ref = s.args[0];
    const std::string& text = s.args[1];
    HWND ctl;
    if (ref.empty()) {
      ctl = FocusOf(w);
      if (!ctl) Fail(kExitStepFailed, "nothing has the focus");
    } else {
      ctl = ResolveControl(w, ref, false);
      if (!ctl) Fail(kExitStepFailed, "no control " + Quote(ref));
    }
    if (!IsWindowEnabled(ctl) || !IsWindowVisible(ctl)) Fail(kExitStepFailed, "the control is disabled or hidden");
    if (v == "set") {
      DWORD_PTR r = 0;
      std::wstring w = Wide(text);
      if (!SendMessageTimeoutW(ctl, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()), SMTO_ABORTIFHUNG,
                               kSendTimeoutMs, &r))
        Fail(kExitStepTimeout, "the target did not take the text");
      return;
    }
    if (!ref.empty()) {
      // Moving the focus as the dialog manager does (as with Tab) selects
      // the field's whole text, so the typed text replaces it.
      DWORD_PTR r = 0;
      SendMessageTimeoutW(GetParent(ctl), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ctl), TRUE, SMTO_ABORTIFHUNG,
                          kSendTimeoutMs, &r);
      SendMessageTimeoutW(ctl, EM_SETSEL, 0, -1, SMTO_ABORTIFHUNG, kSendTimeoutMs, &r);
    }
    TypeText(ctl, text);
    if (!ref.empty() && Lower(ClassOf(ctl)) == "edit") {
      // Wait until the field holds what was typed: the keystrokes were
      // posted and the target takes them in its own time.
      DWORD limit = StepLimit(s);
      for (;;) {
        DWORD_PTR len = 0;
        if (SendMessageTimeoutW(ctl, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &len) &&
            len == Units(text))
          break;
        Tick(limit, Format("the field to hold %u characters", (unsigned)Units(text)));
      }
    } else {
      Settle();
    }
  } else if (v == "click") {
    HWND w = Current("click");
    HWND b = ResolveControl(w, s.args[0], true);
    if (!b) Fail(kExitStepFailed, "no button " + Quote(s.args[0]));
    PressButton(b, s.byCommand);
  } else if (v == "key") {
    HWND w = Current("key");
    HWND to = FocusOf(w);
    if (!to) to = w;
    PostKey(to, s.args[0]);
  } else if (v == "focus") {
    HWND w = Current("focus");
    HWND ctl = ResolveControl(w, s.args[0], false);
    if (!ctl) Fail(kExitStepFailed, "no control " + Quote(s.args[0]));
    DWORD_PTR r = 0;
    SendMessageTimeoutW(GetParent(ctl), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ctl), TRUE, SMTO_ABORTIFHUNG,
                        kSendTimeoutMs, &r);
  } else if (v == "close") {
    PostMessageW(Current("close"), WM_CLOSE, 0, 0);
  } else if (v == "msgbox") {
    StepMsgBox(s);
  } else if (v == "gone") {
    StepGone(s);
  } else if (v == "sleep") {
    DWORD ms = strtoul(s.args[0].c_str(), nullptr, 10);
    DWORD until = g_log.Now() + ms;
    while (g_log.Now() < until) {
      CheckDeadline();
      Sleep(10);
    }
  } else if (v == "expect") {
    HWND w = Current("expect");
    DWORD limit = StepLimit(s);
    while (!WindowHasText(w, s.args[0])) {
      if (!IsWindow(w)) Fail(kExitStepFailed, "the window closed without showing " + Quote(s.args[0]));
      Tick(limit, "the text " + Quote(s.args[0]));
    }
  } else if (v == "text" || v == "state") {
    // Waits until one control's text equals the given one, or until the
    // control shows a state word of `read` (enabled, focus, pos=100, ...).
    HWND w = Current(v.c_str());
    const std::string& want = s.args[1];
    DWORD limit = StepLimit(s);
    for (;;) {
      HWND ctl = ResolveControl(w, s.args[0], false);
      if (!ctl) Fail(kExitStepFailed, "no control " + Quote(s.args[0]));
      std::string now = v == "text" ? TextOf(ctl) : ControlFlags(ctl, FocusOf(w)) + " ";
      if (v == "text" ? now == want : now.find(" " + want + " ") != std::string::npos) break;
      // "pos>=N": a progress bar at N or beyond (a bar that moves fast
      // may pass any one position between two looks).
      if (v == "state" && want.rfind("pos>=", 0) == 0) {
        size_t at = now.find(" pos=");
        if (at != std::string::npos &&
            strtoul(now.c_str() + at + 5, nullptr, 10) >= strtoul(want.c_str() + 5, nullptr, 10))
          break;
      }
      if (g_log.Now() >= limit) {
        CheckDeadline();
        Fail(kExitStepTimeout, Format("timed out waiting for control %s to show %s; it shows %s",
                                      Quote(s.args[0]).c_str(), Quote(want).c_str(), Quote(now).c_str()));
      }
      Tick(limit, "control " + Quote(s.args[0]));
    }
  } else if (v == "absent") {
    HWND w = Current("absent");
    if (WindowHasText(w, s.args[0])) Fail(kExitStepFailed, "the text " + Quote(s.args[0]) + " is shown");
  } else if (v == "folder") {
    SelectFolder(s);
  } else if (v == "watch") {
    StartWatch(s);
  } else if (v == "end") {
    // Wait for the target to end within the step's time-out.
    if (!process_) Fail(kExitUsage, "end: no target was started");
    DWORD limit = StepLimit(s);
    while (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) Tick(limit, "the target to end");
  } else {
    Fail(kExitUsage, "unknown step " + Quote(v));
  }
}

// ---------------------------------------------------------------- folder browser

// Reads a tree item's text. The item structure and the text buffer must lie
// in the target's address space, so they are placed there for the call.
class RemoteBuffer {
public:
  RemoteBuffer(HANDLE process, SIZE_T size) : process_(process) {
    mem_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (mem_) VirtualFreeEx(process_, mem_, 0, MEM_RELEASE);
  }
  void* get() const { return mem_; }
  bool Write(const void* data, SIZE_T n, SIZE_T offset = 0) {
    SIZE_T done = 0;
    return WriteProcessMemory(process_, static_cast<char*>(mem_) + offset, data, n, &done) && done == n;
  }
  bool Read(void* data, SIZE_T n, SIZE_T offset = 0) {
    SIZE_T done = 0;
    return ReadProcessMemory(process_, static_cast<char*>(mem_) + offset, data, n, &done) && done == n;
  }

private:
  HANDLE process_;
  void* mem_ = nullptr;
};

std::string TreeItemText(HWND tree, HANDLE process, HTREEITEM item) {
  const int kChars = 1024;
  RemoteBuffer buf(process, sizeof(TVITEMW) + (kChars + 1) * sizeof(wchar_t));
  if (!buf.get()) return "";
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(buf.get()) + sizeof(TVITEMW));
  it.cchTextMax = kChars;
  if (!buf.Write(&it, sizeof it)) return "";
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(buf.get()), SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &r) ||
      !r)
    return "";
  wchar_t text[kChars + 1] = L"";
  if (!buf.Read(text, kChars * sizeof(wchar_t), sizeof(TVITEMW))) return "";
  text[kChars] = L'\0';
  return Utf8(text);
}

HTREEITEM TreeNext(HWND tree, UINT how, HTREEITEM item) {
  DWORD_PTR r = 0;
  SendMessageTimeoutW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item), SMTO_ABORTIFHUNG, kSendTimeoutMs, &r);
  return reinterpret_cast<HTREEITEM>(r);
}

void TreeExpand(HWND tree, HTREEITEM item) {
  DWORD_PTR r = 0;
  SendMessageTimeoutW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item), SMTO_ABORTIFHUNG, kSendTimeoutMs,
                      &r);
}

void TreeSelect(HWND tree, HTREEITEM item) {
  DWORD_PTR r = 0;
  SendMessageTimeoutW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item), SMTO_ABORTIFHUNG,
                      kSendTimeoutMs, &r);
  SendMessageTimeoutW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item), SMTO_ABORTIFHUNG, kSendTimeoutMs, &r);
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Does a tree item's display name stand for this path part? A drive shows
// as "C:" or as a label with "(C:)"; a folder shows its own name.
bool ItemMatches(const std::string& itemText, const std::string& part) {
  std::string t = Lower(itemText), p = Lower(part);
  if (t == p) return true;
  if (p.size() == 2 && p[1] == ':') return t.find("(" + p + ")") != std::string::npos;
  return false;
}

// Breadth-first search for the item of one path part below `from`,
// expanding items on the way (the shell fills a node when it expands).
HTREEITEM FindChild(HWND tree, HANDLE process, HTREEITEM parent, const std::string& part, int depth,
                    std::string* trail) {
  TreeExpand(tree, parent);
  for (HTREEITEM c = TreeNext(tree, TVGN_CHILD, parent); c; c = TreeNext(tree, TVGN_NEXT, c)) {
    if (ItemMatches(TreeItemText(tree, process, c), part)) return c;
  }
  if (depth <= 0) return nullptr;
  // Open the computer node first: opening every node on the way (a Unix
  // root, a network) would be slow.
  std::vector<HTREEITEM> order;
  for (HTREEITEM c = TreeNext(tree, TVGN_CHILD, parent); c; c = TreeNext(tree, TVGN_NEXT, c)) {
    std::string t = Lower(TreeItemText(tree, process, c));
    bool computer = t.find("computer") != std::string::npos || t == "this pc";
    order.insert(computer ? order.begin() : order.end(), c);
  }
  for (HTREEITEM c : order) {
    HTREEITEM hit = FindChild(tree, process, c, part, depth - 1, trail);
    if (hit) {
      *trail = Quote(TreeItemText(tree, process, c)) + " > " + *trail;
      return hit;
    }
  }
  return nullptr;
}

// folder:PATH|ok|cancel — in the shell folder browser: open the tree down
// to the folder (the drive is searched two levels below the root, under the
// computer node), or type the path into the edit box when the tree lacks
// it and there is one; then press OK or Cancel.
void Robot::SelectFolder(const Step& s) {
  const std::string& path = s.args[0];
  std::string answer = Lower(s.args.size() > 1 ? s.args[1] : "ok");
  if (answer != "ok" && answer != "cancel" && answer != "none")
    Fail(kExitUsage, "folder: answer is ok, cancel or none");
  DWORD limit = StepLimit(s);
  HWND dlg = nullptr, tree = nullptr;
  for (;;) {
    if (cur_ && IsWindow(cur_)) {
      for (HWND k : ChildrenOf(cur_))
        if (ClassOf(k) == WC_TREEVIEWA) {
          dlg = cur_;
          tree = k;
        }
    }
    if (!tree) {
      WindowQuery q;
      q.anyTitle = true;
      q.cls = "#32770";
      q.anyProcess = s.anyProcess;
      for (HWND w : TopLevelWindows()) {
        if (!Matches(w, q, pid_)) continue;
        for (HWND k : ChildrenOf(w))
          if (ClassOf(k) == WC_TREEVIEWA) {
            dlg = w;
            tree = k;
          }
        if (tree) break;
      }
    }
    if (tree) break;
    Tick(limit, "a folder browser");
  }
  cur_ = dlg;
  curTitle_ = TitleOf(dlg);
  HWND edit = nullptr;
  for (HWND k : ChildrenOf(dlg))
    if (Lower(ClassOf(k)) == "edit" && IsWindowVisible(k)) edit = k;

  if (!path.empty()) {
    // The tree first, as a person clicks through it: a browser may ignore
    // what its edit box holds (Wine's does). The edit box serves for a
    // folder that the tree does not show.
    DWORD pid = 0;
    GetWindowThreadProcessId(tree, &pid);
    HANDLE proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                              FALSE, pid);
    if (!proc) Fail(kExitStepFailed, Format("cannot open the browser's process (error %lu)", GetLastError()));
    std::vector<std::string> parts = SplitPath(path);
    HTREEITEM item = TreeNext(tree, TVGN_ROOT, nullptr);
    std::string missing;
    for (size_t i = 0; item && i < parts.size(); ++i) {
      std::string trail;
      // The drive sits under a "computer" node below the root: look deeper
      // for the first part only.
      HTREEITEM next = FindChild(tree, proc, item, parts[i], i == 0 ? 2 : 0, &trail);
      if (!next) {
        missing = parts[i];
        break;
      }
      item = next;
      TreeSelect(tree, item);
      g_log.Line("folder item " + trail + Quote(TreeItemText(tree, proc, item)));
    }
    CloseHandle(proc);
    if (!missing.empty() && !edit) Fail(kExitStepFailed, "the folder tree has no item for " + Quote(missing));
    if (!missing.empty()) {
      DWORD_PTR r = 0;
      SendMessageTimeoutW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                          &r);
      SendMessageTimeoutW(edit, EM_SETSEL, 0, -1, SMTO_ABORTIFHUNG, kSendTimeoutMs, &r);
      TypeText(edit, path);
      for (;;) {
        DWORD_PTR len = 0;
        if (SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &len) &&
            len == Units(path))
          break;
        Tick(limit, "the folder edit box to take the path");
      }
      g_log.Line("folder typed " + Quote(path) + " into the edit box (the tree has no " + Quote(missing) + ")");
    }
  }
  if (answer == "none") return;
  HWND b = nullptr;
  for (HWND k : ChildrenOf(dlg))
    if (IsPushButton(k) && GetDlgCtrlID(k) == (answer == "ok" ? IDOK : IDCANCEL)) b = k;
  if (!b) Fail(kExitStepFailed, "the folder browser has no " + answer + " button");
  // Let the browser take in the new selection before the button reads it.
  Sleep(100);
  PressButton(b, s.byCommand);
}

// ---------------------------------------------------------------- watches

struct WatchArgs {
  Robot* robot;
  Watch* watch;
  HANDLE stop;
};

DWORD WINAPI WatchThread(void* p) {
  auto* a = static_cast<WatchArgs*>(p);
  Watch* w = a->watch;
  ProcessFamily family(w->pid);
  while (WaitForSingleObject(a->stop, 10) == WAIT_TIMEOUT) {
    bool seen = false;
    for (HWND h : TopLevelWindows()) {
      if (!IsWindowVisible(h)) continue;
      if (w->pid && !w->query.anyProcess) {
        DWORD p2 = 0;
        GetWindowThreadProcessId(h, &p2);
        if (!family.Contains(p2)) continue;
      }
      if (!w->query.cls.empty() && ClassOf(h) != w->query.cls) continue;
      if (!w->query.anyTitle) {
        // The stored caption: no message to a target that may be busy.
        std::string t = CaptionOf(h, 512);
        if (w->query.substring ? t.find(w->query.title) == std::string::npos : t != w->query.title) continue;
      }
      seen = true;
      break;
    }
    if (seen) {
      LONG now = static_cast<LONG>(g_log.Now());
      if (w->first < 0) InterlockedExchange(&w->first, now);
      InterlockedExchange(&w->last, now);
    }
  }
  delete a;
  return 0;
}

void Robot::StartWatch(const Step& s) {
  auto* w = new Watch;
  w->query = ParseTitle(s.args[0]);
  w->query.cls = s.cls;
  w->query.anyProcess = s.anyProcess;
  w->pid = pid_;
  if (!watchStop_) watchStop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  watches_.push_back(w);
  HANDLE t = CreateThread(nullptr, 0, WatchThread, new WatchArgs{this, w, watchStop_}, 0, nullptr);
  if (t) watchThreads_.push_back(t);
}

void Robot::ReportWatches() {
  if (watchStop_) SetEvent(watchStop_);
  for (HANDLE t : watchThreads_) {
    WaitForSingleObject(t, 2000);
    CloseHandle(t);
  }
  watchThreads_.clear();
  for (Watch* w : watches_) {
    if (w->first < 0) g_log.Line("watch " + Describe(w->query) + " never seen");
    else
      g_log.Line(Format("watch %s first=%ld last=%ld visible=%ld ms", Describe(w->query).c_str(), w->first, w->last,
                        w->last - w->first));
    delete w;
  }
  watches_.clear();
}

// ---------------------------------------------------------------- target process

void Robot::Launch() {
  std::string cmd;
  for (const auto& a : target) cmd += (cmd.empty() ? "" : " ") + uxtool::QuoteArg(a);
  std::wstring buf = Wide(cmd);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &buf[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    Fail(kExitLaunch, Format("cannot start %s (error %lu)", Quote(cmd).c_str(), GetLastError()));
  CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;
  family_ = ProcessFamily(pid_);
  g_log.Line(Format("started pid=%lu %s", (unsigned long)pid_, Quote(cmd).c_str()));
}

// What the target still shows when a step fails: often the reason (a
// message box nobody answered, a dialog with another title).
void Robot::ReportOpenWindows() {
  if (!process_) return;
  WindowQuery q;
  q.anyTitle = true;
  for (HWND w : TopLevelWindows()) {
    if (!Matches(w, q, pid_)) continue;
    std::string texts;
    for (HWND k : ChildrenOf(w)) {
      std::string c = Lower(ClassOf(k));
      std::string t = TextOf(k);
      if ((c == "static" || c == "button" || c == "edit") && !t.empty() && IsWindowVisible(k)) texts += " " + Quote(t);
    }
    g_log.Line(
        Format("open window class=%s title=%s texts=%s", ClassOf(w).c_str(), Quote(TitleOf(w)).c_str(), texts.c_str()));
  }
}

void Robot::EndTarget(const char* why) {
  if (!process_ || keep) return;
  if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) return;
  int n = uxtool::EndProcessTree(process_, pid_);
  g_log.Line(Format("ended the target: %s (%d process(es))", why, n));
}

int Robot::WaitTarget() {
  while (WaitForSingleObject(process_, 10) == WAIT_TIMEOUT) CheckDeadline();
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  g_log.Line(Format("target exited code=%lu", (unsigned long)code));
  return static_cast<int>(code);
}

int Robot::Run() {
  int result = 0;
  try {
    if (!target.empty()) Launch();
    for (const Step& s : steps) {
      g_log.Line("step " + s.text);
      Execute(s);
    }
    ReportWatches();
    if (process_) result = WaitTarget();
  } catch (const StepError& e) {
    ReportWatches();
    g_log.Line(Format("FAILED (exit %d): %s", e.code, e.reason.c_str()));
    ReportOpenWindows();
    EndTarget("a step failed");
    result = e.code;
  }
  if (process_) CloseHandle(process_);
  return result;
}

// ---------------------------------------------------------------- command line

// Fields are split at "|" ("\|" is a literal bar); options (timeout=,
// class=, any, command) follow the positional fields of each step.
std::vector<std::string> SplitFields(const std::string& s) {
  std::vector<std::string> f(1);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '|') {
      f.back() += '|';
      ++i;
    } else if (s[i] == '|') {
      f.emplace_back();
    } else {
      f.back() += s[i];
    }
  }
  return f;
}

struct VerbShape {
  const char* verb;
  size_t minArgs, maxArgs;
};
const VerbShape kVerbs[] = {
    {"wait", 1, 1},   {"read", 0, 0},   {"type", 2, 2},   {"set", 2, 2},  {"click", 1, 1}, {"key", 1, 1},
    {"focus", 1, 1},  {"close", 0, 0},  {"msgbox", 2, 2}, {"gone", 0, 1}, {"sleep", 1, 1}, {"expect", 1, 1},
    {"absent", 1, 1}, {"folder", 1, 2}, {"watch", 1, 1},  {"end", 0, 0},  {"text", 2, 2},  {"state", 2, 2},
};

bool ParseStep(const std::string& text, Step* s, std::string* err) {
  s->text = text;
  // "verb:fields" or, with options only, "verb|options".
  size_t colon = text.find_first_of(":|");
  s->verb = Lower(text.substr(0, colon));
  std::vector<std::string> fields;
  bool optionsOnly = colon != std::string::npos && text[colon] == '|';
  if (colon != std::string::npos) fields = SplitFields(text.substr(colon + 1));
  const VerbShape* shape = nullptr;
  for (const auto& v : kVerbs)
    if (s->verb == v.verb) shape = &v;
  if (!shape) {
    *err = "unknown step " + Quote(s->verb);
    return false;
  }
  size_t i = 0;
  for (; !optionsOnly && i < fields.size() && i < shape->maxArgs; ++i) {
    const std::string& f = fields[i];
    // Optional trailing fields may already be options.
    if (i >= shape->minArgs && (f.rfind("timeout=", 0) == 0 || f.rfind("class=", 0) == 0 || f.rfind("with=", 0) == 0 ||
                                f == "any" || f == "command"))
      break;
    s->args.push_back(f);
  }
  if (s->args.size() < shape->minArgs) {
    *err = Format("%s needs %u field(s): %s", s->verb.c_str(), (unsigned)shape->minArgs, Quote(text).c_str());
    return false;
  }
  for (; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    if (f.rfind("timeout=", 0) == 0) {
      char* end = nullptr;
      s->timeout = strtod(f.c_str() + 8, &end);
      if (!end || *end || s->timeout < 0) {
        *err = "bad time-out in " + Quote(text);
        return false;
      }
    } else if (f.rfind("class=", 0) == 0) {
      s->cls = f.substr(6);
    } else if (f.rfind("with=", 0) == 0) {
      s->with = f.substr(5);
    } else if (f == "any") {
      s->anyProcess = true;
    } else if (f == "command") {
      s->byCommand = true;
    } else {
      *err = "unknown option " + Quote(f) + " in " + Quote(text);
      return false;
    }
  }
  return true;
}

// A script is UTF-8 (a byte-order mark is skipped).
bool ReadScript(const std::string& path, std::vector<std::string>* out) {
  FILE* f = _wfopen(Wide(path).c_str(), L"rb");
  if (!f) return false;
  char line[4096];
  bool first = true;
  while (fgets(line, sizeof line, f)) {
    std::string s = line;
    if (first && s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
    first = false;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos || s[b] == '#') continue;
    out->push_back(s.substr(b));
  }
  fclose(f);
  return true;
}

bool ParseSeconds(const std::string& s, DWORD* ms) {
  char* end = nullptr;
  double v = strtod(s.c_str(), &end);
  if (!end || *end || v < 0 || v > 86400) return false;
  *ms = static_cast<DWORD>(v * 1000);
  return true;
}

}  // namespace

// The C runtime's own arguments are not used: expand no "*" for them.
int _dowildcard = 0;

int main() {
  // The wide command line, so that an argument outside the system's code
  // page ("wait:サンプル セットアップ" on a German system) arrives whole.
  int argc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!wargv) {
    Print(stderr, "robot: cannot read the command line\n");
    return kExitUsage;
  }
  std::vector<std::string> argv;
  for (int k = 0; k < argc; ++k) argv.push_back(Utf8(wargv[k]));
  LocalFree(wargv);
  Robot robot;
  std::vector<std::string> items;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() > 1 && a[0] == '@') {
      if (!ReadScript(a.substr(1), &items)) {
        Print(stderr, "robot: cannot read the script " + a.substr(1) + "\n");
        return kExitUsage;
      }
    } else {
      items.push_back(a);
    }
  }
  for (; i < argc; ++i) robot.target.push_back(argv[i]);

  for (const std::string& a : items) {
    std::string la = Lower(a);
    if (la.rfind("/log:", 0) == 0) {
      g_log.Open(a.substr(5));
    } else if (la.rfind("/deadline:", 0) == 0) {
      if (!ParseSeconds(a.substr(10), &robot.deadlineMs)) {
        Print(stderr, "robot: bad deadline " + a + "\n");
        return kExitUsage;
      }
    } else if (la.rfind("/timeout:", 0) == 0) {
      if (!ParseSeconds(a.substr(9), &robot.stepTimeoutMs)) {
        Print(stderr, "robot: bad time-out " + a + "\n");
        return kExitUsage;
      }
    } else if (la == "/keep") {
      robot.keep = true;
    } else if (!a.empty() && a[0] == '/') {
      Print(stderr, "robot: unknown option " + a + "\n");
      return kExitUsage;
    } else {
      Step s;
      std::string err;
      if (!ParseStep(a, &s, &err)) {
        g_log.Line("FAILED (exit 202): " + err);
        return kExitUsage;
      }
      robot.steps.push_back(s);
    }
  }
  int code = robot.Run();
  g_log.Line(Format("robot exit %d", code));
  return code;
}
