// win32-only
// The uninstaller's run: the command line, the data file, the question,
// the removal under a progress display, the final word, the silent log and
// the exit code.
#include "uninstall/uxUninstMain.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/SystemLibrary.h"
#include "base/WideText.h"
#include "install/uxMachineJournal.h"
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

// ---- the per-user uninstaller ----
//
// A per-user setup puts this program, with an asInvoker manifest, into the
// product's folder. Running from there it could neither delete itself nor
// the folder, and a standard user may not schedule a deletion for the next
// start. So it copies itself to the temporary folder and lets the copy do
// the removal, and waits for the copy's word, which becomes its own exit
// code (a deployment tool waits for the program it started). The copy
// moves the original out of the product's folder once the removal begins
// (a running program may be renamed), takes it back if the entry stays
// for a second run, and deletes it once the original has ended. The copy
// itself is opened with FILE_FLAG_DELETE_ON_CLOSE by the original, and the
// copy inherits that handle: the file goes when the last process holding
// it ends. Copies that outlived their run (on a system that kept an image
// file in use) are swept by the next per-user run.

// The environment variable that hands the copy its original: the
// original's process handle, the pipe for the exit code (both inherited),
// the original's path.
const wchar_t kCopyVariable[] = L"UX_UNINSTALL_ORIGINAL";
const char kCopyPrefix[] = "uxUninst-";

// True when the manifest of the program that was started runs it as the
// invoking user: the per-user uninstaller that vqpack makes. (The engine
// of a packed uninstaller is always asInvoker; its loader's manifest is
// the one that tells.)
bool IsPerUserProgram(HMODULE program) {
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    HGLOBAL loaded = found ? LoadResource(program, found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!bytes) return false;
    return std::string(bytes, SizeofResource(program, found)).find("level=\"asInvoker\"") != std::string::npos;
}

struct TOriginal {
    HANDLE Process = nullptr;
    HANDLE Pipe = nullptr;
    std::string Path;   // the original program, in the product's folder
    std::string Moved;  // where it waits once the removal has begun
};

// Set in the copy: what it must do for its original at the end.
TOriginal g_original;

// A handle value as Hex() wrote it.
std::uintptr_t FromHex(const std::string& text) {
    std::uintptr_t v = 0;
    for (char c : text) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return 0;
        v = v * 16 + static_cast<std::uintptr_t>(d);
    }
    return v;
}

bool ReadCopyVariable() {
    const std::string value = WideResult([](wchar_t* b, DWORD n) { return GetEnvironmentVariableW(kCopyVariable, b, n); });
    if (value.empty()) return false;
    SetEnvironmentVariableW(kCopyVariable, nullptr);  // not for what this run starts
    const std::size_t a = value.find(' '), b = a == std::string::npos ? a : value.find(' ', a + 1);
    if (b == std::string::npos) return false;
    g_original.Process = reinterpret_cast<HANDLE>(FromHex(value.substr(0, a)));
    g_original.Pipe = reinterpret_cast<HANDLE>(FromHex(value.substr(a + 1, b - a - 1)));
    g_original.Path = value.substr(b + 1);
    return g_original.Process && g_original.Pipe && !g_original.Path.empty();
}

std::string Hex(std::uintptr_t v) {
    std::string s;
    do {
        s.insert(s.begin(), "0123456789abcdef"[v & 15]);
        v >>= 4;
    } while (v);
    return s;
}

// Copies that earlier runs left in the temporary folder, and originals
// that a run moved there, go when no process holds them.
void SweepOldCopies(const std::string& temp) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(TWide(JoinPath(temp, std::string(kCopyPrefix) + "*")), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileW(TWide(JoinPath(temp, Utf8(found.cFileName))));
    } while (FindNextFileW(h, &found));
    FindClose(h);
}

// The original's side: runs the copy with the same command and returns
// its exit code; -1 when the copy cannot be made or started (the run then
// goes on here, and the program file stays behind).
int RunFromCopy(const std::string& self, const TUninstallArgs& args) {
    const std::string temp = RemoveTrailingBackslash(GetTempFolder());
    SweepOldCopies(temp);
    const std::string copy =
        JoinPath(temp, kCopyPrefix + Hex(GetCurrentProcessId()) + "-" + Hex(GetTickCount()) + ".exe");
    if (!CopyFileW(TWide(self), TWide(copy), TRUE)) return -1;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    // Shared for reading and deleting, so that the system may start it.
    HANDLE held = CreateFileW(TWide(copy), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit,
                              OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        DeleteFileW(TWide(copy));
        return -1;
    }
    HANDLE readEnd = nullptr, writeEnd = nullptr, me = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0) ||
        !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &me, SYNCHRONIZE, TRUE, 0)) {
        CloseHandle(held);
        return -1;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    SetEnvironmentVariableW(kCopyVariable, TWide(Hex(reinterpret_cast<std::uintptr_t>(me)) + " " +
                                                 Hex(reinterpret_cast<std::uintptr_t>(writeEnd)) + " " + self));
    // CreateProcessW may write into the command line: a buffer of its own.
    const TWide command("\"" + copy + "\" " + (args.Silent ? "/silent " : "") + "\"" +
                        FullPathName(args.DataFile) + "\"");
    TWideBuffer line(static_cast<std::size_t>(command.size()) + 1);
    for (int i = 0; i <= command.size(); ++i) line[static_cast<std::size_t>(i)] = command.c_str()[i];
    // A setup that runs this uninstaller to remove an earlier version holds
    // the product's lock for it: the copy must know so too.
    TProductLock::PassClaimToChild();
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessW(TWide(copy), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        TWide(temp), &si, &pi);
    SetEnvironmentVariableW(kCopyVariable, nullptr);
    CloseHandle(writeEnd);
    CloseHandle(held);  // the copy holds its own
    CloseHandle(me);
    if (!started) {
        CloseHandle(readEnd);
        return -1;
    }
    CloseHandle(pi.hThread);
    // The copy's word, or, should it end without one, its exit code.
    DWORD code = kExitFailed, got = 0;
    if (!ReadFile(readEnd, &code, sizeof code, &got, nullptr) || got != sizeof code) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        if (!GetExitCodeProcess(pi.hProcess, &code)) code = kExitFailed;
    }
    CloseHandle(readEnd);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

// The copy's side, once the removal begins: the original leaves the
// product's folder, so that the folder can go. Only the uninstaller that a
// setup put beside this data file is moved: the environment that named it
// is the caller's.
void MoveOriginalAside(const std::string& dataFile) {
    if (g_original.Path.empty() || !SamePath(ExtractFilePath(g_original.Path), ExtractFilePath(dataFile)) ||
        FoldCase(ExtractFileName(g_original.Path)) != FoldCase("uxUninst.exe"))
        return;
    const std::string moved = JoinPath(RemoveTrailingBackslash(GetTempFolder()),
                                       kCopyPrefix + Hex(GetCurrentProcessId()) + ".old");
    if (MoveFileExW(TWide(g_original.Path), TWide(moved), MOVEFILE_REPLACE_EXISTING)) g_original.Moved = moved;
}

// The copy's side, at its very end: the original gets the exit code, and
// once it has ended its file goes (or returns to the product's folder
// when the entry stays for a second run).
void ReleaseOriginal(int exitCode, bool entryKept) {
    if (!g_original.Pipe) return;
    if (!g_original.Moved.empty() && entryKept)
        if (MoveFileExW(TWide(g_original.Moved), TWide(g_original.Path), 0)) g_original.Moved.clear();
    const DWORD code = static_cast<DWORD>(exitCode);
    DWORD written = 0;
    WriteFile(g_original.Pipe, &code, sizeof code, &written, nullptr);
    CloseHandle(g_original.Pipe);
    if (!g_original.Moved.empty()) {
        WaitForSingleObject(g_original.Process, 60000);
        // A packed original is a loader that ends a moment after its
        // engine (the process named here): its file is free once it has.
        const TWide moved(g_original.Moved);
        for (int tries = 0; !DeleteFileW(moved) && GetLastError() != ERROR_FILE_NOT_FOUND && tries < 100; ++tries)
            Sleep(100);
    }
    CloseHandle(g_original.Process);
}

// Whether the entry stayed, for ReleaseOriginal.
bool g_entryKept = true;
// The original's run ended with the copy's exit code: it writes no log of
// its own (the copy wrote it).
bool g_handedOver = false;

int Run(HMODULE program) {
    // 1. The command line: exactly what a setup registers.
    const TUninstallArgs args = ParseUninstallCommandLine(Utf8(GetCommandLineW()), ProgramPath());
    SilentMode = args.Silent;
    if (!args.Valid) return CannotStart(texts::kCannotStart + args.Error + "\r\n\r\n" + kUninstallUsage);
    // The per-user uninstaller runs from a copy in the temporary folder
    // (above); the copy knows it is one.
    const bool perUserProgram = IsPerUserProgram(program);
    if (perUserProgram && !ReadCopyVariable() && !HasDeviceName(args.DataFile)) {
        const int code = RunFromCopy(ProgramPath(), args);
        if (code >= 0) {
            g_handedOver = true;
            return code;
        }
    }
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
    // The machine's journal is for runs with administrator rights; the
    // per-user uninstaller runs with the user's.
    const int takenBack = perUserProgram ? 0 : TMachineJournal::TakeBackDeadRuns();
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
    // A product of one user: its seal lies where that user can write, so
    // its data file is trusted with nothing outside that user's own
    // places. The per-user uninstaller treats every product so.
    if (seal.User || perUserProgram) {
        uninstaller.User = true;
        uninstaller.Protected.OnlyInside = UserProfileFolder();
        try {
            uninstaller.IndexFile = ExpandMacros("<sh:Local AppData>\\uxUninst.dat");
        } catch (const std::exception&) {
            uninstaller.IndexFile.clear();
        }
    }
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
    MoveOriginalAside(dataFile);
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
    g_entryKept = uninstaller.EntryKept;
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

int ux::UninstallerMain(HMODULE program) {
    int exitCode = kExitFailed;
    try {
        exitCode = Run(program);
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
    if (g_handedOver) return exitCode;
    // The system's code page while it holds the text, else UTF-8 with a mark.
    // The copy writes the log under the original's name (C:\uxUninst.log),
    // where whoever started the original looks for it.
    std::string logFile;
    if (!g_original.Path.empty()) {
        const std::string name = ExtractFileName(g_original.Path);
        logFile = "C:\\" + name.substr(0, name.size() - ExtractFileExt(name).size()) + ".log";
    }
    if (SilentMode) SaveEventLogFile(logFile, CP_ACP);
    ReleaseOriginal(exitCode, !g_removalStarted || g_entryKept);
    return exitCode;
}
