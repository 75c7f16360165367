#pragma once
// The package project file: an INI text that names the package's options,
// message lines, folders and files. Loading it resolves every path against
// the project's folder, expands folder trees and wildcards, and checks
// everything a build needs, so that a build fails before writing anything.
// The loader hands each section to the reader of what it holds
// (ProjectOptions, ProjectTexts, ProjectFolders, ProjectSources,
// ProjectComponents, ProjectUninstall, ProjectExecutable; ProjectSections
// has the INI syntax they share); the helpers below are defined there.
#include <cstdint>
#include <string>
#include <vector>

#include "AppManifest.h"
#include "CodeSigning.h"
#include "UninstallEntry.h"
#include "VersionBlock.h"
#include "base/Exceptions.h"
#include "base/FileNames.h"
#include "storage/PackageHeader.h"
#include "storage/PackageLanguages.h"
#include "storage/PackageTexts.h"

namespace ux::vqpack {

// A project error: where (file and line, 0 when no line applies) and what.
class EProjectError : public Exception {
public:
    EProjectError(const std::string& file, int line, const std::string& what);
    const std::string& File() const { return file_; }
    int Line() const { return line_; }
    const std::string& What() const { return what_; }

private:
    std::string file_;
    int line_;
    std::string what_;
};

// How a file's content is stored.
enum class TCoding { Stored, Zlib, Lzma };

struct TProjectFile {
    std::string Name;     // stored name, parts joined with backslashes
    std::string Source;   // path of the file on this system
    std::int32_t Folder;  // folder number; -1 = the target folder
    bool Compress;        // Coding != Stored
    int Line;             // where the project declared it
    // A file vqpack made or changed (the setup INF file with the lines of
    // the uninstall entry): these bytes are stored instead of Source's.
    bool HasContent = false;
    std::string Content;
    TCoding Coding = TCoding::Zlib;
    // ffOnlyIfNew, ffKeep, ffIfNewer (storage/FileFlags.h) from the line's
    // trailing words.
    std::uint8_t FileFlags = 0;
};

enum class TStubLayout { Default, Packed, Plain };

struct TPackageProject {
    std::string ProjectPath;
    std::string BaseDir;  // folder of the project file
    std::string Output;   // resolved output path (Output= or <project>.exe)
    std::string Password;
    // [Package] Compression=, Solid=, Dictionary=: files without a coding
    // of their own get Coding; LZMA files that follow each other form one
    // block when Solid, a block each otherwise.
    TCoding Coding = TCoding::Lzma;
    bool CodingGiven = false;  // the project named it (else the builder notes the default)
    bool Solid = true;
    std::uint32_t DictionaryMB = 64;
    std::uint16_t Flags = 0;
    TSetupFields Setup;
    // At least kMessageLineCount lines, placeholders resolved, in the
    // package's code page; the added lines after them only up to the last
    // one given.
    std::vector<std::string> Messages;
    // The code page of every text the package holds: 65001 (UTF-8) unless
    // [Package] CodePage= names a classic one.
    int CodePage = kUtf8CodePage;
    // The tables of the languages after the first (Language=), for the
    // setup's VQ_TEXTS resource; empty for a setup in one language.
    std::vector<TLanguageTable> LanguageTables;
    std::vector<TProjectFile> Files;
    std::string DialogsLibrary;  // paths, empty when not given
    std::string ClientLibrary;
    std::string Icon;
    bool HasVersion = false;
    TVersionInfo Version;
    TElevation Elevation = TElevation::Admin;
    // [Package] Scope=: for whom the setup installs. Machine is the
    // classic behaviour; User and Ask carry the per-user uninstaller.
    TScope Scope = TScope::Machine;
    bool DpiAware = true;
    // [Package] Stub=packed: the setup is the small loader carrying the
    // engine LZMA-coded (docs/stub.md); plain: the stub, one program. Not
    // given: packed when the stubs' folder holds the loader and an engine,
    // and plain for a stub named by file (--stub PROGRAM, VQPACK_STUB).
    TStubLayout StubLayout = TStubLayout::Default;
    TSigningOptions Signing;  // [Signing]: paths resolved; empty when not signed
    // Values of the product's entry in the list of installed programs
    // ([Uninstall]), carried as registry lines of the setup INF file.
    std::vector<TEntryValue> UninstallEntry;
    // Every file the project reads (itself, sources, libraries, icon,
    // licence, manifest): the build must not write over any of them.
    std::vector<std::string> Inputs;
    // Things that build but are probably not what the author meant, each
    // as "file:line: text" (or "file: text").
    std::vector<std::string> Warnings;
};

// Loads and checks a project file. Raises EProjectError.
TPackageProject LoadProject(const std::string& path);
// The same from text; `path` names it in errors and gives the base folder.
TPackageProject ParseProject(const std::string& text, const std::string& path);

// Stored file names follow the one rule the stub applies too.
using ux::CheckStoredName;

// "2024-05-01", "2024-05-01 13:30" or "2024-05-01 13:30:15" as days since
// 30 December 1899 (the form the header stores); false if not a date.
bool ParseFileTime(const std::string& text, double& days);

// Stored name of the INF file vqpack adds for the uninstall entry when the
// package has none (it goes to the temporary folder and is deleted there).
inline constexpr const char* kEntryInfName = "uxUninstEntry.inf";

// Joins the message lines into the header's message text.
std::string JoinMessages(const std::vector<std::string>& lines);

// Where a folder of the project would lie that no product should own: the
// temporary folder, the Windows folder, a drive root, a shared folder
// itself ("" when none of these).
std::string RiskyFolder(const std::string& folder);

}  // namespace ux::vqpack
