// enginestandin.exe: stands in for the engine of a packed setup (vqpack
// build --stub enginestandin.exe with Stub=packed). It writes, in UTF-8,
// one per line, into the file that UX_STANDIN_OUT names: its command line
// as it received it, UXSETUP_SOURCE, and its own path; then waits
// UX_STANDIN_SLEEP milliseconds and exits with UX_STANDIN_EXIT.
#include <windows.h>

#include <string>

namespace {

std::wstring Variable(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring(L"<unset>");
}

std::string Utf8(const std::wstring& w) {
    if (w.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

unsigned long Number(const wchar_t* name) {
    const std::wstring v = Variable(name);
    unsigned long n = 0;
    for (wchar_t c : v) {
        if (c < L'0' || c > L'9') return 0;
        n = n * 10 + static_cast<unsigned long>(c - L'0');
    }
    return n;
}

}  // namespace

int main() {
    wchar_t self[32768];
    const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    const std::string text = Utf8(GetCommandLineW()) + "\n" + Utf8(Variable(L"UXSETUP_SOURCE")) + "\n" +
                             Utf8(std::wstring(self, n)) + "\n";
    const std::wstring out = Variable(L"UX_STANDIN_OUT");
    HANDLE h = CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(h);
    }
    Sleep(Number(L"UX_STANDIN_SLEEP"));
    return static_cast<int>(Number(L"UX_STANDIN_EXIT"));
}
