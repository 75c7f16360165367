#pragma once
// Shared components of a package: the component manifest (an INI text with
// one section per component), the version rules that decide whether a
// component is missing or out of date, and the installation of a component
// from its storage file followed by its INF file and command.
//
// The manifest grammar and the version rules are plain portable functions;
// reading file versions, extracting and running programs are Windows only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/StringList.h"

namespace ux {

#ifdef _WIN32
class TSetupInfFile;
#endif

// ---- versions ----
// Four unsigned 16-bit parts: major.minor.release.build.
struct TFileVersion {
    std::uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
};
inline bool operator==(const TFileVersion& a, const TFileVersion& b) {
    return a.Major == b.Major && a.Minor == b.Minor && a.Release == b.Release && a.Build == b.Build;
}

// A malformed version in the manifest.
class EVersionError : public Exception { using Exception::Exception; };

// A required version as the manifest writes it. Fewer than three dots give
// 0.0.0.0; otherwise each of the four parts must be a decimal number from 0
// to 65535 (blanks around it allowed), else EVersionError names the part
// and the whole text.
TFileVersion ParseRequiredVersion(const std::string& text);
// A file without version information reads as 0.0.0.0 and is always
// enough; otherwise the installed version must not be older than the
// required one.
bool InstalledVersionIsEnough(const TFileVersion& installed, const TFileVersion& required);

// ---- manifest values ----
// Decimal, or hexadecimal after "0x" or "$"; anything else is the default.
std::int32_t ManifestInt(const std::string& text, std::int32_t defaultValue);
// "path,version": split at the first comma; the version (trimmed, at most
// 4096 characters) is empty without a comma.
void SplitFileValue(const std::string& value, std::string& path, std::string& version);
// More File<n> entries than this in one section is refused.
inline constexpr std::int32_t kMaxManifestFiles = 4096;
// Longest value the profile reader hands back.
inline constexpr std::size_t kMaxManifestValue = 2047;

// Where the manifest's keys come from.
class TCompManifest {
public:
    virtual ~TCompManifest() = default;
    // Section and key without regard to case; the default when missing.
    virtual std::string ReadString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const = 0;
};

// A manifest held as INI text, read the way the profile functions read a
// file: "[section]" headers, "key=value" lines (blanks around names and
// values dropped, one pair of enclosing quotes removed), the first section
// and the first key of a name win, lines that are neither are ignored,
// values are cut to 2047 characters.
class TManifestText : public TCompManifest {
public:
    explicit TManifestText(const std::string& text);
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const override;
    std::vector<std::string> SectionNames() const;

private:
    struct Section {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Keys;
    };
    std::vector<Section> sections_;
};

#ifdef _WIN32
// A manifest file read through the system's profile functions.
class TManifestIniFile : public TCompManifest {
public:
    explicit TManifestIniFile(std::string path) : path_(std::move(path)) {}
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const override;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
#endif

// How the up-to-date test looks at the machine (the system by default;
// unit tests of the rules hand in their own).
struct TInstalledFileProbe {
    std::function<bool(const std::string&)> Exists;
    std::function<TFileVersion(const std::string&)> Version;
};

// ---- components ----
class TCompSetupFile : public TObject {
public:
    bool Checked = false;   // UpToDate has been computed
    bool UpToDate = false;  // cached answer
    std::string Path;       // target path, folder macros expanded
    std::string Version;    // required version, may be empty

    // "0.0.0.0": never (always written); an ".inf" file: always; otherwise
    // when the file exists and, with a version given, its installed version
    // is enough. Computed once. A malformed version raises EVersionError.
    bool IsUpToDate(const TInstalledFileProbe& probe);
#ifdef _WIN32
    bool IsUpToDate();
#endif
    bool IsInfFile() const;
};

// Expands the folder macros of a path the manifest writes.
using TMacroExpander = std::function<std::string(const std::string&)>;

class TCompSetupComponent : public TObject {
public:
    // Reads the section's keys; paths go through `expand`. A section that
    // is missing gives a component without files.
    TCompSetupComponent(const TCompManifest& manifest, const std::string& section, const TMacroExpander& expand);
#ifdef _WIN32
    // The same with the system's folder macros.
    TCompSetupComponent(const TCompManifest& manifest, const std::string& section);
#endif
    ~TCompSetupComponent() override;
    TCompSetupComponent(const TCompSetupComponent&) = delete;
    TCompSetupComponent& operator=(const TCompSetupComponent&) = delete;

#ifdef _WIN32
    // Runs OnDoneInfFile; its own INF processor, kept for the component.
    std::unique_ptr<TSetupInfFile> InfRunner;
#endif
    bool Checked = false;  // the need has been computed
    bool Needs = false;    // cached: some file is not up to date
    std::string Name;
    std::string Description;
    std::string WebAddress;
    std::string LocalAddress;
    std::int32_t WebSize = 0;
    std::string OnDoneInfFile;
    std::string OnDoneParam;
    std::string OnDoneCommand;
    std::vector<std::unique_ptr<TCompSetupFile>> Files;

    // True when some file is not up to date (the first one found stops the
    // scan). Cached once computed; a component without files answers false
    // and is asked again every time.
    bool NeedsDownload(const TInstalledFileProbe& probe);
    // Set from outside after a download or a local installation.
    void SetNeedsDownload(bool value) {
        Checked = true;
        Needs = value;
    }
#ifdef _WIN32
    bool NeedsDownload();

    // Installs the files that are not up to date (and every INF file) from
    // the storage file at storagePath, opened with an empty password. Files
    // in use are written under a temporary name recorded in sources and
    // targets (either may be null). A storage that cannot be opened gives
    // false without a message; a file that cannot be written is reported
    // (Abort, Retry, Ignore; an event-log entry that ends a silent run).
    bool InstallFromFile(const std::string& storagePath, TStringList* sources, TStringList* targets);
    // True when there is no OnDone INF file, else the INF file's result.
    bool RunOnDoneInf();
    // True when there is no OnDone command, else when it exits with 0.
    bool RunOnDoneCommand();
#endif
};

// The setup's list of installed files; component files installed from a
// storage are appended to it when it is set. Not owned.
extern TStringList* CompInstalledFiles;

// Text of the report of a component file that could not be written (line
// breaks already converted).
std::string CannotWriteFileMessage(const std::string& path);

#ifdef _WIN32
// The machine's files and version resources.
const TInstalledFileProbe& SystemFileProbe();
// The version resource of a file; 0.0.0.0 when it has none.
TFileVersion ReadFileVersion(const std::string& path);
#endif

}  // namespace ux
