// sleeper <milliseconds> <exit code> [record file]
// Writes its command line and working folder (one per line) to the record
// file, when given, then sleeps and exits with the code.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sleeper <milliseconds> <exit code> [record file]\n");
        return 2;
    }
    if (argc > 3) {
        char dir[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, dir);
        if (FILE* f = std::fopen(argv[3], "wb")) {
            std::fprintf(f, "%s\n%s\n", GetCommandLineA(), dir);
            std::fclose(f);
        }
    }
    Sleep(static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)));
    return std::atoi(argv[2]);
}
