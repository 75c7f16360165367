// win32-only
// The stub's entry point: command line, the package stream, the four
// top-level operations of the extractor, the silent log and the exit code.
#include <windows.h>
#include <commctrl.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/ResourceStream.h"
#include "base/SystemLibrary.h"
#include "driver/uxSetupExtractSLComp.h"
#include "install/tsUtils.h"
#include "install/vqUtils.h"
#include "ui/vqDialogObj.h"

using namespace ux;

namespace {

// "/wnd:" + decimal handle; anything else leaves the host window unset.
HWND ParseHostWindow(const char* text) {
    if (!*text) return nullptr;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value <= 0 || value > 0xFFFFFFFFLL) return nullptr;
    HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
    return IsWindow(window) ? window : nullptr;
}

void InitCommonControlsFromSystem() {
    HMODULE comctl = static_cast<HMODULE>(LoadSystemLibrary("comctl32.dll"));
    if (!comctl) return;
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")));
    if (!init) return;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    init(&icc);
}

std::string LogFilePath() {
    char buf[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    std::string name = ExtractFileName(std::string(buf, n));
    std::string ext = ExtractFileExt(name);
    return "C:\\" + name.substr(0, name.size() - ext.size()) + ".log";
}

void Run(const std::string& packagePath) {
    // The most derived extractor there is.
    std::unique_ptr<TVQExtractor> extractor(new TVQExtractorSLComp);
    if (!extractor->Initialize(packagePath)) return;
    TResourceStream stream(extractor->PackageModule, "VQ_STORAGE");
    if (extractor->ReadHeader(stream) && extractor->ShowWelcome()) extractor->Execute();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearchToSystem();
    InitCommonControlsFromSystem();
    ResourceModule = GetModuleHandleA(nullptr);

    std::string packagePath;
    int arg = 1;
    if (__argc > 1 && std::string(__argv[1]).compare(0, 5, "/wnd:") == 0) {
        HostWindow = ParseHostWindow(__argv[1] + 5);
        arg = 2;
    }
    if (__argc > arg) packagePath = __argv[arg];

    try {
        Run(packagePath);
    } catch (...) {
        // The silent-abort error, a package without VQ_STORAGE, a read
        // error: the run ends without a message.
    }

    int exitCode = 0;
    if (SilentMode) {
        std::string log = EventLogText();
        if (!log.empty()) {
            try {
                WriteTextFile(log, LogFilePath());
            } catch (...) {
            }
        }
        exitCode = EventLogLevel();
    }
    return exitCode;
}
