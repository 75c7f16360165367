/*
 * Runs the build subcommand of vqpack from the command line to a finished setup. It loads the
 * project and prints its errors and warnings in file:line form, then lets the signing flags
 * override the project's [Signing] keys. It then settles the output path, the stub, whether the
 * setup is packed (a loader plus an engine) and the uninstaller. BuildSetup does the work,
 * reporting to a progress line on stderr that is redrawn in place. The program lookups share one
 * search order: an environment variable, then folders beside given programs, then the source
 * tree's build folder.
 */
#include "BuildCommand.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>

#ifdef _WIN32
#include <io.h>
// Maps to the MSVC or POSIX names so IsTerminal compiles on either.
#define VQ_ISATTY _isatty
#define VQ_FILENO _fileno
#else
#include <unistd.h>
#define VQ_ISATTY isatty
#define VQ_FILENO fileno
#endif

#include "CodeSigning.h"
#include "CommandLine.h"
#include "Commands.h"
#include "Paths.h"
#include "ProjectFile.h"
#include "SetupBuilder.h"
#include "TerminalText.h"

namespace ux::vqpack {

namespace fs = std::filesystem;

namespace {

const char* const kBuildHelp =
    "Usage: vqpack build PROJECT [-o OUT] [--stub PATH] [--uninstaller PATH] [--quiet]\n"
    "                    [signing options]\n"
    "\n"
    "Builds the setup executable described by the project file PROJECT.\n"
    "  -o, --output OUT  where to write the setup (default: Output= of the project,\n"
    "                    else the project's name with .exe)\n"
    "  --stub PATH       the setup stub to use, or the folder of the stubs; without\n"
    "                    it: $VQPACK_STUB, then the stubs beside vqpack, then the\n"
    "                    build tree's. Of a folder's stubs, a package that names no\n"
    "                    components gets the smaller uxSetupStubLite.exe (no\n"
    "                    component setup) when it is there, else uxSetupStub.exe.\n"
    "                    Stubs found in a folder make a packed setup when the\n"
    "                    folder also holds the loader (uxSetupLoader.exe) and the\n"
    "                    engine (uxSetupEngine[Lite].exe; uxSetupEngineLiteLzma.exe,\n"
    "                    without zlib, for a package without components that\n"
    "                    holds no zlib-coded data), unless the project says\n"
    "                    Stub=plain; a stub named as a program makes a plain setup\n"
    "                    unless the project says Stub=packed (the program is then\n"
    "                    the engine)\n"
    "  --uninstaller PATH  the uninstaller when the setup registers uninstall\n"
    "                    (RegisterUninstall=yes): a plain setup carries it, a\n"
    "                    packed one takes its manifest and version block; without\n"
    "                    it: $VQPACK_UNINSTALLER, then uxUninst.exe beside the\n"
    "                    stub, then beside vqpack, then the build tree's\n"
    "  --quiet           no progress line and no summary\n"
    "Signing (with osslsigncode; these override the project's [Signing] keys):\n"
    "  --cert FILE --key FILE     PEM certificate and private key\n"
    "  --pkcs12 FILE              or one PKCS#12 file holding both\n"
    "  --pass-env NAME            environment variable holding the key's password\n"
    "  --sign-description TEXT    description of the signed program\n"
    "  --sign-url URL             its web address\n"
    "  --timestamp URL            RFC 3161 time-stamp server\n"
    "  --no-sign                  do not sign, whatever the project says\n"
    "The setup is written and signed in a private folder beside OUT and renamed\n"
    "into place at the end: a failed build (a failed signing too) leaves no new\n"
    "file and no folder. The same project and inputs\n"
    "give the same bytes, signed ones too when no time-stamp server is used.\n"
    "Exit codes: 0 built, 1 failed, 2 bad command line, 3 error in the project file.\n";

// Tests stderr because the progress line is written there; when stderr is redirected, no progress
// line is drawn.
bool IsTerminal() { return VQ_ISATTY(VQ_FILENO(stderr)) != 0; }

// Returns the path when it names a regular file, else empty; the error_code form makes an
// unreadable or odd path count as absent instead of throwing.
std::string Exists(const std::string& p) {
    std::error_code ec;
    return (!p.empty() && fs::is_regular_file(FsPath(p), ec)) ? p : std::string();
}

// Divides by 1048576 (2^20): 3145728 bytes print as "3.0 MB".
std::string Megabytes(double bytes) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f MB", bytes / 1048576.0);
    return b;
}

// The live line of a build on a terminal: files, bytes in and out, rate,
// time left; rewritten in place, and wiped at the end.
class TProgressLine {
public:
    TProgressLine(std::chrono::steady_clock::time_point start, bool signing) : start_(start), signing_(signing) {}

    // Progress updates that carry a file name are throttled to one per 80 ms; an update without a
    // name, sent while the setup is written, is always drawn.
    void Show(const TBuildProgress& p) {
        auto now = std::chrono::steady_clock::now();
        // A dozen updates a second are plenty for the eye and cost nothing.
        if (p.Name && shown_ && now - last_ < std::chrono::milliseconds(80)) return;
        last_ = now;
        shown_ = true;
        const double secs = std::chrono::duration<double>(now - start_).count();
        // Below 0.05 s the rate would be a spike from a tiny divisor, so it counts as 0 and the
        // rate and time left are left out.
        const double rate = secs > 0.05 ? static_cast<double>(p.BytesDone) / secs : 0.0;
        // With BytesTotal of zero the division is skipped and the line shows 100%.
        int percent = p.BytesTotal ? static_cast<int>(100.0 * static_cast<double>(p.BytesDone) /
                                                      static_cast<double>(p.BytesTotal))
                                   : 100;
        // FileIndex counts from zero and is capped at FileCount: index 9 of 10 files shows
        // "10/10".
        std::string text = "[" + std::to_string(percent) + "%] " +
                           std::to_string(std::min(p.FileIndex + 1, p.FileCount)) + "/" + std::to_string(p.FileCount) +
                           " files, " + Megabytes(static_cast<double>(p.BytesDone)) + " in, " +
                           Megabytes(static_cast<double>(p.BytesOut)) + " out";
        if (p.Name) {
            if (rate > 0) {
                text += ", " + Megabytes(rate) + "/s";
                // Bytes left are clamped at zero when BytesDone has passed BytesTotal; 50 MB left
                // at 2 MB/s gives 25 s, printed as "0:25 left".
                long left = std::lround(static_cast<double>(p.BytesTotal - std::min(p.BytesDone, p.BytesTotal)) / rate);
                char b[32];
                std::snprintf(b, sizeof b, ", %ld:%02ld left", left / 60, left % 60);
                text += b;
            }
            text += "  " + EscapeControls(*p.Name);
        } else {
            text += signing_ ? ", writing and signing the setup" : ", writing the setup";
        }
        // Cut to 75 characters plus "..." (78 in all); a line that wrapped could not be redrawn by
        // the carriage return.
        if (text.size() > 78) text = text.substr(0, 75) + "...";
        // Spaces cover the tail of a longer previous text, which a plain carriage return would
        // leave on screen.
        std::string pad(len_ > text.size() ? len_ - text.size() : 0, ' ');
        std::fprintf(stderr, "\r%s%s", text.c_str(), pad.c_str());
        std::fflush(stderr);
        len_ = text.size();
    }

    // Blanks the line and returns the cursor to its start, so the next message begins at column
    // zero; it does nothing when no line was drawn.
    void Clear() {
        if (!shown_) return;
        std::fprintf(stderr, "\r%s\r", std::string(len_, ' ').c_str());
        std::fflush(stderr);
        shown_ = false;
    }

private:
    // start_ is the build's start, used for rate and time left; last_ is the time of the last
    // redraw, used for throttling.
    std::chrono::steady_clock::time_point start_, last_;
    bool signing_;
    bool shown_ = false;
    // Length of the text last printed, which the next Show pads over and Clear blanks.
    std::size_t len_ = 0;
};

// The signing flags of `build` over the project's [Signing] keys.
int ApplySigningArgs(const TArgs& a, TSigningOptions& o) {
    // --no-sign resets every signing option and returns at once, so any other signing flag given
    // with it is ignored.
    if (a.Has("--no-sign")) {
        o = TSigningOptions();
        return exOk;
    }
    // The two ways of giving a key exclude each other: --pkcs12 drops a certificate and key, and
    // --cert or --key drops a PKCS#12 file. When both kinds are given, --cert/--key win because
    // they are applied later.
    if (a.Has("--pkcs12")) {
        o.Pkcs12 = a.Get("--pkcs12");
        o.Certificate.clear();
        o.Key.clear();
    }
    if (a.Has("--cert") || a.Has("--key")) {
        o.Pkcs12.clear();
        if (a.Has("--cert")) o.Certificate = a.Get("--cert");
        if (a.Has("--key")) o.Key = a.Get("--key");
    }
    if (a.Has("--pass-env")) o.PasswordEnv = a.Get("--pass-env");
    if (a.Has("--sign-description")) o.Description = a.Get("--sign-description");
    if (a.Has("--sign-url")) o.Url = a.Get("--sign-url");
    if (a.Has("--timestamp")) o.TimestampUrl = a.Get("--timestamp");
    // The options are checked only when signing ends up enabled; a bad set yields exUsage, which
    // the caller returns as its exit code.
    if (o.Enabled()) {
        std::string bad = CheckSigningOptions(o);
        if (!bad.empty()) {
            Error("signing: " + bad);
            return exUsage;
        }
    }
    return exOk;
}

const std::string kLoaderName = "uxSetupLoader.exe";

// The engines of packed setups, best first, as for the stubs; the one
// without zlib's inflater only for a package that holds no zlib data.
std::vector<std::string> EngineNames(bool components, bool zlib) {
    // The order is the order of preference: without components and without zlib data, the
    // LZMA-only engine is taken first.
    if (components) return {"uxSetupEngine.exe"};
    if (zlib) return {"uxSetupEngineLite.exe", "uxSetupEngine.exe"};
    return {"uxSetupEngineLiteLzma.exe", "uxSetupEngineLite.exe", "uxSetupEngine.exe"};
}

// A stub named by the environment is named as a program, as by --stub.
bool HasStubVariable() { return !EnvironmentText("VQPACK_STUB").empty(); }

// The first of `names` in folder; empty when none is there.
std::string FirstIn(const fs::path& folder, const std::vector<std::string>& names) {
    // The first name of the list that exists wins, so the list's order decides the choice.
    for (const std::string& name : names) {
        std::string found = Exists(PathText(folder / FsPath(name)));
        if (!found.empty()) return found;
    }
    return "";
}

}  // namespace

int RunBuildCommand(const std::vector<std::string>& args, const std::string& selfPath) {
    // The first list names the options that take a value, the second the flags without one.
    TArgs a(args, 0,
            {"-o", "--output", "--stub", "--uninstaller", "--cert", "--key", "--pkcs12", "--pass-env",
             "--sign-description", "--sign-url", "--timestamp"},
            {"--quiet", "-q", "--help", "-h", "--no-sign"});
    if (a.HasEither("--help", "-h")) {
        std::fputs(kBuildHelp, stdout);
        return exOk;
    }
    // Anything but exactly one positional argument is a usage error, thrown for the caller to
    // report.
    if (a.Positional().size() != 1) throw TUsageError{"build needs exactly one project file"};
    const bool quiet = a.HasEither("--quiet", "-q");
    auto t0 = std::chrono::steady_clock::now();
    TPackageProject project;
    try {
        project = LoadProject(a.Positional()[0]);
    } catch (const EProjectError& e) {
        // Compiler-style output: "file:line: error: text" when the error has a line, else "file:
        // error: text"; the exit code is exProject.
        if (e.Line() > 0)
            std::fprintf(stderr, "%s:%d: error: %s\n", Esc(e.File()).c_str(), e.Line(), Esc(e.What()).c_str());
        else std::fprintf(stderr, "%s: error: %s\n", Esc(e.File()).c_str(), Esc(e.What()).c_str());
        return exProject;
    }
    for (const std::string& w : project.Warnings) {
        // A warning is split at its first ": " into the file and the message.
        std::size_t colon = w.find(": ");
        std::fprintf(stderr, "%s: warning: %s\n", Esc(w.substr(0, colon)).c_str(), Esc(w.substr(colon + 2)).c_str());
    }
    // A nonzero code from the signing flags ends the command with that code.
    if (int rc = ApplySigningArgs(a, project.Signing)) return rc;
    std::string out = a.Has("-o") || a.Has("--output") ? a.Get("-o", "--output") : project.Output;
    const bool components = !project.Setup.ComponentNames.empty();
    // Without --stub the stub is searched for: VQPACK_STUB, then beside vqpack, then the build
    // tree.
    std::string stub = a.Has("--stub") ? a.Get("--stub") : FindStub(selfPath, components);
    std::error_code folderError;
    // True only for a --stub that names a directory; a missing path or a program gives false.
    const bool stubFolder = a.Has("--stub") && fs::is_directory(FsPath(stub), folderError);
    // A stub named as a program is the setup's program, as it always was;
    // stubs found in their folder come packed when the loader and an engine
    // are there too.
    const std::vector<std::string> engines = EngineNames(components, HoldsZlibData(project));
    bool packed = project.StubLayout == TStubLayout::Packed;
    // With no Stub= choice, packing is decided automatically only for stubs taken from a folder: a
    // --stub folder, or stubs found without VQPACK_STUB. A stub named by --stub or the variable
    // stays plain, and a folder makes a packed setup only when it holds the loader and one of the
    // engines.
    if (project.StubLayout == TStubLayout::Default && (stubFolder || (!a.Has("--stub") && !HasStubVariable()))) {
        const fs::path folder = stubFolder ? FsPath(stub) : FsPath(stub).parent_path();
        packed = !stub.empty() && !FirstIn(folder, {kLoaderName}).empty() &&
                 !FirstIn(folder, engines).empty();
    }
    if (stubFolder) {
        const std::string folder = stub;
        // Without components this picks uxSetupStubLite.exe when it is present.
        stub = StubInFolder(folder, components);
        // A packed setup takes its engine from the folder instead (below).
        if (stub.empty() && packed) stub = PathText(FsPath(folder) / FsPath("uxSetupLoader.exe"));
        if (stub.empty()) {
            // back() is uxSetupStub.exe, the one stub that serves every package.
            Error("no setup stub in " + folder + " (" + StubNames(components).back() + ")");
            return exFailed;
        }
    } else if (stub.empty()) {
        Error("no setup stub found: give --stub PATH or set VQPACK_STUB");
        return exFailed;
    }
    // A packed setup: the loader from the stubs' folder (the folder --stub
    // names, or the stub's own), and the engine of the package's kind from
    // there too; a program named by --stub is the engine itself.
    std::string loader;
    if (packed) {
        // named: --stub gave a program, which then serves as the engine, and its own folder must
        // hold the loader.
        const bool named = a.Has("--stub") && !fs::is_directory(FsPath(a.Get("--stub")), folderError);
        // The loader is searched for in the stub's folder when --stub named a program or was not
        // given, else in the folder --stub named.
        const std::string folder = named || !a.Has("--stub") ? PathText(FsPath(stub).parent_path()) : a.Get("--stub");
        loader = FirstIn(FsPath(folder), {kLoaderName});
        const std::string engine = named ? stub : FirstIn(FsPath(folder), engines);
        if (loader.empty() || engine.empty()) {
            Error("Stub=packed, but " + folder + " holds no " + (loader.empty() ? kLoaderName : engines.back()));
            return exFailed;
        }
        // From here on stub is the engine; the loader goes to BuildSetup separately.
        stub = engine;
    }
    std::string uninstaller;
    if (project.Flags & pfRegisterUninstall) {
        // For a packed setup stub is now the engine, so the uninstaller is searched for beside the
        // engine.
        uninstaller = a.Has("--uninstaller") ? a.Get("--uninstaller") : FindUninstaller(stub, selfPath);
        if (uninstaller.empty()) {
            Error(
                "the package registers uninstall, but no uninstaller was found: give --uninstaller PATH or set "
                "VQPACK_UNINSTALLER (uxUninst.exe)");
            return exFailed;
        }
    }
    // A quiet run or a stderr that is not a terminal gets no progress callback, and Clear then
    // does nothing.
    const bool progress = !quiet && IsTerminal();
    TProgressLine line(t0, project.Signing.Enabled());
    TProgressFn fn;
    // The callback holds line by reference; line lives until the end of this function, past the
    // BuildSetup call.
    if (progress) fn = [&](const TBuildProgress& p) { line.Show(p); };
    TBuildSummary sum;
    try {
        sum = BuildSetup(project, stub, out, fn, uninstaller, loader);
    } catch (const ESigningError& e) {
        line.Clear();
        Error("signing failed: " + e.Message());
        return exFailed;
    } catch (...) {
        line.Clear();
        throw;
    }
    line.Clear();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!quiet) {
        std::error_code ec;
        // When the size cannot be read, the summary shows 0 bytes instead of failing a build that
        // succeeded.
        std::uintmax_t setupSize = fs::file_size(FsPath(out), ec);
        std::printf("Built %s: %d files, %s bytes in, %s bytes stored (%s), setup %s bytes%s, %.2f s\n",
                    Esc(out).c_str(), sum.Files, Thousands(sum.BytesIn).c_str(), Thousands(sum.BytesStored).c_str(),
                    Percent(sum.BytesStored, sum.BytesIn).c_str(), Thousands(ec ? 0 : setupSize).c_str(),
                    project.Signing.Enabled() ? ", signed" : "", secs);
        // The default changed from zlib: an author who never chose says so
        // here, once, with the way back.
        if (!project.CodingGiven) std::printf("Note: solid LZMA; Compression=zlib keeps the classic format\n");
    }
    return exOk;
}

namespace {
// One of the engine's Windows programs: the path the environment names
// (used as given: a wrong path is reported when it is opened), else the
// first of `names` beside the first of `near` that has one, else in the
// source tree's build.
std::string FindProgram(const char* envName, const std::vector<std::string>& names,
                        std::initializer_list<std::string> near) {
    // The variable's value is returned unchecked; an empty variable counts as unset.
    std::string env = EnvironmentText(envName);
    if (!env.empty()) return env;
    std::vector<fs::path> folders;
    // Each place is a program's path and its folder is searched, so "C:\tools\vqpack.exe" gives
    // "C:\tools"; empty places are skipped.
    for (const std::string& place : near)
        if (!place.empty()) folders.push_back(FsPath(place).parent_path());
#ifdef VQPACK_SOURCE_DIR
    // Compiled-in last resort: the source tree's build output, searched after every folder from
    // near.
    folders.push_back(FsPath(VQPACK_SOURCE_DIR "/build/windows/src"));
#endif
    for (const fs::path& folder : folders) {
        std::string found = FirstIn(folder, names);
        if (!found.empty()) return found;
    }
    return "";
}
}  // namespace

std::vector<std::string> StubNames(bool components) {
    // The smaller stub lacks the component setup: only packages that name
    // no components may use it.
    if (components) return {"uxSetupStub.exe"};
    // The lite stub comes first, so it is chosen whenever it is found.
    return {"uxSetupStubLite.exe", "uxSetupStub.exe"};
}

std::string FindStub(const std::string& selfPath, bool components) {
    return FindProgram("VQPACK_STUB", StubNames(components), {selfPath});
}

// Unlike FindStub, no variable is consulted: only this folder is searched.
std::string StubInFolder(const std::string& folder, bool components) {
    return FirstIn(FsPath(folder), StubNames(components));
}

std::string FindUninstaller(const std::string& stubPath, const std::string& selfPath) {
    // The stub and the uninstaller are built together: the one beside the
    // stub in use belongs to it.
    return FindProgram("VQPACK_UNINSTALLER", {"uxUninst.exe"}, {stubPath, selfPath});
}

}  // namespace ux::vqpack
