// win32-only
// The uninstaller's entry point: the command line, the data file, the
// question, the removal under a progress display, the final word, the
// silent log and the exit code.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "base/OsApi.h"
#include "base/SystemLibrary.h"
#include "install/tsUtils.h"
#include "install/vqUtils.h"
#include "storage/PackageTexts.h"
#include "resources/uxSetupStubRes.h"
#include "ui/uxSetupDialogsSL.h"
#include "ui/vqDialogObj.h"
#include "ui/vqDialogs.h"
#include "uninstall/UninstallCommandLine.h"
#include "uninstall/uxUninstaller.h"

using namespace ux;

namespace {

// Exit codes (docs/uninstaller.md).
constexpr int kRemoved = 0;        // everything is gone
constexpr int kDeclined = 1;       // the person answered No; nothing was removed
constexpr int kRemovedPartly = 2;  // removed, but items were left or failed
constexpr int kCannotStart = 8;    // command line or data file unusable; nothing was removed

// The final notice lists paths: one path a line, never broken, so the
// notice grows wide enough for its longest line first.
class TReportDlg : public TMessageDlg {
public:
    using TMessageDlg::TMessageDlg;
    void InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        Handle = window;
        SetItemText(IDC_MSG_TEXT, Text);
        FitStaticTextWidth(window, IDC_MSG_TEXT);
        TMessageDlg::InitDialog(window, message, wParam, lParam);
    }
};

// Reads the whole data file; false with a reason when it cannot.
bool ReadDataFile(const std::string& path, std::string& text, std::string& error) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = os::ErrorText(GetLastError());
        return false;
    }
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(h, &size) != 0;
    if (!ok) {
        error = os::ErrorText(GetLastError());
    } else if (size.QuadPart > static_cast<LONGLONG>(kMaxUninstallDataSize)) {
        error = "The file is far larger than an uninstall data file.";
        ok = false;
    } else {
        text.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD read = 0;
        ok = text.empty() ||
             (ReadFile(h, &text[0], static_cast<DWORD>(text.size()), &read, nullptr) && read == text.size());
        if (!ok) error = os::ErrorText(GetLastError());
    }
    CloseHandle(h);
    return ok;
}

// Set once the removal has begun: from then on a failure is no longer
// "nothing removed".
bool g_removalStarted = false;

// The error box of the engine, for a text that holds paths: shown as it
// is, since "\n" in a path is a folder name and not a line break.
void ShowError(const std::string& text) {
    MessageBeep(MB_ICONHAND);
    MessageBoxA(nullptr, text.c_str(), "Error", MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONERROR);
}

// The one way out for a run that cannot start: a message, or a log entry
// when silent.
int CannotStart(const std::string& message) {
    if (SilentMode) LogPlainEvent(kCannotStart, "Uninstall Start Code 801", message);
    else ShowError(message);
    return kCannotStart;
}

int Run() {
    // 1. The command line: exactly what a setup registers.
    const TUninstallArgs args = ParseUninstallCommandLine(GetCommandLineA(), ProgramPath());
    SilentMode = args.Silent;
    if (!args.Valid) return CannotStart("The uninstaller cannot start: " + args.Error + "\r\n\r\n" + kUninstallUsage);
    // 2. The data file: nothing is removed when it cannot be read. A
    //    relative name is taken from the current folder, once, so that the
    //    data file and its folder can be removed by their full path.
    std::string dataFile = args.DataFile;
    char full[MAX_PATH * 2];
    DWORD n = GetFullPathNameA(dataFile.c_str(), sizeof full, full, nullptr);
    if (n > 0 && n < sizeof full) dataFile.assign(full, n);
    std::string text, error;
    if (!ReadDataFile(dataFile, text, error))
        return CannotStart("The uninstaller cannot read the uninstall data file\r\n\"" + args.DataFile + "\":\r\n\r\n" +
                           error);
    TUninstallData data = ParseUninstallData(text);
    if (!data.Recognized)
        return CannotStart("The file\r\n\"" + args.DataFile +
                           "\"\r\nis not an uninstall data file: it has none of its sections.");
    TUninstaller uninstaller(std::move(data), dataFile, SystemProtectedFolders());
    const std::string product = uninstaller.ProductName();
    // The product's own wording, from its data file; English without it.
    auto wording = [&uninstaller](int line) { return uninstaller.Text(line); };
    // 3. The question; No leaves everything as it is.
    if (!SilentMode &&
        !AskConfirm(wording(tlConfirmationCaption), FillName(ConvertLineBreaks(wording(tlUninstallQuestion)), product),
                    wording(tlLicenseYes), wording(tlLicenseNo)))
        return kDeclined;
    // 4. The removal, under the progress display when someone watches.
    g_removalStarted = true;
    if (SilentMode) {
        uninstaller.Execute();
    } else {
        auto* dialog = new TProgressDlg(
            nullptr, FillName(wording(tlUninstallCaption), product), FillName(wording(tlUninstallProgress), product),
            uninstaller.Text(14).empty() ? "Cancel" : uninstaller.Text(14),
            [&uninstaller](TProgressDlg* d) {
                uninstaller.Execute([d](int percent, const std::string& step) { d->SetProgress(percent, step); });
                d->CloseProgress(true);
            },
            false);
        dialog->Execute();
    }
    // 5. The final word: removed, or what was left and why.
    const bool complete = uninstaller.Problems.empty();
    if (SilentMode) {
        LogPlainEvent(complete ? 0 : kRemovedPartly, "Uninstall Code 800",
                      FinalNoticeText(product, uninstaller.Problems, 0, wording));
    } else {
        // The notice lists a few items of each kind; a long list would not fit the screen.
        (new TReportDlg(nullptr, wording(tlInformationCaption),
                        FinalNoticeText(product, uninstaller.Problems, 8, wording),
                        uninstaller.Text(15).empty() ? "OK" : uninstaller.Text(15)))
            ->Execute();
    }
    return complete ? kRemoved : kRemovedPartly;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearchToSystem();
    InitCommonControlsFromSystem(ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES);
    ResourceModule = GetModuleHandleA(nullptr);

    int exitCode = kCannotStart;
    try {
        exitCode = Run();
    } catch (const std::exception& e) {
        // Nothing below raises on purpose; should it, the run still ends
        // with a word and a failure code, never as a success.
        exitCode = g_removalStarted ? kRemovedPartly : kCannotStart;
        try {
            if (SilentMode) LogPlainEvent(exitCode, "Uninstall Error Code 802", e.what());
            else ShowError(std::string("The uninstaller stopped: ") + e.what());
        } catch (...) {
        }
    } catch (...) {
        exitCode = g_removalStarted ? kRemovedPartly : kCannotStart;
    }
    if (SilentMode) SaveEventLogFile();
    return exitCode;
}
