// exitcode <program> [arguments ...]
// exitcode @<file>
// Starts the program with the rest of its own command line, unchanged, or
// with the command line the file holds (wine quotes every argument that
// has a blank, so an unquoted "/D=C:\Program Files\x" can only come
// through a file), waits
// for it and prints "exit code N" with the full 32-bit code from
// GetExitCodeProcess. Its own exit code is that code's low byte, or 255
// when the program could not be started.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The command line after this program's own name.
std::string RestOfCommandLine() {
    const char* line = GetCommandLineA();
    bool quoted = false;
    while (*line && (quoted || (*line != ' ' && *line != '\t'))) {
        if (*line == '"') quoted = !quoted;
        ++line;
    }
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

}  // namespace

int main() {
    std::string command = RestOfCommandLine();
    if (!command.empty() && command[0] == '@') {
        FILE* f = std::fopen(command.c_str() + 1, "rb");
        if (!f) {
            std::printf("cannot read %s\n", command.c_str() + 1);
            return 255;
        }
        command.clear();
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) command.append(buf, n);
        std::fclose(f);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
    }
    if (command.empty()) {
        std::fprintf(stderr, "usage: exitcode <program> [arguments ...]\n");
        return 255;
    }
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::printf("cannot start (error %lu)\n", GetLastError());
        return 255;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::printf("exit code %lu\n", code);
    std::fflush(stdout);
    return static_cast<int>(code & 0xFF);
}
