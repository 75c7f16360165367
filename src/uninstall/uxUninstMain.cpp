// win32-only
// The uninstaller's entry point: the command line, the data file, the
// question, the removal under a progress display, the final word, the
// silent log and the exit code.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "base/SystemLibrary.h"
#include "base/WideText.h"
#include "install/uxMachineJournal.h"
#include "install/uxRunJournal.h"
#include "install/uxProductLock.h"
#include "install/uxRunJournal.h"
#include "install/tsUtils.h"
#include "install/vqUtils.h"
#include "resources/uxSetupStubRes.h"
#include "ui/uxSetupDialogsSL.h"
#include "ui/vqDialogObj.h"
#include "ui/vqDialogs.h"
#include "install/uxSetupUninstInt.h"
#include "storage/PackageTexts.h"
#include "uninstall/UninstallCommandLine.h"
#include "uninstall/UninstallFiles.h"
#include "uninstall/UninstallTexts.h"
#include "uninstall/uxUninstaller.h"

using namespace ux;

namespace {

// The final notice lists paths: one path a line, never broken, so the
// notice grows wide enough for its longest line first. When items were
// left it carries the warning icon instead of the program's.
class TReportDlg : public TMessageDlg {
public:
    TReportDlg(const std::string& caption, const std::string& text, bool warning)
        : TMessageDlg(nullptr, caption, text, texts::Say(15, texts::kOk)), warning_(warning) {}
    void InitDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        Handle = window;
        SetItemText(IDC_MSG_TEXT, Text);
        FitStaticTextWidth(window, IDC_MSG_TEXT);
        TMessageDlg::InitDialog(window, message, wParam, lParam);
        if (warning_)
            SendDlgItemMessageW(window, IDC_ICON_PICTURE, STM_SETICON,
                                reinterpret_cast<WPARAM>(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_WARNING))),
                                0);
    }

private:
    bool warning_;
};

// Set once the removal has begun: from then on a failure is no longer
// "nothing removed".
bool g_removalStarted = false;

// The error box of the engine, for a text that holds paths: shown as it
// is, since "\n" in a path is a folder name and not a line break.
void ShowError(const std::string& caption, const std::string& text) {
    MessageBeep(MB_ICONHAND);
    ShowMessageBox(nullptr, text, caption, MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONERROR);
}

// The one way out for a run that removes nothing: a message, or a log
// entry when silent.
int CannotStart(const std::string& message, const char* code = "Uninstall Start Code 801",
                const std::string& caption = texts::kErrorCaption) {
    if (SilentMode) LogPlainEvent(kExitFailed, code, message);
    else ShowError(caption, message);
    return kExitFailed;
}

int Run() {
    // 1. The command line: exactly what a setup registers.
    const TUninstallArgs args = ParseUninstallCommandLine(Utf8(GetCommandLineW()), ModuleFileName(nullptr));
    SilentMode = args.Silent;
    if (!args.Valid) return CannotStart(texts::kCannotStart + args.Error + "\r\n\r\n" + kUninstallUsage);
    if (HasDeviceName(args.DataFile))
        return CannotStart(std::string(texts::kCannotStart) + "\"" + args.DataFile + "\" " + texts::kDeviceName +
                           "\r\n\r\n" + kUninstallUsage);
    // A setup that was killed is taken back before anything is read or
    // removed: its half-made product is gone, not removed by halves, and
    // its files in the temporary folder with it. The backups of a killed
    // upgrade go while the files they belong to are still there to tell a
    // backup to drop from an old file to put back: once the product is
    // gone, a later clean-up would find the targets missing and rename the
    // backups into the removed product's folder.
    const int takenBack = TMachineJournal::TakeBackDeadRuns();
    TRunJournal::CleanStale();
    // 2. The data file: nothing is removed when it cannot be read. A
    //    relative name is taken from the current folder, once, so that the
    //    data file and its folder can be removed by their full path.
    const std::string dataFile = FullPathName(args.DataFile);
    std::string bytes, error;
    bool missing = false;
    const bool read = ReadUninstallDataFile(dataFile, bytes, error, missing);
    // 3. The seal, from the entry whose command names this data file: over
    //    the bytes as they lie on disk, whatever their encoding.
    std::vector<std::string> names = {dataFile, args.DataFile};
    for (const std::string& other : {LongPathName(dataFile), ShortPathName(dataFile)})
        if (!other.empty()) names.push_back(other);
    const TSealCheck seal = CheckSeal(ReadUninstallEntries(), names, read ? UninstallDataDigest(bytes) : "");
    // The product's own setup was killed and has just been taken back with
    // its data file and entry: there is nothing left to remove.
    if (!read && missing && takenBack && seal.State == TSealState::NoEntry) {
        const std::string text = "\"" + args.DataFile + "\": " + texts::kTakenBack;
        if (SilentMode) LogPlainEvent(kExitRemoved, "Uninstall Code 800", text);
        else ShowMessageBox(nullptr, text, "Uninstall", MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONINFORMATION);
        return kExitRemoved;
    }
    if (!read && !(missing && seal.State != TSealState::NoEntry))
        return CannotStart(std::string(texts::kCannotRead) + "\r\n\"" + args.DataFile + "\":\r\n\r\n" + error);
    TUninstallData data;
    if (read) {
        if (seal.State == TSealState::Broken)
            return CannotStart(
                std::string(texts::kChanged) + ":\r\n\"" + args.DataFile + "\"\r\n\r\n" + texts::kNothingRemoved,
                "Uninstall Seal Code 803");
        data = ParseUninstallData(UninstallDataText(bytes));
        if (!data.Recognized)
            return CannotStart(std::string(texts::kTheFile) + "\r\n\"" + args.DataFile + "\"\r\n" +
                               texts::kNotDataFile);
    }
    // From here on the product speaks in its own words, where its setup
    // wrote any ([Texts]); the texts before a data file is read stay English.
    texts::ProductTexts() = data.Texts;
    TUninstaller uninstaller(std::move(data), dataFile, SystemProtectedFolders());
    uninstaller.Sealed = seal.State == TSealState::Intact;
    uninstaller.OwnEntry = seal.Entry;
    const std::string product = uninstaller.ProductName();
    const std::string caption = texts::Fill(texts::Say(tlUninstallCaption, texts::kCaption), product);
    // One setup or uninstaller of a product at a time: removing it while
    // its upgrade writes it would leave neither version whole. The setup
    // that started this run to remove an earlier version holds the lock
    // for it.
    TProductLock lock;
    if (!TProductLock::HeldByParent() && !lock.Acquire(seal.Entry.empty() ? product : seal.Entry)) {
        CannotStart(texts::Fill(ConvertLineBreaks(texts::Say(tlSetupRunning, texts::kProductBusy)), product),
                    "Uninstall Start Code 804");
        return kExitBusy;
    }
    // 4. The question; No leaves everything as it is.
    if (!SilentMode &&
        !AskConfirm(texts::Fill(texts::Say(tlUninstallQuestionCaption, texts::kQuestionCaption), product),
                    texts::Fill(ConvertLineBreaks(texts::Say(tlUninstallQuestion, texts::kQuestion)), product),
                    texts::Say(tlLicenseYes, texts::kYes), texts::Say(tlLicenseNo, texts::kNo)))
        return kExitDeclined;
    // 5. The removal, under the progress display when someone watches. A
    //    product whose data file has gone with its folder leaves only its
    //    entry, which goes.
    g_removalStarted = true;
    if (!read) {
        uninstaller.RemoveEntryOnly();
    } else if (SilentMode) {
        uninstaller.Execute();
    } else {
        auto work = [&uninstaller](TProgressDlg* d) {
            uninstaller.Execute([d](int percent, const std::string& step) { d->SetProgress(percent, step); });
            d->CloseProgress(true);
        };
        auto* dialog = new TProgressDlg(
            nullptr, texts::Fill(texts::Say(tlUninstallProgressCaption, texts::kProgressCaption), product),
            texts::Fill(texts::Say(tlUninstallProgress, texts::kWorking), product), texts::Say(14, texts::kCancel), work,
            false);
        dialog->Execute();
    }
    // 6. The final word: removed, or what was left and why.
    const int code = uninstaller.ExitCode();
    const std::vector<TProblem>& problems = uninstaller.Problems;
    if (SilentMode) {
        LogPlainEvent(code == kExitItemsLeft ? kExitItemsLeft : 0, "Uninstall Code 800",
                      FinalNoticeText(product, problems, 0, uninstaller.Notes, uninstaller.EntryKept));
    } else {
        // The notice lists a few items of each kind; a long list would not fit the screen.
        (new TReportDlg(caption, FinalNoticeText(product, problems, 8, uninstaller.Notes, uninstaller.EntryKept),
                        code != kExitRemoved))
            ->Execute();
    }
    return code;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearchToSystem();
    InitCommonControlsFromSystem(ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES);
    ResourceModule = GetModuleHandleW(nullptr);

    int exitCode = kExitFailed;
    try {
        exitCode = Run();
    } catch (const std::exception& e) {
        // Nothing below raises on purpose; should it, the run still ends
        // with a word and a failure code, never as a success.
        exitCode = g_removalStarted ? kExitItemsLeft : kExitFailed;
        try {
            if (SilentMode) LogPlainEvent(exitCode, "Uninstall Error Code 802", e.what());
            else ShowError(texts::kErrorCaption, std::string(texts::kStopped) + e.what());
        } catch (...) {
        }
    } catch (...) {
        exitCode = g_removalStarted ? kExitItemsLeft : kExitFailed;
    }
    // The system's code page while it holds the text, else UTF-8 with a mark.
    if (SilentMode) SaveEventLogFile(std::string(), CP_ACP);
    return exitCode;
}
