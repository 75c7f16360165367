/*
 * Prints a readable listing of a setup executable or a bare package stream. RunListCommand opens
 * it as a TPackageFile and prints, in order, the option bits, the carried libraries (setups only),
 * folders, files with their coding and ratio, file flags, languages, message lines and setup
 * fields. It then warns when the data area and the records disagree in size. Every text taken from
 * the package goes through pkg.Utf8 and Esc. Only carried programs are decoded, to read their
 * versions, so no password is asked for.
 */
#include "ListCommand.h"

#include <cmath>
#include <cstdio>

#include "CodePage.h"
#include "CommandLine.h"
#include "Commands.h"
#include "MessageLines.h"
#include "PackageReader.h"
#include "PeResources.h"
#include "TempFiles.h"
#include "VersionBlock.h"
#include "base/StringList.h"
#include "storage/LzmaBlock.h"
#include "storage/PackageTexts.h"

namespace ux::vqpack {

namespace {

const char* const kListHelp =
    "Usage: vqpack list SETUP\n"
    "\n"
    "Shows the option bits, carried libraries (and the uninstaller with its\n"
    "version), folders, files (sizes, stored sizes,\n"
    "ratio, coding), message lines and setup fields of a setup executable or a bare\n"
    "package stream. Needs no password.\n"
    "Exit codes: 0 listed, 1 not a package or damaged, 2 bad command line.\n";

// Always four hex digits after "0x": 5 prints as "0x0005"; the buffer fits those six characters
// and the terminator.
std::string Hex16(std::uint16_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%04X", v);
    return b;
}

// Takes a single bit; any bit without a case, or a value with several bits set, reads as not used.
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
        case pfAdditions: return "written with the additions (without it, only the classic format is read)";
        default: return "not used by the stub";
    }
}

// The file version of a carried program, read from its version resource
// ("none" without one, "unreadable" when it is no sound image).
std::string CarriedVersion(TPackageFile& pkg, const TCarriedLibrary& lib) {
    // The library is decoded to a temporary file and read back as a PE image; the first version
    // resource that ReadFileVersionOf accepts gives the four parts joined by dots, e.g. 1.2.0.7.
    // Any exception along the way turns the answer into "unreadable".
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
    // Deleted here on success and failure alike; the check skips deletion when no temporary name
    // was ever set.
    if (!temp.empty()) os::DeleteFileAt(temp);
    return text;
}

// `block` numbers the LZMA blocks from 1 (0 for a record in none).
std::string CodingText(const TFileInfo& f, bool password, int block) {
    // An LZMA record shows its block; otherwise a nonzero Compressed means zlib. A password adds
    // "+blowfish", giving e.g. "zlib+blowfish".
    std::string s = IsLzmaRecord(f) ? "lzma block " + std::to_string(block) : f.Compressed ? "zlib" : "stored";
    if (password) s += "+blowfish";
    return s;
}

std::string DateText(double days) {
    // Zero stands for no time and prints "none".
    if (days == 0.0) return "none";
    // Floor rather than truncation keeps the day's fraction between 0 and 1 for negative values
    // too.
    double whole = std::floor(days);
    std::int64_t z = static_cast<std::int64_t>(whole) - 25569 + 719468;  // days since 0000-03-01
    // For a negative z the era is rounded downward, so doe stays within its era's range.
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // The year is counted from March, so January and February belong to the next calendar year.
    if (m <= 2) ++y;
    // The fraction becomes whole seconds: 1.5 gives 43200 seconds, printed as 12:00:00 after the
    // date, with the raw value in parentheses.
    long secs = std::lround((days - whole) * 86400.0);
    char b[160];
    std::snprintf(b, sizeof b, "%04lld-%02lld-%02lld %02ld:%02ld:%02ld (%.6f)", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), secs / 3600, secs / 60 % 60, secs % 60, days);
    return b;
}

}  // namespace

int RunListCommand(const std::vector<std::string>& args) {
    // list takes no option except help, so any other option is a usage error.
    TArgs a(args, 0, {}, {"--help", "-h"});
    if (a.HasEither("--help", "-h")) {
        std::fputs(kListHelp, stdout);
        return exOk;
    }
    if (a.Positional().size() != 1) throw TUsageError{"list needs exactly one setup or package"};
    TPackageFile pkg(a.Positional()[0]);
    const TPackageHeader& h = pkg.Header();
    // The texts as the stub shows them: UTF-8 in a package of ours, else
    // in the code page the package was written for (packages that do not
    // say were written for 1252).
    TStringList lines;
    // The message lines are split from h.Messages once here and printed near the end.
    lines.SetText(h.Messages);
    const int codePage = pkg.TextCodePage();
    // Without the additions, only the classic option bits and the first kMessageLineCount message
    // lines are read by the stub, and the listing marks the rest.
    const bool additions = HasAdditions(h.Flags);
    // Turns a package text into UTF-8 through pkg.Utf8 and escapes it for the terminal.
    auto T = [&pkg](const std::string& text) { return Esc(pkg.Utf8(text)); };
    const bool password = (h.Flags & pfPassword) != 0;
    std::printf("%s: %s, package of %s bytes\n", Esc(pkg.Path()).c_str(),
                pkg.IsSetup() ? "setup executable" : "package stream",
                Thousands(static_cast<std::uint64_t>(pkg.PackageSize())).c_str());
    std::printf("\nOptions: %s\n", Hex16(h.Flags).c_str());
    // Each of the 16 bits is tested alone: flags 0x0005 print two lines, for 0x0001 and 0x0004.
    for (int b = 0; b < 16; ++b) {
        std::uint16_t bit = static_cast<std::uint16_t>(1u << b);
        // Without the additions, a bit outside kClassicFlags shows as not read instead of its
        // meaning.
        if (h.Flags & bit)
            std::printf("  %s  %s\n", Hex16(bit).c_str(),
                        additions || (bit & kClassicFlags) ? FlagText(bit) : "not read: the package lacks 0x4000");
    }
    if (pkg.IsSetup()) {
        std::printf("\nLibraries:\n");
        // Prints a library's size and coding, or none when the setup does not carry it.
        auto lib = [](const char* name, const TCarriedLibrary& l) {
            if (l.Present) std::printf("  %-11s %s bytes (%s)\n", name, Thousands(l.Size).c_str(), l.Coding);
            else std::printf("  %-11s none\n", name);
        };
        lib("DIALOGS", pkg.Dialogs());
        lib("CLIENT_DLL", pkg.ClientLibrary());
        // A packed setup's uninstaller is its loader around its engine,
        // carried without the engine.
        const char* joined = ", this setup's loader and engine";
        // CarriedVersion decodes the uninstaller to a temporary file, so each listing of a setup
        // writes and deletes one per carried uninstaller.
        if (pkg.Uninstaller().Present)
            std::printf("  %-11s %s bytes (%s), version %s%s\n", "UNINSTALLER", Thousands(pkg.Uninstaller().Size).c_str(),
                        pkg.Uninstaller().Coding, CarriedVersion(pkg, pkg.Uninstaller()).c_str(),
                        pkg.Uninstaller().JoinsEngine ? joined : "");
        else std::printf("  %-11s none\n", "UNINSTALLER");
        // Only a setup that may install for the current user carries it.
        if (pkg.UserUninstaller().Present)
            std::printf("  %-11s %s bytes (%s), version %s (per-user, asInvoker%s)\n", "UNINSTALLER_USER",
                        Thousands(pkg.UserUninstaller().Size).c_str(), pkg.UserUninstaller().Coding,
                        CarriedVersion(pkg, pkg.UserUninstaller()).c_str(),
                        pkg.UserUninstaller().JoinsEngine ? joined : "");
    }
    std::printf("\nFolders: %zu\n", h.Setup.Folders.size());
    for (std::size_t i = 0; i < h.Setup.Folders.size(); ++i)
        std::printf("  %3zu  %s\n", i, T(h.Setup.Folders[i]).c_str());
    // Totals over all files; Percent shows 100.0% when nothing is decoded.
    std::uint64_t in = 0, stored = 0;
    for (const TFileInfo& f : h.Files) {
        in += f.DecodedSize;
        stored += f.StoredSize;
    }
    std::printf("\nFiles: %zu, %s bytes, stored %s bytes (%s)\n", h.Files.size(), Thousands(in).c_str(),
                Thousands(stored).c_str(), Percent(stored, in).c_str());
    // The files of an LZMA block share its stored bytes: the block's first
    // file shows them and the ratio of the whole block, the others none.
    std::printf("  %-6s %14s %14s %7s  %-22s %s\n", "Folder", "Size", "Stored", "Ratio", "Coding", "Name");
    // Counts the first records of LZMA blocks seen so far, so blocks are numbered from 1 and each
    // following record keeps its block's number.
    int block = 0;
    for (std::size_t i = 0; i < h.Files.size(); ++i) {
        const TFileInfo& f = h.Files[i];
        std::uint64_t decoded = f.DecodedSize;
        // A block's first record sums its own size and those of the following next-records: sizes
        // 100, 50 and 50 with 80 stored bytes give 80 of 200, or 40.0%.
        if (f.Compressed == kCodingLzmaFirst) {
            ++block;
            for (std::size_t k = i + 1; k < h.Files.size() && h.Files[k].Compressed == kCodingLzmaNext; ++k)
                decoded += h.Files[k].DecodedSize;
        }
        // A following record has no stored bytes of its own, so its stored size and ratio print
        // "-".
        const bool shares = f.Compressed == kCodingLzmaNext;
        // A decoded total of 0 also prints "-" as the ratio rather than a percent of nothing.
        std::printf("  %-6s %14s %14s %7s  %-22s %s\n", FolderText(f.FolderIndex).c_str(),
                    Thousands(f.DecodedSize).c_str(), shares ? "-" : Thousands(f.StoredSize).c_str(),
                    shares || decoded == 0 ? "-" : Percent(f.StoredSize, decoded).c_str(),
                    CodingText(f, password, block).c_str(), T(f.Name).c_str());
    }
    const std::vector<TFileFlags> flags = pkg.FileFlags();
    bool flagsHeading = false;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (!flags[i].Flags) continue;
        // The heading is printed once, and only when some file carries flags.
        if (!flagsHeading) std::printf("\nFile flags:\n");
        flagsHeading = true;
        std::printf("  %-24s %s%s\n", FileFlagWords(flags[i].Flags).c_str(), T(h.Files[i].Name).c_str(),
                    FileFlagDetails(flags[i]).c_str());
    }
    // The languages: the first in the message lines below, the others in
    // VQ_TEXTS, each with the size of its table.
    const std::string languageError = pkg.LanguageError();
    // A damaged language table is reported in place of the list; with no error and no codes, the
    // section is left out.
    if (!languageError.empty()) {
        std::printf("\nLanguages: damaged (%s); the stub refuses this setup\n", Esc(languageError).c_str());
    } else if (const std::vector<std::string> codes = pkg.Languages(); !codes.empty()) {
        std::printf("\nLanguages: %zu\n", codes.size());
        std::printf("  %-8s %s bytes, the message lines below\n", Esc(codes[0]).c_str(),
                    Thousands(h.Messages.size()).c_str());
        // The first language's table is h.Messages, so LanguageTables holds the others from index
        // 0, and language i reads entry i - 1.
        for (std::size_t i = 1; i < codes.size(); ++i)
            std::printf("  %-8s %s bytes, in VQ_TEXTS\n", Esc(codes[i]).c_str(),
                        Thousands(pkg.LanguageTables()[i - 1].Messages.size()).c_str());
    }
    std::printf("\nMessages: %d lines, code page %d%s\n", lines.Count(), codePage,
                codePage == kUtf8CodePage ? " (UTF-8)" : "");
    // Lines past kMessageLineCount in a package without the additions are labelled as the
    // writer's.
    for (int i = 0; i < lines.Count(); ++i)
        std::printf("  %2d  %-23s %s\n", i,
                    additions || i < kMessageLineCount ? MessageLineName(i).c_str() : "(the writer's, not read)",
                    T(lines[i]).c_str());
    const TSetupFields& s = h.Setup;
    // Names the file an index points at; a negative or too large index, -1 say, adds nothing.
    auto fileName = [&](int idx) {
        return idx >= 0 && static_cast<std::size_t>(idx) < h.Files.size()
                   ? " (" + T(h.Files[static_cast<std::size_t>(idx)].Name) + ")"
                   : std::string();
    };
    // A count, then each entry on its own indented line.
    auto list = [&T](const std::vector<std::string>& v) {
        std::string r = std::to_string(v.size());
        for (const std::string& x : v) r += "\n      " + T(x);
        return r;
    };
    std::string mask;
    // Each set bit of the mask is named: 0x00000005 reads "(folders 0, 2 mod 32)".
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
    // The fields below are printed either way; only this note tells that the group was absent.
    if (!s.HasOptionalGroup) {
        std::printf("  (the package ends before the fields below: defaults apply)\n");
    }
    std::printf("  %-25s %s\n", "StampFileTimes", s.StampFileTimes ? "yes" : "no");
    std::printf("  %-25s %s\n", "FileTime", DateText(s.FileTime).c_str());
    std::printf("  %-25s %s\n", "CopySetup", s.CopySetup ? "yes" : "no");
    // The copy's path and registry key are shown only when CopySetup is on.
    if (s.CopySetup) {
        std::printf("  %-25s %s\n", "CopySetupPath", T(s.CopySetupPath).c_str());
        std::printf("  %-25s %s\n", "CopySetupRegKey", T(s.CopySetupRegKey).c_str());
    }
    std::printf("  %-25s %s\n", "CheckAccess", s.CheckAccess ? "yes" : "no");
    std::printf("  %-25s %s\n", "AskAllUsers", s.AskAllUsers ? "yes" : "no");
    std::printf("  %-25s %d\n", "RunFolderIndex", s.RunFolderIndex);
    std::printf("  %-25s %s\n", "DeleteAfterRun", s.DeleteAfterRun ? "yes" : "no");
    // A mismatch only warns: the listing still ends with exOk.
    if (static_cast<std::uint64_t>(pkg.DataBytes()) != pkg.RecordedDataBytes())
        std::printf("\nWarning: the data area is %s bytes but the records account for %s\n",
                    Thousands(static_cast<std::uint64_t>(pkg.DataBytes())).c_str(),
                    Thousands(pkg.RecordedDataBytes()).c_str());
    return exOk;
}

}  // namespace ux::vqpack
