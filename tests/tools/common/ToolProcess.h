// Process helpers shared by the test helper programs (header only).
#pragma once
#include <windows.h>
#include <tlhelp32.h>

#include <map>
#include <string>
#include <vector>

namespace uxtool {

// One argument of a command line, quoted the way the C runtime splits it.
inline std::string QuoteArg(const std::string& a) {
  if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
  std::string r = "\"";
  size_t slashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++slashes;
    } else if (c == '"') {
      r.append(slashes * 2 + 1, '\\');
      slashes = 0;
    } else {
      slashes = 0;
    }
    r += c;
  }
  r.append(slashes, '\\');
  return r + "\"";
}

// Parent of every running process.
inline std::map<DWORD, DWORD> ProcessParents() {
  std::map<DWORD, DWORD> parent;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap != INVALID_HANDLE_VALUE) {
    PROCESSENTRY32 pe{};
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe))
      parent[pe.th32ProcessID] = pe.th32ParentProcessID;
    CloseHandle(snap);
  }
  return parent;
}

// Is `pid` the process `root` or started by it (directly or further down)?
inline bool DescendsFrom(const std::map<DWORD, DWORD>& parent, DWORD pid, DWORD root) {
  for (int depth = 0; depth < 16; ++depth) {
    if (pid == root) return true;
    auto up = parent.find(pid);
    if (up == parent.end() || up->second == pid || up->second == 0) return false;
    pid = up->second;
  }
  return false;
}

// Ends a started program and whatever it started in turn, so that a failed
// test leaves no window behind. Returns how many processes were ended.
inline int EndProcessTree(HANDLE process, DWORD root) {
  int ended = 0;
  std::map<DWORD, DWORD> parent = ProcessParents();
  for (const auto& pp : parent) {
    if (pp.first == root || !DescendsFrom(parent, pp.first, root)) continue;
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pp.first);
    if (!h) continue;
    if (TerminateProcess(h, 255)) ++ended;
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
  }
  if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0 && TerminateProcess(process, 255)) ++ended;
  WaitForSingleObject(process, 5000);
  return ended;
}

}  // namespace uxtool
