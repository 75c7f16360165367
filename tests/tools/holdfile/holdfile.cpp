// holdfile: keeps a file open without sharing, the way a running program
// holds its own executable, so that a test can meet a file "in use".
//
//   holdfile PATH SECONDS
//
// Creates PATH when it is missing, prints "holding" once the file is open,
// and keeps it open for SECONDS or until the file PATH.release appears.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: holdfile PATH SECONDS\n");
        return 2;
    }
    std::string path = argv[1];
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "holdfile: cannot open %s (error %lu)\n", path.c_str(), GetLastError());
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    std::string release = path + ".release";
    DWORD until = GetTickCount() + static_cast<DWORD>(std::atoi(argv[2])) * 1000;
    while (static_cast<LONG>(until - GetTickCount()) > 0) {
        if (GetFileAttributesA(release.c_str()) != INVALID_FILE_ATTRIBUTES) break;
        Sleep(50);
    }
    CloseHandle(h);
    return 0;
}
