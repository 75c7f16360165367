// A client library for the setup hooks, for the end-to-end tests. Every
// hook appends a line "Name|buffer" to the file named by UXCLIENT_LOG (when
// set); the other variables switch its behaviour:
//   UXCLIENT_FAIL=Name      that hook answers 0 (for GetExtractedFileName:
//                           every file is skipped)
//   UXCLIENT_FOLDER=path    BeforeGetTargetFolder writes path into the buffer
//   UXCLIENT_SKIP=text      GetExtractedFileName skips paths containing text
//   UXCLIENT_RENAME=a>b     GetExtractedFileName replaces a with b in paths
//   UXCLIENT_FILL=1         BeforeExecute fills all 260 characters, leaving
//                           no terminator
//   UXCLIENT_WHERE=path     the library appends its own file name to path
//                           when it is loaded
//   UXCLIENT_CRASH=Name     that hook writes to address 0x10 (an access
//                           violation it does not handle)
//   UXCLIENT_RAISE=Name     that hook raises a non-continuable exception
//                           0xE0075E7A
//   UXCLIENT_JOURNALS=Name  that hook logs "Journals|n": how many run
//                           journals the user's temporary folder holds
//   UXCLIENT_PAUSE=Name[#n] that hook (its n-th call, default the first)
//                           logs "Paused|Name" and waits a minute: the
//                           setup holds still there to be killed
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Env(const char* name) {
    char buf[1024] = {};
    DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

void Record(const char* hook, const char* buffer) {
    std::string log = Env("UXCLIENT_LOG");
    if (log.empty()) return;
    HANDLE f = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    std::string line = std::string(hook) + "|" + std::string(buffer, strnlen(buffer, MAX_PATH)) + "\r\n";
    DWORD written = 0;
    WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(f);
}

// The run journals in the temporary folder, counted through the wide
// calls: the folder may be named in any script.
int CountJournals() {
    wchar_t temp[MAX_PATH + 1] = {};
    if (!GetTempPathW(MAX_PATH, temp)) return -1;
    std::wstring pattern = std::wstring(temp) + L"uxrun-*.jnl";
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do ++n;
    while (FindNextFileW(find, &found));
    FindClose(find);
    return n;
}

unsigned char Answer(const char* hook, char* buffer) {
    Record(hook, buffer);
    if (Env("UXCLIENT_JOURNALS") == hook) Record("Journals", std::to_string(CountJournals()).c_str());
    if (Env("UXCLIENT_CRASH") == hook) {
        // An access violation: a write to an address no program owns.
        volatile std::uintptr_t address = 0x10;
        *reinterpret_cast<volatile int*>(address) = 1;
    }
    if (Env("UXCLIENT_RAISE") == hook) RaiseException(0xE0075E7Au, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    const std::string pause = Env("UXCLIENT_PAUSE");
    const std::size_t hash = pause.find('#');
    static int calls = 0;
    if (pause.substr(0, hash) == hook &&
        ++calls == (hash == std::string::npos ? 1 : std::atoi(pause.c_str() + hash + 1))) {
        Record("Paused", hook);
        Sleep(60000);
    }
    return Env("UXCLIENT_FAIL") == hook ? 0 : 1;
}

void Put(char* buffer, const std::string& text) {
    std::size_t n = text.size() < MAX_PATH - 1 ? text.size() : MAX_PATH - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace

#define UX_HOOK(name) \
    extern "C" __declspec(dllexport) unsigned char __stdcall name(char* buffer) { return Answer(#name, buffer); }

UX_HOOK(AfterExecute)
UX_HOOK(BeforeTerminate)
UX_HOOK(BeforeGetPassword)
UX_HOOK(AfterGetPassword)
UX_HOOK(BeforeAcceptLicense)
UX_HOOK(AfterAcceptLicense)
UX_HOOK(AfterGetTargetFolder)
UX_HOOK(BeforeExtractFiles)
UX_HOOK(AfterExtractFiles)
UX_HOOK(BeforeExecuteCommand)
UX_HOOK(AfterExecuteCommand)
UX_HOOK(BeforeDeleteTempFiles)
UX_HOOK(AfterDeleteTempFiles)

extern "C" __declspec(dllexport) unsigned char __stdcall BeforeExecute(char* buffer) {
    unsigned char answer = Answer("BeforeExecute", buffer);
    if (Env("UXCLIENT_FILL") == "1") std::memset(buffer, 'x', MAX_PATH);
    return answer;
}

extern "C" __declspec(dllexport) unsigned char __stdcall BeforeGetTargetFolder(char* buffer) {
    unsigned char answer = Answer("BeforeGetTargetFolder", buffer);
    std::string folder = Env("UXCLIENT_FOLDER");
    if (!folder.empty()) Put(buffer, folder);
    return answer;
}

extern "C" __declspec(dllexport) unsigned char __stdcall GetExtractedFileName(char* buffer) {
    if (!Answer("GetExtractedFileName", buffer)) return 0;
    std::string path = buffer;
    std::string skip = Env("UXCLIENT_SKIP");
    if (!skip.empty() && path.find(skip) != std::string::npos) return 0;
    std::string rename = Env("UXCLIENT_RENAME");
    std::size_t gt = rename.find('>');
    if (gt != std::string::npos) {
        std::string from = rename.substr(0, gt);
        std::size_t at = path.find(from);
        if (!from.empty() && at != std::string::npos) {
            path.replace(at, from.size(), rename.substr(gt + 1));
            Put(buffer, path);
        }
    }
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        std::string where = Env("UXCLIENT_WHERE");
        char self[MAX_PATH] = {};
        DWORD n = GetModuleFileNameA(instance, self, sizeof self);
        HANDLE f = where.empty() ? INVALID_HANDLE_VALUE
                                 : CreateFileA(where.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(f, self, n, &written, nullptr);
            WriteFile(f, "\r\n", 2, &written, nullptr);
            CloseHandle(f);
        }
    }
    return TRUE;
}
