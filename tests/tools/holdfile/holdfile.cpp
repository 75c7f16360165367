// holdfile: keeps a file open without sharing, the way a running program
// holds its own executable, so that a test can meet a file "in use".
//
//   holdfile PATH SECONDS [share]
//   holdfile --mutex NAME PATH SECONDS
//
// share: letters of the sharing it grants others, r (read), w (write) and
// d (delete); none by default. A program that holds its file with delete
// sharing lets others rename it, but deleting it only marks it.
//
// Creates PATH when it is missing, prints "holding" once the file is open,
// and keeps it open for SECONDS or until the file PATH.release appears.
// With --mutex it owns the named mutex NAME instead ("Global\\..."), as
// a setup holds a lock that others wait for, and PATH only names the
// release file.
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Waits for SECONDS, or until PATH.release appears.
void WaitForRelease(const std::string& path, const char* seconds) {
    std::string release = path + ".release";
    DWORD until = GetTickCount() + static_cast<DWORD>(std::atoi(seconds)) * 1000;
    while (static_cast<LONG>(until - GetTickCount()) > 0) {
        if (GetFileAttributesA(release.c_str()) != INVALID_FILE_ATTRIBUTES) break;
        Sleep(50);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--mutex") {
        // Made as the setups make their locks (an access list of its own),
        // so that a setup sees a lock of a trusted account: Wine gives an
        // object made without one no owner.
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
        ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;OW)(A;;0x00120000;;;WD)",
                                                             SDDL_REVISION_1, &sa.lpSecurityDescriptor, nullptr);
        HANDLE m = CreateMutexA(sa.lpSecurityDescriptor ? &sa : nullptr, TRUE, argv[2]);
        // One that exists already is not owned by the create: wait for it.
        if (m && GetLastError() == ERROR_ALREADY_EXISTS) {
            const DWORD waited = WaitForSingleObject(m, 30000);
            if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
                CloseHandle(m);
                m = nullptr;
            }
        }
        if (!m) {
            std::fprintf(stderr, "holdfile: cannot own %s (error %lu)\n", argv[2], GetLastError());
            return 1;
        }
        std::printf("holding\n");
        std::fflush(stdout);
        WaitForRelease(argv[3], argv[4]);
        ReleaseMutex(m);
        CloseHandle(m);
        return 0;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: holdfile PATH SECONDS [rwd] | holdfile --mutex NAME PATH SECONDS\n");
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
    WaitForRelease(path, argv[2]);
    CloseHandle(h);
    return 0;
}
