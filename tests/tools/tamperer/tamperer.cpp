// tamperer.exe before|after SETUP [ARG ...]
//
// Runs a packed setup whose loader has the test stops (UXLOADER_TEST_EVENTS)
// and writes into the engine's file in the run folder:
//   before  once the engine is decoded and its file closed, before the
//           loader has checked it: the loader must refuse to run it;
//   after   once the loader has checked it: the write must be refused.
// Prints what it did ("wrote", "refused ERROR", "opened") and then
// "exit CODE"; returns the setup's exit code.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The newest program in a "ux" folder of the temporary folder: the engine
// the loader just wrote.
std::wstring FindEngine() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    std::wstring best;
    FILETIME bestTime = {};
    WIN32_FIND_DATAW folder;
    HANDLE folders = FindFirstFileW((std::wstring(temp) + L"ux*").c_str(), &folder);
    if (folders == INVALID_HANDLE_VALUE) return best;
    do {
        if (!(folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        const std::wstring dir = std::wstring(temp) + folder.cFileName + L"\\";
        WIN32_FIND_DATAW file;
        HANDLE files = FindFirstFileW((dir + L"*.exe").c_str(), &file);
        if (files == INVALID_HANDLE_VALUE) continue;
        do {
            if (CompareFileTime(&file.ftLastWriteTime, &bestTime) >= 0) {
                bestTime = file.ftLastWriteTime;
                best = dir + file.cFileName;
            }
        } while (FindNextFileW(files, &file));
        FindClose(files);
    } while (FindNextFileW(folders, &folder));
    FindClose(folders);
    return best;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tamperer before|after SETUP [ARG ...]\n");
        return 2;
    }
    const bool before = std::wstring(argv[1]) == L"before";
    wchar_t base[64];
    wsprintfW(base, L"uxtamper-%lu", GetCurrentProcessId());
    const std::wstring name(base);
    HANDLE decoded = CreateEventW(nullptr, FALSE, FALSE, (name + L"-decoded").c_str());
    HANDLE checked = CreateEventW(nullptr, FALSE, FALSE, (name + L"-checked").c_str());
    HANDLE go = CreateEventW(nullptr, FALSE, FALSE, (name + L"-go").c_str());
    SetEnvironmentVariableW(L"UXLOADER_TEST_EVENTS", base);

    std::wstring line = L"\"" + std::wstring(argv[2]) + L"\"";
    for (int i = 3; i < argc; ++i) line += L" " + std::wstring(argv[i]);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(argv[2], &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::printf("cannot start the setup (%lu)\n", GetLastError());
        return 2;
    }
    HANDLE waitDecoded[] = {decoded, pi.hProcess};
    if (WaitForMultipleObjects(2, waitDecoded, FALSE, 60000) != WAIT_OBJECT_0) {
        std::printf("the loader never stopped after decoding\n");
    } else {
        if (!before) {
            SetEvent(go);
            HANDLE waitChecked[] = {checked, pi.hProcess};
            if (WaitForMultipleObjects(2, waitChecked, FALSE, 60000) != WAIT_OBJECT_0)
                std::printf("the loader never stopped after checking\n");
        }
        const std::wstring engine = FindEngine();
        HANDLE h = CreateFileW(engine.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            std::printf("refused %lu\n", GetLastError());
        } else {
            // A byte in the middle of the program: still an image that
            // loads, but not the one that was packed.
            SetFilePointer(h, 0x400, nullptr, FILE_BEGIN);
            DWORD written = 0;
            const char junk[4] = {'\xCC', '\xCC', '\xCC', '\xCC'};
            WriteFile(h, junk, sizeof junk, &written, nullptr);
            CloseHandle(h);
            std::printf(written == sizeof junk ? "wrote\n" : "opened\n");
        }
        std::fflush(stdout);
        SetEvent(go);
    }
    WaitForSingleObject(pi.hProcess, 120000);
    DWORD code = 259;
    GetExitCodeProcess(pi.hProcess, &code);
    std::printf("exit %lu\n", code);
    return static_cast<int>(code);
}
