// win32-only
// The stub's entry point: command line, the package stream, the four
// top-level operations of the extractor, the silent log and the exit code.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/ResourceStream.h"
#include "base/ShortString.h"
#include "base/WideText.h"
#include "base/SystemLibrary.h"
#include "driver/uxSetupExtractSLComp.h"
#include "install/SetupSwitches.h"
#include "install/tsUtils.h"
#include "install/uxMachineJournal.h"
#include "install/uxRunJournal.h"
#include "install/vqUtils.h"
#include "storage/PackageHeader.h"
#ifdef UX_STUB_PACKED_ENGINE
#include "storage/PackedEngine.h"
#include "uninstall/uxUninstMain.h"
#endif
#include "storage/PackageTexts.h"
#include "ui/uxSetupDialogsSL.h"
#include "ui/vqDialogObj.h"

using namespace ux;

namespace {

// "/wnd:" + decimal handle; anything else leaves the host window unset.
HWND ParseHostWindow(const char* text) {
    // Read digit by digit (after blanks and a plus sign, as the C parser
    // took them): the C runtime's parser costs the stub 1.6 KB for this
    // one number.
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '+') ++text;
    std::uint64_t value = 0;
    int digits = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9' || ++digits > 10) return nullptr;
        value = value * 10 + static_cast<std::uint64_t>(*text - '0');
    }
    if (digits == 0 || value == 0 || value > 0xFFFFFFFFull) return nullptr;
    HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
    return IsWindow(window) ? window : nullptr;
}

constexpr int kExitFailed = static_cast<int>(TSetupOutcome::Failed);
// Complete, but files are replaced only when the computer restarts: the
// code deployment tools read as "installed, restart pending".
constexpr int kExitRestartPending = 3010;

// A package module that cannot be opened: whether the package is silent
// cannot be known, so nothing is shown, and the log and exit code say it.
bool g_packageUnreadable = false;

#ifdef UX_STUB_PACKED_ENGINE
// The setup file of a packed setup, which holds the package: named by the
// loader in UXSETUP_SOURCE (the command line is the person's, untouched).
// Taken out of the environment at once, so that the programs the setup
// starts (the package's command, another setup) do not inherit it. It must
// be a full path; whether it opens and holds a package is the package
// reader's test, as for a package named on the command line.
std::string g_setupSource;
bool g_sourceRefused = false;

void TakeSetupSource() {
    const wchar_t* name = L"" UX_SOURCE_VARIABLE;
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return;
    TWideBuffer buffer(size);
    const DWORD n = GetEnvironmentVariableW(name, buffer.data(), size);
    SetEnvironmentVariableW(name, nullptr);
    if (n == 0 || n >= size) return;
    const std::string path = Utf8(buffer.data(), static_cast<int>(n));
    const bool drive = path.size() > 3 && path[1] == ':' && path[2] == '\\';
    const bool share = path.size() > 2 && path[0] == '\\' && path[1] == '\\';
    if ((!drive && !share) || path.find("\\..\\") != std::string::npos) {
        g_sourceRefused = true;
        return;
    }
    g_setupSource = path;
    SetupSourcePath = g_setupSource.c_str();
}

// The uninstaller a packed setup writes is a loader that carries this
// engine and the uninstaller's mark instead of a package: started by it,
// the engine is that uninstaller. Its dialogs show that program's icon:
// the engine's own is the product's whose setup wrote it.
HMODULE UninstallerSource() {
    if (g_setupSource.empty()) return nullptr;
    HMODULE source = LoadLibraryExW(TWide(g_setupSource), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!source) return nullptr;
    if (!FindResourceW(source, L"" UX_UNINSTALLER_MARK, MAKEINTRESOURCEW(10))) {
        FreeLibrary(source);
        return nullptr;
    }
    DialogIcon = static_cast<HICON>(LoadImageW(source, L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    return source;
}
#endif

// The package named on the command line, else the default: the program
// itself (""), or a packed setup's file.
const std::string& PackagePathOr(const std::string& given) {
#ifdef UX_STUB_PACKED_ENGINE
    return given.empty() ? g_setupSource : given;
#else
    return given;
#endif
}

// The most derived extractor there is.
TVQExtractor* NewExtractor() {
#ifdef UX_STUB_WITHOUT_COMPONENTS
    return new TVQExtractorSL;
#else
    return new TVQExtractorSLComp;
#endif
}

// /?: every switch and exit code, in the package's language when its texts
// can be read (a package without them, or none at all: English), after
// why a command line was refused when it was. Nothing else of the package
// is looked at, and nothing is written.
void ShowUsage(const std::string& packagePath, const std::string& refusal) {
    try {
        std::unique_ptr<TVQExtractor> extractor(NewExtractor());
        if (extractor->Initialize(packagePath) && TResourceStream::Exists(extractor->PackageModule, "VQ_STORAGE")) {
            TResourceStream resource(extractor->PackageModule, "VQ_STORAGE");
            // An unreadable package has said so in its own box.
            if (extractor->ReadHeader(resource)) extractor->ShowUsage(refusal);
            return;
        }
    } catch (const std::exception&) {
        // A package that ends too soon: the help in English.
    }
    ShowUsageBox(refusal.empty() ? std::string() : std::string("Error"), refusal,
                 TextOrDefault(tlSetupUsage, std::string()), std::string());
}

// How the run ended; the exit code is the outcome's number.
TSetupOutcome Run(const std::string& packagePath) {
    // Whatever an earlier setup that was killed left goes first: its
    // changes taken back from its machine journal, then what is left beside
    // its targets and in the temporary folder.
    TMachineJournal::TakeBackDeadRuns();
    TRunJournal::CleanStale();
    std::unique_ptr<TVQExtractor> extractor(NewExtractor());
#ifdef UX_STUB_PACKED_ENGINE
    if (g_sourceRefused) {
        g_packageUnreadable = true;
        LogEvent(8, "Initialization Code 258", "The setup file named by " UX_SOURCE_VARIABLE " is not a full path.");
        return TSetupOutcome::Failed;
    }
#endif
    if (!extractor->Initialize(packagePath)) {
        g_packageUnreadable = true;
        DWORD error = GetLastError();
        LogEvent(8, "Initialization Code 258",
                 "Cannot open the package \"" + packagePath + "\" (error " + std::to_string(error) + ").");
        return TSetupOutcome::Failed;
    }
#ifdef UX_STUB_PACKED_ENGINE
    // The loader's setup file holds the package; a file without one is not
    // what the engine was started for.
    if (!g_setupSource.empty() && packagePath == g_setupSource &&
        !TResourceStream::Exists(extractor->PackageModule, "VQ_STORAGE")) {
        g_packageUnreadable = true;
        LogEvent(8, "Initialization Code 258", "The setup file \"" + packagePath + "\" holds no package.");
        return TSetupOutcome::Failed;
    }
#endif
    // A module without a package (the bare stub) ends quietly.
    if (!TResourceStream::Exists(extractor->PackageModule, "VQ_STORAGE")) return TSetupOutcome::Installed;
    TResourceStream resource(extractor->PackageModule, "VQ_STORAGE");
    // Read with ReadFile where it can be: media that go away during the run
    // then fail it as a damaged package does, instead of crashing it.
    std::unique_ptr<TStream> file = OpenResourceInFile(
        extractor->PackageModule, extractor->PackagePath.empty() ? ProgramPath() : extractor->PackagePath, resource);
    TStream& stream = file ? *file : static_cast<TStream&>(resource);
    if (!extractor->ReadHeader(stream)) return TSetupOutcome::Failed;
    // A command line this package cannot follow: refused before anything
    // is shown or written.
    if (!extractor->AcceptSwitches()) return TSetupOutcome::Failed;
#ifdef UX_STUB_WITHOUT_ZLIB
    // This engine has no zlib inflater: a package with zlib data (a build
    // forced onto it, a classic package on the command line) is refused
    // just as early, rather than failing halfway through its files.
    if (!static_cast<TVQExtractorSL*>(extractor.get())->AcceptsCodings()) return TSetupOutcome::Failed;
#endif
    // Another setup of this product is running: this one does nothing.
    if (!extractor->LockProduct()) return extractor->Outcome;
    // No to the welcome question: the person stopped it.
    if (!extractor->ShowWelcome()) return TSetupOutcome::StoppedByPerson;
    extractor->Execute();
    return extractor->Outcome;
}

// Whether the setup's own package is silent, read before the command line
// is judged: a silent setup never shows a window, also not for a command
// line it refuses. False when the setup holds no package it can read.
bool OwnPackageIsSilent() {
    try {
        HMODULE self = GetModuleHandleW(nullptr);
#ifdef UX_STUB_PACKED_ENGINE
        if (!g_setupSource.empty()) {
            std::unique_ptr<TVQExtractor> extractor(NewExtractor());
            if (!extractor->Initialize(g_setupSource)) return false;
            if (!TResourceStream::Exists(extractor->PackageModule, "VQ_STORAGE")) return false;
            TResourceStream package(extractor->PackageModule, "VQ_STORAGE");
            return (ReadU16(package) & pfSilent) != 0;
        }
#endif
        if (!TResourceStream::Exists(self, "VQ_STORAGE")) return false;
        TResourceStream package(self, "VQ_STORAGE");
        return (ReadU16(package) & pfSilent) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

// A command line the setup cannot follow: said, and nothing is installed.
int RefuseCommandLine(const std::string& why) {
    const std::string text =
        why + "\r\n\r\n" + ReplaceAll(ConvertLineBreaks(TextOrDefault(tlSetupUsage, std::string())), "\\t", "\t");
    if (SilentMode) {
        LogPlainEvent(kExitFailed, "Command Line Code 270", text);
        SaveEventLogFile(Switches.LogFile, PackageCodePage);
    } else {
        // A log asked for with /LOG= holds the cause the box shows.
        if (!Switches.LogFile.empty()) {
            LogPlainEvent(kExitFailed, "Command Line Code 270", text);
            SaveEventLogFile(Switches.LogFile, PackageCodePage);
        }
        ShowUsage(PackagePathOr(Switches.PackagePath), why);
    }
    return kExitFailed;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearchToSystem();
    InitCommonControlsFromSystem(ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES);
    ResourceModule = GetModuleHandleW(nullptr);
#ifdef UX_STUB_PACKED_ENGINE
    TakeSetupSource();
    if (HMODULE uninstaller = UninstallerSource()) return UninstallerMain(uninstaller);
#endif

    // The wide command line: the ANSI one spells a folder the code page
    // cannot hold with a best-fit guess.
    Switches = ParseSetupSwitches(Utf8(GetCommandLineW()), ProgramPath());
    // Known before the package is read: whatever goes wrong from here on
    // shows no window in a run asked to be silent.
    SilentMode = Switches.Silent;
    if (Switches.HasHostWindow) HostWindow = ParseHostWindow(Switches.HostWindow.c_str());
    if (!Switches.Valid || Switches.Help) SilentMode = SilentMode || OwnPackageIsSilent();
    if (!Switches.Valid) return RefuseCommandLine(Switches.Error);
    if (Switches.Help) {
        if (!SilentMode) ShowUsage(PackagePathOr(Switches.PackagePath), std::string());
        return 0;
    }
    const std::string packagePath = PackagePathOr(Switches.PackagePath);

    TSetupOutcome outcome = TSetupOutcome::Failed;
    std::string failure;
    try {
        outcome = Run(packagePath);
    } catch (const EClientCrash&) {
        // Cleaned up and reported by the extractor; the exit code says it.
    } catch (const EClientStop&) {
        outcome = TSetupOutcome::StoppedByClient;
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

    // The same codes with or without a window: 0 installed, 1 stopped by
    // the person, 2 stopped by the client library, 8 failed. A silent run's
    // log level (8 after a fatal entry) can only make the code worse.
    int exitCode = static_cast<int>(outcome);
    if (SilentMode || g_packageUnreadable || !Switches.LogFile.empty()) SaveEventLogFile(Switches.LogFile, PackageCodePage);
    if (SilentMode || g_packageUnreadable) {
        const int level = EventLogLevel();
        if (level > exitCode) exitCode = level;
    }
    if (RunRefused) exitCode = kExitFailed;
    // A client library that faulted failed the run, interactive or silent.
    if (ClientLibraryCrashed) exitCode = kExitFailed;
    // Installed, but files in use (this package's, or an earlier product's
    // that its uninstaller left) are replaced only at the next start. The
    // stub never restarts the computer itself; it says that one is due.
    // A classic package reports the classic 0 (its log tells of the
    // restart).
    if (RestartPending && PackageAdditions && outcome == TSetupOutcome::Installed && exitCode == 0)
        exitCode = kExitRestartPending;
    return exitCode;
}
