#include "ExtractCommand.h"

#include <cstdio>
#include <filesystem>
#include <map>

#include "CodePage.h"
#include "CommandLine.h"
#include "Commands.h"
#include "PackageNames.h"
#include "PackageReader.h"
#include "Paths.h"
#include "ProjectFile.h"
#include "TempFiles.h"

namespace ux::vqpack {

namespace fs = std::filesystem;

namespace {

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

}  // namespace

int RunExtractCommand(const std::vector<std::string>& args) {
    TArgs a(args, 0, {"--password", "-p", "-d", "--dir"}, {"--help", "-h", "--by-folder"});
    if (a.HasEither("--help", "-h")) {
        std::fputs(kExtractHelp, stdout);
        return exOk;
    }
    if (a.Positional().size() != 1) throw TUsageError{"extract needs exactly one setup or package"};
    if (!a.HasEither("-d", "--dir")) throw TUsageError{"extract needs -d DIR"};
    const fs::path dir = FsPath(a.Get("-d", "--dir"));
    const bool byFolder = a.Has("--by-folder");
    TPackageFile pkg(a.Positional()[0]);
    std::string password;
    if (int rc = CheckPasswordArg(pkg, a, password)) return rc;
    const TPackageHeader& h = pkg.Header();
    // A damaged table of file flags is refused before anything is written.
    const std::vector<TFileFlags> flags = pkg.FileFlags();

    // Every name is checked before anything is written, in UTF-8 as the
    // stub reads it (a classic package's in its code page: a double-byte
    // code page's trail byte 0x5C is no separator), and written in UTF-8.
    const int codePage = pkg.TextCodePage();
    std::vector<std::vector<std::string>> targets;  // parts below DIR
    std::vector<std::string> names;                 // UTF-8
    std::map<std::string, std::string> seen;
    for (const TFileInfo& f : h.Files) {
        std::string name;
        if (!CodePageToUtf8(f.Name, codePage, name)) {
            if (codePage == kUtf8CodePage) {
                Error("refusing to extract: the name \"" + f.Name + "\" is not UTF-8");
                return exFailed;
            }
            name = pkg.Utf8(f.Name);
        }
        std::string why = CheckStoredName(name);
        if (!why.empty()) {
            Error("refusing to extract: the name \"" + name + "\" " + why);
            return exFailed;
        }
        std::vector<std::string> parts;
        if (byFolder) parts.push_back(FolderText(f.FolderIndex));
        fs::path rel = byFolder ? FsPath(parts[0]) : fs::path();
        std::size_t start = 0;
        while (start <= name.size()) {
            std::size_t end = name.find_first_of("\\/", start);
            if (end == std::string::npos) end = name.size();
            parts.push_back(name.substr(start, end - start));
            rel /= FsPath(parts.back());
            start = end + 1;
        }
        // Names that differ only by letter case are one file where the
        // folder does not tell case apart (and on Windows, where it went).
        const std::string relText = GenericPathText(rel);
        std::string key = FoldCase(relText);
        if (seen.count(key)) {
            Error("two files would be written to " + relText + "; use --by-folder");
            return exFailed;
        }
        seen[key] = name;
        names.push_back(name);
        targets.push_back(std::move(parts));
    }
    std::error_code dirError;
    fs::create_directories(dir, dirError);  // DIR itself is the caller's choice, link or not
    int failed = 0;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < h.Files.size(); ++i) {
        fs::path target = dir;
        for (const std::string& p : targets[i]) target /= FsPath(p);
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
            os::FileHandle handle = CreateTempBeneath(PathText(dir), folders, ".vqpack-", ".part", partPath);
            part = FsPath(partPath);
            registration.Set(partPath);
            {
                TFileStream out(handle, partPath);
                pkg.Decode(static_cast<int>(i), out, password);
            }
            if (os::KindOf(PathText(target)) == os::PathKind::Link)
                throw EFCreateError(PathText(target) + " is a link; refusing to write through it");
            fs::rename(part, target);
            part.clear();
            bytes += h.Files[i].DecodedSize;
        } catch (const std::exception& e) {
            std::error_code ec;
            if (!part.empty()) fs::remove(part, ec);
            std::fprintf(stderr, "vqpack: failed: \"%s\": %s\n", Esc(names[i]).c_str(), Esc(e.what()).c_str());
            ++failed;
        }
    }
    if (failed) return exFailed;
    std::printf("Extracted %zu files, %s bytes, into %s\n", h.Files.size(), Thousands(bytes).c_str(),
                Esc(PathText(dir)).c_str());
    // What the setup would do differently with a file than write it.
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i].Flags)
            std::printf("  %s: %s%s\n", Esc(names[i]).c_str(), FileFlagWords(flags[i].Flags).c_str(),
                        FileFlagDetails(flags[i]).c_str());
    return exOk;
}

}  // namespace ux::vqpack
