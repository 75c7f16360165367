#include "Commands.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#ifdef _WIN32
#include <io.h>
#define VQ_ISATTY _isatty
#define VQ_FILENO _fileno
#else
#include <unistd.h>
#define VQ_ISATTY isatty
#define VQ_FILENO fileno
#endif

#include "CodePage.h"
#include "CodeSigning.h"
#include "MessageLines.h"
#include "PackageReader.h"
#include "TempFiles.h"
#include "PeResources.h"
#include "ProjectFile.h"
#include "SetupBuilder.h"
#include "TerminalText.h"
#include "VersionBlock.h"
#include "base/StringList.h"
#include "storage/LzmaBlock.h"
#include "storage/PackageStream.h"
#include "storage/PackageTexts.h"
#include "storage/Sha256.h"

#include "StgCommand.h"
#define VQ_HAVE_STG 1

namespace ux::vqpack {

namespace fs = std::filesystem;

namespace {

const char* const kMainHelp =
    "vqpack - builds setup executables and lists, verifies and extracts their packages\n"
    "\n"
    "Usage: vqpack COMMAND [ARGS]   (vqpack COMMAND --help for details)\n"
    "\n"
    "Commands:\n"
    "  build PROJECT [-o OUT] [--stub PATH] [--uninstaller PATH] [--quiet]\n"
    "                                                   build (and sign) a setup from a project file\n"
    "  list SETUP                                       show options, folders, files, messages\n"
    "  extract SETUP -d DIR [--password P] [--by-folder] decode every file into DIR\n"
    "  verify SETUP [--password P] [--ca FILE]          check every file and the signature\n"
#ifdef VQ_HAVE_STG
    "  stg ...                                          create, list and extract storage files\n"
#endif
    "\n"
    "SETUP is a setup executable or a bare package stream.\n"
    "\n"
    "Exit codes: 0 success, 1 failure (damaged package, a file that does not decode,\n"
    "I/O error), 2 bad command line, 3 error in the project file, 4 password missing\n"
    "or wrong.\n";

const char* const kBuildHelp =
    "Usage: vqpack build PROJECT [-o OUT] [--stub PATH] [--uninstaller PATH] [--quiet]\n"
    "                    [signing options]\n"
    "\n"
    "Builds the setup executable described by the project file PROJECT.\n"
    "  -o, --output OUT  where to write the setup (default: Output= of the project,\n"
    "                    else the project's name with .exe)\n"
    "  --stub PATH       the setup stub to use; without it: $VQPACK_STUB, then\n"
    "                    uxSetupStub.exe beside vqpack, then the build tree's stub\n"
    "  --uninstaller PATH  the uninstaller a setup carries when it registers\n"
    "                    uninstall (RegisterUninstall=yes); without it:\n"
    "                    $VQPACK_UNINSTALLER, then uxUninst.exe beside the stub,\n"
    "                    then beside vqpack, then the build tree's\n"
    "  --quiet           no progress line and no summary\n"
    "Signing (with osslsigncode; these override the project's [Signing] keys):\n"
    "  --cert FILE --key FILE     PEM certificate and private key\n"
    "  --pkcs12 FILE              or one PKCS#12 file holding both\n"
    "  --pass-env NAME            environment variable holding the key's password\n"
    "  --sign-description TEXT    description of the signed program\n"
    "  --sign-url URL             its web address\n"
    "  --timestamp URL            RFC 3161 time-stamp server\n"
    "  --no-sign                  do not sign, whatever the project says\n"
    "The setup is written under a temporary name and renamed at the end: a failed\n"
    "build (a failed signing too) leaves no new file. The same project and inputs\n"
    "give the same bytes, signed ones too when no time-stamp server is used.\n"
    "Exit codes: 0 built, 1 failed, 2 bad command line, 3 error in the project file.\n";

const char* const kListHelp =
    "Usage: vqpack list SETUP\n"
    "\n"
    "Shows the option bits, carried libraries (and the uninstaller with its\n"
    "version), folders, files (sizes, stored sizes,\n"
    "ratio, coding), message lines and setup fields of a setup executable or a bare\n"
    "package stream. Needs no password.\n"
    "Exit codes: 0 listed, 1 not a package or damaged, 2 bad command line.\n";

const char* const kExtractHelp =
    "Usage: vqpack extract SETUP -d DIR [--password P] [--by-folder]\n"
    "\n"
    "Decodes every file of the package into DIR (created when missing), each under\n"
    "its stored name (sub\\file.txt becomes DIR/sub/file.txt).\n"
    "  -d, --dir DIR     the folder to write into\n"
    "  --password P      the package password (needed when it has one)\n"
    "  --by-folder       put each file under DIR/<folder number>/ (or DIR/target/),\n"
    "                    for packages that use one name in several folders\n"
    "Names that would leave DIR are refused before anything is written.\n"
    "Exit codes: 0 extracted, 1 a file failed (named on stderr), 2 bad command line,\n"
    "4 password missing or wrong.\n";

const char* const kVerifyHelp =
    "Usage: vqpack verify SETUP [--password P] [--ca FILE]\n"
    "\n"
    "Decodes every file and checks every size, the layout of the data area, the\n"
    "message lines, the carried libraries and the password; checks the package\n"
    "against the digest the builder recorded; and for a signed setup says who\n"
    "signed it and checks the signature (with osslsigncode). Writes nothing.\n"
    "  --password P      the package password (needed when it has one)\n"
    "  --ca FILE         PEM root certificate(s) the signer must chain to (for a\n"
    "                    private root; default: the system's roots); the setup\n"
    "                    must then be signed\n"
    "Exit codes: 0 sound, 1 a fault (each one named on stderr), 2 bad command line,\n"
    "4 password missing or wrong.\n";

struct TUsageError {
    std::string What;
};

// Minimal option parser: positional arguments and options with values.
class TArgs {
public:
    TArgs(const std::vector<std::string>& args, std::size_t from, const std::set<std::string>& withValue,
          const std::set<std::string>& flags) {
        for (std::size_t i = from; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a.size() > 1 && a[0] == '-') {
                std::string name = a, value;
                bool hasValue = false;
                std::size_t eq = a.find('=');
                if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
                    name = a.substr(0, eq);
                    value = a.substr(eq + 1);
                    hasValue = true;
                }
                if (withValue.count(name)) {
                    if (!hasValue) {
                        if (i + 1 >= args.size()) throw TUsageError{name + " needs a value"};
                        value = args[++i];
                    }
                    values_[name] = value;
                } else if (flags.count(name) && !hasValue) {
                    values_[name] = "1";
                } else {
                    throw TUsageError{"unknown option " + a};
                }
            } else {
                positional_.push_back(a);
            }
        }
    }
    bool Has(const std::string& n) const { return values_.count(n) > 0; }
    std::string Get(const std::string& a, const std::string& b = "") const {
        if (values_.count(a)) return values_.at(a);
        if (!b.empty() && values_.count(b)) return values_.at(b);
        return "";
    }
    bool HasEither(const std::string& a, const std::string& b) const { return Has(a) || Has(b); }
    const std::vector<std::string>& Positional() const { return positional_; }

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
};

std::string Thousands(std::uint64_t n) {
    std::string s = std::to_string(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), ",");
    return s;
}

std::string Percent(std::uint64_t part, std::uint64_t whole) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f%%",
                  whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 100.0);
    return b;
}

std::string Hex16(std::uint16_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%04X", v);
    return b;
}

bool IsTerminal() { return VQ_ISATTY(VQ_FILENO(stderr)) != 0; }

// Error texts carry names from packages: escaped, like everything printed
// from a package.
void Error(const std::string& what) { std::fprintf(stderr, "vqpack: error: %s\n", EscapeControls(what).c_str()); }

std::string Esc(const std::string& text) { return EscapeControls(text); }

std::string Exists(const std::string& p) {
    std::error_code ec;
    return (!p.empty() && fs::is_regular_file(p, ec)) ? p : std::string();
}

// ---- build ----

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

    void Show(const TBuildProgress& p) {
        auto now = std::chrono::steady_clock::now();
        // A dozen updates a second are plenty for the eye and cost nothing.
        if (p.Name && shown_ && now - last_ < std::chrono::milliseconds(80)) return;
        last_ = now;
        shown_ = true;
        const double secs = std::chrono::duration<double>(now - start_).count();
        const double rate = secs > 0.05 ? static_cast<double>(p.BytesDone) / secs : 0.0;
        int percent = p.BytesTotal ? static_cast<int>(100.0 * static_cast<double>(p.BytesDone) /
                                                      static_cast<double>(p.BytesTotal))
                                   : 100;
        std::string text = "[" + std::to_string(percent) + "%] " +
                           std::to_string(std::min(p.FileIndex + 1, p.FileCount)) + "/" + std::to_string(p.FileCount) +
                           " files, " + Megabytes(static_cast<double>(p.BytesDone)) + " in, " +
                           Megabytes(static_cast<double>(p.BytesOut)) + " out";
        if (p.Name) {
            if (rate > 0) {
                text += ", " + Megabytes(rate) + "/s";
                long left = std::lround(static_cast<double>(p.BytesTotal - std::min(p.BytesDone, p.BytesTotal)) / rate);
                char b[32];
                std::snprintf(b, sizeof b, ", %ld:%02ld left", left / 60, left % 60);
                text += b;
            }
            text += "  " + EscapeControls(*p.Name);
        } else {
            text += signing_ ? ", writing and signing the setup" : ", writing the setup";
        }
        if (text.size() > 78) text = text.substr(0, 75) + "...";
        std::string pad(len_ > text.size() ? len_ - text.size() : 0, ' ');
        std::fprintf(stderr, "\r%s%s", text.c_str(), pad.c_str());
        std::fflush(stderr);
        len_ = text.size();
    }

    void Clear() {
        if (!shown_) return;
        std::fprintf(stderr, "\r%s\r", std::string(len_, ' ').c_str());
        std::fflush(stderr);
        shown_ = false;
    }

private:
    std::chrono::steady_clock::time_point start_, last_;
    bool signing_;
    bool shown_ = false;
    std::size_t len_ = 0;
};

// The signing flags of `build` over the project's [Signing] keys.
int ApplySigningArgs(const TArgs& a, TSigningOptions& o) {
    if (a.Has("--no-sign")) {
        o = TSigningOptions();
        return exOk;
    }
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
    if (o.Enabled()) {
        std::string bad = CheckSigningOptions(o);
        if (!bad.empty()) {
            Error("signing: " + bad);
            return exUsage;
        }
    }
    return exOk;
}

int Build(const std::vector<std::string>& args, const std::string& selfPath) {
    TArgs a(args, 1,
            {"-o", "--output", "--stub", "--uninstaller", "--cert", "--key", "--pkcs12", "--pass-env",
             "--sign-description", "--sign-url", "--timestamp"},
            {"--quiet", "-q", "--help", "-h", "--no-sign"});
    if (a.HasEither("--help", "-h")) {
        std::fputs(kBuildHelp, stdout);
        return exOk;
    }
    if (a.Positional().size() != 1) throw TUsageError{"build needs exactly one project file"};
    const bool quiet = a.HasEither("--quiet", "-q");
    auto t0 = std::chrono::steady_clock::now();
    TPackageProject project;
    try {
        project = LoadProject(a.Positional()[0]);
    } catch (const EProjectError& e) {
        if (e.Line() > 0)
            std::fprintf(stderr, "%s:%d: error: %s\n", Esc(e.File()).c_str(), e.Line(), Esc(e.What()).c_str());
        else std::fprintf(stderr, "%s: error: %s\n", Esc(e.File()).c_str(), Esc(e.What()).c_str());
        return exProject;
    }
    for (const std::string& w : project.Warnings) {
        std::size_t colon = w.find(": ");
        std::fprintf(stderr, "%s: warning: %s\n", Esc(w.substr(0, colon)).c_str(), Esc(w.substr(colon + 2)).c_str());
    }
    if (int rc = ApplySigningArgs(a, project.Signing)) return rc;
    std::string out = a.Has("-o") || a.Has("--output") ? a.Get("-o", "--output") : project.Output;
    std::string stub = a.Has("--stub") ? a.Get("--stub") : FindStub(selfPath);
    if (stub.empty()) {
        Error("no setup stub found: give --stub PATH or set VQPACK_STUB");
        return exFailed;
    }
    std::string uninstaller;
    if (project.Flags & pfRegisterUninstall) {
        uninstaller = a.Has("--uninstaller") ? a.Get("--uninstaller") : FindUninstaller(stub, selfPath);
        if (uninstaller.empty()) {
            Error(
                "the package registers uninstall, but no uninstaller was found: give --uninstaller PATH or set "
                "VQPACK_UNINSTALLER (uxUninst.exe)");
            return exFailed;
        }
    }
    const bool progress = !quiet && IsTerminal();
    TProgressLine line(t0, project.Signing.Enabled());
    TProgressFn fn;
    if (progress) fn = [&](const TBuildProgress& p) { line.Show(p); };
    TBuildSummary sum;
    try {
        sum = BuildSetup(project, stub, out, fn, uninstaller);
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
        std::uintmax_t setupSize = fs::file_size(out, ec);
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

// ---- list ----

const char* FlagText(std::uint16_t bit) {
    switch (bit) {
        case pfPassword: return "password: every file is Blowfish-encrypted";
        case pfRunCommand: return "run the command after installation";
        case pfFixedFolder: return "fixed target folder";
        case pfNumberedSubfolder: return "install into a new numbered subfolder";
        case pfAskFolder: return "ask for the target folder";
        case pfDeleteTemp: return "delete the temporary folder's files at the end";
        case pfWaitCommand: return "wait for the command to end";
        case pfDialogsLib: return "carries a dialog library (DIALOGS)";
        case pfClientLib: return "carries a client library (CLIENT_DLL)";
        case pfRegisterUninstall: return "register uninstall information";
        case pfNoFinalMessage: return "no final \"Setup completed.\" message";
        case pfSilent: return "silent";
        case pfFolderPage: return "the folder page in place of the bare folder browser";
        case pfRemoveSilently: return "a silent run removes earlier products with their silent command";
        default: return "not used by the stub";
    }
}

// The file version of a carried program, read from its version resource
// ("none" without one, "unreadable" when it is no sound image).
std::string CarriedVersion(TPackageFile& pkg, const TCarriedLibrary& lib) {
    std::string temp;
    TTempRegistration registration;
    std::string text = "none";
    try {
        {
            os::FileHandle handle = CreateTempIn(os::TempFolder(), "vqpack-", ".dll", temp);
            registration.Set(temp);
            TFileStream out(handle, temp);
            pkg.DecodeLibrary(lib, out);
        }
        TPeImage image(temp);
        for (const TResource& r : image.Resources()) {
            std::uint16_t v[4];
            if (r.Type == TResId::Number(rtVersion) && ReadFileVersionOf(r.Bytes(), v)) {
                text = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
                       std::to_string(v[3]);
                break;
            }
        }
    } catch (const std::exception&) {
        text = "unreadable";
    }
    if (!temp.empty()) os::DeleteFileAt(temp);
    return text;
}

std::string FolderText(std::uint32_t folder) {
    return folder == 0xFFFFFFFFu ? std::string("target") : std::to_string(folder);
}

std::string CodingText(const TFileInfo& f, bool password) {
    std::string s = f.Compressed == kCodingLzmaFirst  ? "lzma, starts a block"
                    : f.Compressed == kCodingLzmaNext ? "lzma"
                    : f.Compressed                    ? "zlib"
                                                      : "stored";
    if (password) s += "+blowfish";
    return s;
}

std::string DateText(double days) {
    if (days == 0.0) return "none";
    double whole = std::floor(days);
    std::int64_t z = static_cast<std::int64_t>(whole) - 25569 + 719468;  // days since 0000-03-01
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    long secs = std::lround((days - whole) * 86400.0);
    char b[160];
    std::snprintf(b, sizeof b, "%04lld-%02lld-%02lld %02ld:%02ld:%02ld (%.6f)", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), secs / 3600, secs / 60 % 60, secs % 60, days);
    return b;
}

int List(const std::vector<std::string>& args) {
    TArgs a(args, 1, {}, {"--help", "-h"});
    if (a.HasEither("--help", "-h")) {
        std::fputs(kListHelp, stdout);
        return exOk;
    }
    if (a.Positional().size() != 1) throw TUsageError{"list needs exactly one setup or package"};
    TPackageFile pkg(a.Positional()[0]);
    const TPackageHeader& h = pkg.Header();
    // The texts as the stub shows them: in the code page the package was
    // written for (packages that do not say were written for 1252).
    TStringList lines;
    lines.SetText(h.Messages);
    int codePage = kDefaultCodePage;
    if (lines.Count() > tlCodePage && !lines[tlCodePage].empty() &&
        lines[tlCodePage].find_first_not_of("0123456789") == std::string::npos && lines[tlCodePage].size() <= 5)
        codePage = std::stoi(lines[tlCodePage]);
    auto T = [codePage](const std::string& text) { return Esc(FromCodePage(text, codePage)); };
    const bool password = (h.Flags & pfPassword) != 0;
    std::printf("%s: %s, package of %s bytes\n", Esc(pkg.Path()).c_str(),
                pkg.IsSetup() ? "setup executable" : "package stream",
                Thousands(static_cast<std::uint64_t>(pkg.PackageSize())).c_str());
    std::printf("\nOptions: %s\n", Hex16(h.Flags).c_str());
    for (int b = 0; b < 16; ++b) {
        std::uint16_t bit = static_cast<std::uint16_t>(1u << b);
        if (h.Flags & bit) std::printf("  %s  %s\n", Hex16(bit).c_str(), FlagText(bit));
    }
    if (pkg.IsSetup()) {
        std::printf("\nLibraries:\n");
        auto lib = [](const char* name, const TCarriedLibrary& l) {
            if (l.Present) std::printf("  %-11s %s bytes (zlib)\n", name, Thousands(l.Size).c_str());
            else std::printf("  %-11s none\n", name);
        };
        lib("DIALOGS", pkg.Dialogs());
        lib("CLIENT_DLL", pkg.ClientLibrary());
        if (pkg.Uninstaller().Present)
            std::printf("  %-11s %s bytes (zlib), version %s\n", "UNINSTALLER",
                        Thousands(pkg.Uninstaller().Size).c_str(), CarriedVersion(pkg, pkg.Uninstaller()).c_str());
        else std::printf("  %-11s none\n", "UNINSTALLER");
    }
    std::printf("\nFolders: %zu\n", h.Setup.Folders.size());
    for (std::size_t i = 0; i < h.Setup.Folders.size(); ++i)
        std::printf("  %3zu  %s\n", i, T(h.Setup.Folders[i]).c_str());
    std::uint64_t in = 0, stored = 0;
    for (const TFileInfo& f : h.Files) {
        in += f.DecodedSize;
        stored += f.StoredSize;
    }
    std::printf("\nFiles: %zu, %s bytes, stored %s bytes (%s)\n", h.Files.size(), Thousands(in).c_str(),
                Thousands(stored).c_str(), Percent(stored, in).c_str());
    std::printf("  %-6s %14s %14s %7s  %-15s %s\n", "Folder", "Size", "Stored", "Ratio", "Coding", "Name");
    for (const TFileInfo& f : h.Files)
        std::printf("  %-6s %14s %14s %7s  %-15s %s\n", FolderText(f.FolderIndex).c_str(),
                    Thousands(f.DecodedSize).c_str(), Thousands(f.StoredSize).c_str(),
                    Percent(f.StoredSize, f.DecodedSize).c_str(), CodingText(f, password).c_str(), T(f.Name).c_str());
    std::printf("\nMessages: %d lines, code page %d\n", lines.Count(), codePage);
    for (int i = 0; i < lines.Count(); ++i)
        std::printf("  %2d  %-23s %s\n", i, MessageLineName(i).c_str(), T(lines[i]).c_str());
    const TSetupFields& s = h.Setup;
    auto fileName = [&](int idx) {
        return idx >= 0 && static_cast<std::size_t>(idx) < h.Files.size()
                   ? " (" + T(h.Files[static_cast<std::size_t>(idx)].Name) + ")"
                   : std::string();
    };
    auto list = [&T](const std::vector<std::string>& v) {
        std::string r = std::to_string(v.size());
        for (const std::string& x : v) r += "\n      " + T(x);
        return r;
    };
    std::string mask;
    for (int b = 0; b < 32; ++b)
        if (s.UninstallFolderMask & (1u << b)) mask += (mask.empty() ? " (folders " : ", ") + std::to_string(b);
    if (!mask.empty()) mask += " mod 32)";
    char maskHex[16];
    std::snprintf(maskHex, sizeof maskHex, "0x%08X", s.UninstallFolderMask);
    std::printf("\nSetup fields:\n");
    std::printf("  %-25s %d\n", "TempFolderIndex", s.TempFolderIndex);
    std::printf("  %-25s %d%s\n", "InfFileIndex", s.InfFileIndex, fileName(s.InfFileIndex).c_str());
    std::printf("  %-25s %s\n", "FixedTargetFolder", T(s.FixedTargetFolder).c_str());
    std::printf("  %-25s %s\n", "Command", T(s.Command).c_str());
    std::printf("  %-25s %s\n", "CommandParameters", T(s.CommandParameters).c_str());
    std::printf("  %-25s %zu (listed above)\n", "Folders", s.Folders.size());
    std::printf("  %-25s %s\n", "RemoveProducts", list(s.RemoveProducts).c_str());
    std::printf("  %-25s %s%s\n", "UninstallFolderMask", maskHex, mask.c_str());
    std::printf("  %-25s %s\n", "UninstallFolder", T(s.UninstallFolder).c_str());
    std::printf("  %-25s %s\n", "UninstallIcon", T(s.UninstallIcon).c_str());
    std::printf("  %-25s %s\n", "AfterUninstallProgram", T(s.AfterUninstallProgram).c_str());
    std::printf("  %-25s %s\n", "AfterUninstallParameters", T(s.AfterUninstallParameters).c_str());
    std::printf("  %-25s %s\n", "ComponentNames", list(s.ComponentNames).c_str());
    std::printf("  %-25s %s\n", "ManifestLines", list(s.ManifestLines).c_str());
    if (!s.HasOptionalGroup) {
        std::printf("  (the package ends before the fields below: defaults apply)\n");
    }
    std::printf("  %-25s %s\n", "StampFileTimes", s.StampFileTimes ? "yes" : "no");
    std::printf("  %-25s %s\n", "FileTime", DateText(s.FileTime).c_str());
    std::printf("  %-25s %s\n", "CopySetup", s.CopySetup ? "yes" : "no");
    if (s.CopySetup) {
        std::printf("  %-25s %s\n", "CopySetupPath", T(s.CopySetupPath).c_str());
        std::printf("  %-25s %s\n", "CopySetupRegKey", T(s.CopySetupRegKey).c_str());
    }
    std::printf("  %-25s %s\n", "CheckAccess", s.CheckAccess ? "yes" : "no");
    std::printf("  %-25s %s\n", "AskAllUsers", s.AskAllUsers ? "yes" : "no");
    std::printf("  %-25s %d\n", "RunFolderIndex", s.RunFolderIndex);
    std::printf("  %-25s %s\n", "DeleteAfterRun", s.DeleteAfterRun ? "yes" : "no");
    if (static_cast<std::uint64_t>(pkg.DataBytes()) != pkg.RecordedDataBytes())
        std::printf("\nWarning: the data area is %s bytes but the records account for %s\n",
                    Thousands(static_cast<std::uint64_t>(pkg.DataBytes())).c_str(),
                    Thousands(pkg.RecordedDataBytes()).c_str());
    return exOk;
}

// ---- verify and extract ----

// Returns exOk when no password is needed or the given one is right.
int CheckPasswordArg(const TPackageFile& pkg, const TArgs& a, std::string& password) {
    password = a.Get("--password", "-p");
    bool needs = (pkg.Header().Flags & pfPassword) != 0;
    if (!needs) {
        password.clear();  // files of a package without a password are not encrypted
        return exOk;
    }
    if (!a.HasEither("--password", "-p")) {
        Error("the package has a password; give it with --password");
        return exPassword;
    }
    if (!pkg.CheckPassword(password)) {
        Error("wrong password");
        return exPassword;
    }
    return exOk;
}

// Structural checks of the records that need no decoding.
std::string RecordFault(const TFileInfo& f, bool password) {
    if (password) {
        if (f.StoredSize % 8 != 0) return "stored size is not a whole number of 8-byte blocks";
        if (f.PlainSize > f.StoredSize || f.StoredSize - f.PlainSize >= 8)
            return "plain size does not match the stored size";
    } else {
        if (f.PlainSize != 0) return "plain size is set although the package has no password";
        if (!f.Compressed && f.StoredSize != f.DecodedSize)
            return "stored size differs from the size of an uncompressed file";
    }
    return "";
}

// The recorded package digest and the signature. Returns the signer's
// subject when the setup is signed and its signature holds.
std::string VerifySignature(TPackageFile& pkg, const std::string& ca,
                            const std::function<void(const std::string&)>& fault) {
    if (!pkg.IsSetup()) return "";
    bool packageChanged = false;
    if (!pkg.RecordedDigest().empty() && !SameSha256(pkg.RecordedDigest(), pkg.PackageDigest())) {
        packageChanged = true;
        fault(
            "the package was changed after the setup was built: its SHA-256 differs from the one recorded in the "
            "setup");
    }
    TSignatureCheck sig;
    try {
        sig = CheckSignature(pkg.Path(), ca);
    } catch (const ESigningError& e) {
        fault("cannot check the signature: " + e.Message());
        return "";
    }
    if (!sig.Signed) {
        if (!ca.empty()) fault("the setup is not signed");
        return "";
    }
    const std::string who = sig.Subject.empty() ? std::string("an unnamed signer") : "\"" + sig.Subject + "\"";
    if (!sig.DigestMatches) {
        fault("the signature by " + who + " does not match the file: " +
              (packageChanged ? std::string("the package")
                              : std::string("bytes outside the package (the stub's code or resources)")) +
              " changed after signing");
        return "";
    }
    if (!sig.Trusted) {
        fault("the signature by " + who + " matches the file, but its certificate does not chain to " +
              (ca.empty() ? std::string("a trusted root (give --ca FILE for a private root)") : "the root in " + ca) +
              (sig.Reason.empty() ? std::string() : ": " + sig.Reason));
        return "";
    }
    return who;
}

int Verify(const std::vector<std::string>& args) {
    TArgs a(args, 1, {"--password", "-p", "--ca"}, {"--help", "-h"});
    if (a.HasEither("--help", "-h")) {
        std::fputs(kVerifyHelp, stdout);
        return exOk;
    }
    if (a.Positional().size() != 1) throw TUsageError{"verify needs exactly one setup or package"};
    TPackageFile pkg(a.Positional()[0]);
    std::string password;
    if (int rc = CheckPasswordArg(pkg, a, password)) return rc;
    const TPackageHeader& h = pkg.Header();
    const bool hasPassword = (h.Flags & pfPassword) != 0;
    int faults = 0;
    auto fault = [&](const std::string& what) {
        std::fprintf(stderr, "vqpack: fault: %s\n", Esc(what).c_str());
        ++faults;
    };
    if (static_cast<std::uint64_t>(pkg.DataBytes()) != pkg.RecordedDataBytes())
        fault("the data area is " + Thousands(static_cast<std::uint64_t>(pkg.DataBytes())) +
              " bytes but the records account for " + Thousands(pkg.RecordedDataBytes()));
    TStringList lines;
    lines.SetText(h.Messages);
    if (lines.Count() < kMessageLineCount)
        fault("the package has " + std::to_string(lines.Count()) + " message lines; the stub reads " +
              std::to_string(kMessageLineCount));
    if (hasPassword && h.PasswordBlock.empty()) fault("the password bit is set but the password block is empty");
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < h.Files.size(); ++i) {
        const TFileInfo& f = h.Files[i];
        std::string why = RecordFault(f, hasPassword);
        if (!why.empty()) {
            fault("\"" + f.Name + "\": " + why);
            continue;
        }
        if (f.FolderIndex != 0xFFFFFFFFu && f.FolderIndex >= h.Setup.Folders.size() && !h.Setup.Folders.empty())
            fault("\"" + f.Name + "\": folder " + std::to_string(f.FolderIndex) + " is not in the folder list");
        try {
            TNullStream sink;
            pkg.Decode(static_cast<int>(i), sink, password);
            bytes += static_cast<std::uint64_t>(sink.Written());
        } catch (const std::exception& e) {
            fault("\"" + f.Name + "\": " + e.what());
        }
    }
    if ((h.Flags & pfDialogsLib) && !pkg.Dialogs().Present && pkg.IsSetup())
        fault("the DIALOGS bit is set but the resource is missing");
    if ((h.Flags & pfClientLib) && !pkg.ClientLibrary().Present && pkg.IsSetup())
        fault("the CLIENT_DLL bit is set but the resource is missing");
    for (auto [name, lib] :
         {std::make_pair("DIALOGS", &pkg.Dialogs()), std::make_pair("CLIENT_DLL", &pkg.ClientLibrary()),
          std::make_pair("UNINSTALLER", &pkg.Uninstaller())}) {
        if (!lib->Present) continue;
        try {
            TNullStream sink;
            pkg.DecodeLibrary(*lib, sink);
        } catch (const std::exception& e) {
            fault(std::string(name) + ": " + e.what());
        }
    }
    const std::string signer = VerifySignature(pkg, a.Get("--ca"), fault);
    if (faults) {
        std::fprintf(stderr, "vqpack: %s: %d fault%s\n", Esc(pkg.Path()).c_str(), faults, faults == 1 ? "" : "s");
        return exFailed;
    }
    if (!signer.empty())
        std::printf("%s: signed by %s; the signature matches and the certificate chains to %s\n",
                    Esc(pkg.Path()).c_str(), Esc(signer).c_str(),
                    a.Has("--ca") ? a.Get("--ca").c_str() : "a trusted root");
    else if (pkg.IsSetup()) std::printf("%s: not signed\n", Esc(pkg.Path()).c_str());
    std::printf("%s: sound, %zu files, %s bytes decoded\n", Esc(pkg.Path()).c_str(), h.Files.size(),
                Thousands(bytes).c_str());
    return exOk;
}

int Extract(const std::vector<std::string>& args) {
    TArgs a(args, 1, {"--password", "-p", "-d", "--dir"}, {"--help", "-h", "--by-folder"});
    if (a.HasEither("--help", "-h")) {
        std::fputs(kExtractHelp, stdout);
        return exOk;
    }
    if (a.Positional().size() != 1) throw TUsageError{"extract needs exactly one setup or package"};
    if (!a.HasEither("-d", "--dir")) throw TUsageError{"extract needs -d DIR"};
    const fs::path dir = a.Get("-d", "--dir");
    const bool byFolder = a.Has("--by-folder");
    TPackageFile pkg(a.Positional()[0]);
    std::string password;
    if (int rc = CheckPasswordArg(pkg, a, password)) return rc;
    const TPackageHeader& h = pkg.Header();

    // Every name is checked before anything is written.
    std::vector<std::vector<std::string>> targets;  // parts below DIR
    std::map<std::string, std::string> seen;
    for (const TFileInfo& f : h.Files) {
        std::string why = CheckStoredName(f.Name);
        if (!why.empty()) {
            Error("refusing to extract: the name \"" + f.Name + "\" " + why);
            return exFailed;
        }
        std::vector<std::string> parts;
        if (byFolder) parts.push_back(FolderText(f.FolderIndex));
        fs::path rel = byFolder ? fs::path(parts[0]) : fs::path();
        const std::string& name = f.Name;
        std::size_t start = 0;
        while (start <= name.size()) {
            std::size_t end = name.find_first_of("\\/", start);
            if (end == std::string::npos) end = name.size();
            parts.push_back(name.substr(start, end - start));
            rel /= parts.back();
            start = end + 1;
        }
        std::string key = UpperCase(rel.generic_string());
        if (seen.count(key)) {
            Error("two files would be written to " + rel.generic_string() + "; use --by-folder");
            return exFailed;
        }
        seen[key] = f.Name;
        targets.push_back(std::move(parts));
    }
    std::error_code dirError;
    fs::create_directories(dir, dirError);  // DIR itself is the caller's choice, link or not
    int failed = 0;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < h.Files.size(); ++i) {
        fs::path target = dir;
        for (const std::string& p : targets[i]) target /= p;
        // Written under a new name beside the target and renamed when whole:
        // a file that fails leaves nothing, and an older file of that name
        // stays as it was. The new file and its folders are opened one part
        // at a time below DIR, never through a link that is already there,
        // and a link at the target's own name is refused, not replaced.
        // The new name is random and short (a stored name may have 255
        // characters already) and the file is created exclusively: whatever
        // someone put at that name beforehand, a hard link to a file outside
        // DIR say, is left alone and another name is picked.
        std::vector<std::string> folders(targets[i].begin(), targets[i].end() - 1);
        fs::path part;
        TTempRegistration registration;
        try {
            std::string partPath;
            os::FileHandle handle = CreateTempBeneath(dir.string(), folders, ".vqpack-", ".part", partPath);
            part = partPath;
            registration.Set(partPath);
            {
                TFileStream out(handle, part.string());
                pkg.Decode(static_cast<int>(i), out, password);
            }
            if (os::KindOf(target.string()) == os::PathKind::Link)
                throw EFCreateError(target.string() + " is a link; refusing to write through it");
            fs::rename(part, target);
            part.clear();
            bytes += h.Files[i].DecodedSize;
        } catch (const std::exception& e) {
            std::error_code ec;
            if (!part.empty()) fs::remove(part, ec);
            std::fprintf(stderr, "vqpack: failed: \"%s\": %s\n", Esc(h.Files[i].Name).c_str(), Esc(e.what()).c_str());
            ++failed;
        }
    }
    if (failed) return exFailed;
    std::printf("Extracted %zu files, %s bytes, into %s\n", h.Files.size(), Thousands(bytes).c_str(),
                Esc(dir.string()).c_str());
    return exOk;
}

}  // namespace

std::string FindStub(const std::string& selfPath) {
    if (const char* env = std::getenv("VQPACK_STUB"))
        if (*env) return env;  // used as given: a wrong path is reported when it is opened
    if (!selfPath.empty()) {
        std::string beside = Exists((fs::path(selfPath).parent_path() / "uxSetupStub.exe").string());
        if (!beside.empty()) return beside;
    }
#ifdef VQPACK_SOURCE_DIR
    std::string tree = Exists((fs::path(VQPACK_SOURCE_DIR) / "build" / "windows" / "src" / "uxSetupStub.exe").string());
    if (!tree.empty()) return tree;
#endif
    return "";
}

std::string FindUninstaller(const std::string& stubPath, const std::string& selfPath) {
    if (const char* env = std::getenv("VQPACK_UNINSTALLER"))
        if (*env) return env;  // used as given: a wrong path is reported when it is opened
    // The stub and the uninstaller are built together: the one beside the
    // stub in use belongs to it.
    for (const std::string& near : {stubPath, selfPath}) {
        if (near.empty()) continue;
        std::string beside = Exists((fs::path(near).parent_path() / "uxUninst.exe").string());
        if (!beside.empty()) return beside;
    }
#ifdef VQPACK_SOURCE_DIR
    std::string tree = Exists((fs::path(VQPACK_SOURCE_DIR) / "build" / "windows" / "src" / "uxUninst.exe").string());
    if (!tree.empty()) return tree;
#endif
    return "";
}

int RunVqpack(const std::vector<std::string>& args, const std::string& selfPath) {
    if (args.empty()) {
        std::fputs(kMainHelp, stderr);
        return exUsage;
    }
    const std::string& cmd = args[0];
    try {
        if (cmd == "--help" || cmd == "-h" || cmd == "help") {
            if (args.size() > 1) return RunVqpack({args[1], "--help"}, selfPath);
            std::fputs(kMainHelp, stdout);
            return exOk;
        }
        if (cmd == "--version") {
            std::puts("vqpack 1.0.0");
            return exOk;
        }
        if (cmd == "build") return Build(args, selfPath);
        if (cmd == "list") return List(args);
        if (cmd == "extract") return Extract(args);
        if (cmd == "verify") return Verify(args);
#ifdef VQ_HAVE_STG
        if (cmd == "stg") return RunStgCommand(std::vector<std::string>(args.begin() + 1, args.end()));
#endif
        throw TUsageError{"unknown command \"" + cmd + "\""};
    } catch (const TUsageError& e) {
        Error(e.What + " (vqpack --help)");
        return exUsage;
    } catch (const std::exception& e) {
        Error(e.what());
        return exFailed;
    }
}

}  // namespace ux::vqpack
