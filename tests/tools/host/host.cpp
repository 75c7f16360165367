// host: plays the host window of a setup run. It creates a window, starts
// the program with "/wnd:" + the window's handle in decimal and the given
// arguments, records every WM_USER+100 notification (code, lParam, sent or
// posted, the reply given) and answers them as its script says.
//
//   host [/log:PATH] [/deadline:S] [reply:CODE=VALUE]... [cancel-at:PERCENT] -- program args...
//
// It exits with the program's exit code once the program has ended and
// every notification still queued has been recorded.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../common/ToolProcess.h"

namespace {

enum : int { kExitUsage = 202, kExitLaunch = 203, kExitDeadline = 204 };
const UINT kNotify = WM_USER + 100;

FILE* g_file = nullptr;
DWORD g_start = GetTickCount();
std::map<WPARAM, LRESULT> g_replies;
long g_cancelAt = -1;
unsigned g_seq = 0;

void Line(const char* fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  char line[1100];
  snprintf(line, sizeof line, "[%7lu ms] %s\n", static_cast<unsigned long>(GetTickCount() - g_start), text);
  fputs(line, stdout);
  fflush(stdout);
  if (g_file) {
    fputs(line, g_file);
    fflush(g_file);
  }
}

void RecordPosted(WPARAM wp, LPARAM lp) {
  ++g_seq;
  Line("notify %u code=%lu lparam=%ld posted reply=-", g_seq, static_cast<unsigned long>(wp), static_cast<long>(lp));
}

// A sent message is handled ahead of whatever waits in the queue, yet the
// program posted those earlier: record them first, so that the transcript
// keeps the order in which the program issued its notifications.
void RecordQueued() {
  MSG m;
  while (PeekMessageA(&m, nullptr, kNotify, kNotify, PM_REMOVE)) RecordPosted(m.wParam, m.lParam);
}

LRESULT CALLBACK HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kNotify) return DefWindowProcA(w, msg, wp, lp);
  // Only a sent message has a reply.
  if ((InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_REPLIED)) == 0) {
    RecordPosted(wp, lp);
    return 0;
  }
  RecordQueued();
  ++g_seq;
  LRESULT reply = 0;
  auto it = g_replies.find(wp);
  if (it != g_replies.end()) reply = it->second;
  if (wp == 0 && g_cancelAt >= 0 && lp >= g_cancelAt) reply = 1;
  Line("notify %u code=%lu lparam=%ld sent reply=%ld", g_seq, static_cast<unsigned long>(wp), static_cast<long>(lp),
       static_cast<long>(reply));
  return reply;
}

void Drain() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

}  // namespace

// Arguments reach the host as written: no wildcard expansion.
int _dowildcard = 0;

int main(int argc, char** argv) {
  DWORD deadlineMs = 60000;
  std::vector<std::string> program;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.rfind("/log:", 0) == 0) {
      g_file = fopen(a.c_str() + 5, "w");
      if (!g_file) fprintf(stderr, "host: cannot write the log %s\n", a.c_str() + 5);
    } else if (a.rfind("/deadline:", 0) == 0) {
      double s = atof(a.c_str() + 10);
      if (s <= 0) {
        fprintf(stderr, "host: bad deadline %s\n", a.c_str());
        return kExitUsage;
      }
      deadlineMs = static_cast<DWORD>(s * 1000);
    } else if (a.rfind("reply:", 0) == 0 && a.find('=') != std::string::npos) {
      size_t eq = a.find('=');
      g_replies[strtoul(a.c_str() + 6, nullptr, 10)] = strtol(a.c_str() + eq + 1, nullptr, 10);
    } else if (a.rfind("cancel-at:", 0) == 0) {
      g_cancelAt = strtol(a.c_str() + 10, nullptr, 10);
    } else {
      fprintf(stderr, "host: unknown argument %s\n", a.c_str());
      return kExitUsage;
    }
  }
  for (; i < argc; ++i) program.push_back(argv[i]);
  if (program.empty()) {
    fprintf(stderr,
            "usage: host [/log:PATH] [/deadline:S] [reply:CODE=VALUE]... [cancel-at:PERCENT] -- program args...\n");
    return kExitUsage;
  }

  WNDCLASSA wc{};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "uxTestHost";
  RegisterClassA(&wc);
  HWND wnd = CreateWindowA("uxTestHost", "Test Host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                           wc.hInstance, nullptr);
  if (!wnd) {
    Line("FAILED (exit 203): cannot create the host window (error %lu)", GetLastError());
    return kExitLaunch;
  }

  std::string cmd = uxtool::QuoteArg(program[0]) + " /wnd:" + std::to_string(reinterpret_cast<ULONG_PTR>(wnd));
  for (size_t k = 1; k < program.size(); ++k) cmd += " " + uxtool::QuoteArg(program[k]);
  std::vector<char> buf(cmd.begin(), cmd.end());
  buf.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    Line("FAILED (exit 203): cannot start %s (error %lu)", cmd.c_str(), GetLastError());
    return kExitLaunch;
  }
  CloseHandle(pi.hThread);
  Line("started pid=%lu %s", static_cast<unsigned long>(pi.dwProcessId), cmd.c_str());

  for (;;) {
    DWORD elapsed = GetTickCount() - g_start;
    if (elapsed >= deadlineMs) {
      uxtool::EndProcessTree(pi.hProcess, pi.dwProcessId);
      Drain();
      Line("FAILED (exit 204): the deadline of %lu ms was reached; the program was ended",
           static_cast<unsigned long>(deadlineMs));
      return kExitDeadline;
    }
    DWORD r = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, deadlineMs - elapsed, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    Drain();
  }
  // Posted notifications outlive their sender: record what is still queued.
  Drain();
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  Line("program exited code=%lu notifications=%u", static_cast<unsigned long>(code), g_seq);
  DestroyWindow(wnd);
  if (g_file) fclose(g_file);
  return static_cast<int>(code);
}
