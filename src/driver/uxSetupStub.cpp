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

// A client library hook answered "stop": the run ended quietly, but it did
// not install either.
constexpr int kExitClientStop = 2;
constexpr int kExitFailed = 8;

// A package module that cannot be opened: whether the package is silent
// cannot be known, so nothing is shown, and the log and exit code say it.
bool g_packageUnreadable = false;

void Run(const std::string& packagePath) {
    // The most derived extractor there is.
    std::unique_ptr<TVQExtractor> extractor(new TVQExtractorSLComp);
    if (!extractor->Initialize(packagePath)) {
        g_packageUnreadable = true;
        DWORD error = GetLastError();
        LogEvent(8, "Initialization Code 258",
                 "Cannot open the package \"" + packagePath + "\" (error " + std::to_string(error) + ").");
        return;
    }
    // A module without a package (the bare stub) ends quietly.
    if (!TResourceStream::Exists(extractor->PackageModule, "VQ_STORAGE")) return;
    TResourceStream stream(extractor->PackageModule, "VQ_STORAGE");
    if (extractor->ReadHeader(stream) && extractor->ShowWelcome()) extractor->Execute();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearchToSystem();
    InitCommonControlsFromSystem(ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES);
    ResourceModule = GetModuleHandleA(nullptr);

    std::string packagePath;
    int arg = 1;
    if (__argc > 1 && std::string(__argv[1]).compare(0, 5, "/wnd:") == 0) {
        HostWindow = ParseHostWindow(__argv[1] + 5);
        arg = 2;
    }
    if (__argc > arg) packagePath = __argv[arg];

    bool clientStopped = false;
    std::string failure;
    try {
        Run(packagePath);
    } catch (const EClientCrash&) {
        // Cleaned up and reported by the extractor; the exit code says it.
    } catch (const EClientStop&) {
        clientStopped = true;
    } catch (const ESilentAbort&) {
        // A fatal entry was logged already.
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "an unknown error";
    }
    if (!failure.empty() && SilentMode) {
        // Whatever ended the run is a failure, never a silent success.
        try {
            LogEvent(8, "Setup Message Code 261", "Setup aborted: " + failure);
        } catch (const ESilentAbort&) {
        }
    }

    int exitCode = 0;
    if (SilentMode || g_packageUnreadable) {
        SaveEventLogFile();
        exitCode = EventLogLevel();
        if (clientStopped && exitCode == 0) exitCode = kExitClientStop;
    }
    // A client library that faulted failed the run, interactive or silent.
    if (ClientLibraryCrashed) exitCode = kExitFailed;
    return exitCode;
}
