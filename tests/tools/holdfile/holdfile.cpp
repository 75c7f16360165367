// holdfile: keeps a file open without sharing, the way a running program
// holds its own executable, so that a test can meet a file "in use".
//
//   holdfile PATH SECONDS [share]
//
// share: letters of the sharing it grants others, r (read), w (write) and
// d (delete); none by default. A program that holds its file with delete
// sharing lets others rename it, but deleting it only marks it.
//
// Creates PATH when it is missing, prints "holding" once the file is open,
// and keeps it open for SECONDS or until the file PATH.release appears.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: holdfile PATH SECONDS [rwd]\n");
        return 2;
    }
    std::string path = argv[1];
    DWORD share = 0;
    for (const char* c = argc == 4 ? argv[3] : ""; *c; ++c)
        share |= *c == 'r' ? FILE_SHARE_READ : *c == 'w' ? FILE_SHARE_WRITE : *c == 'd' ? FILE_SHARE_DELETE : 0;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS, 0, nullptr);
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
