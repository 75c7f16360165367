#pragma once
// Shared components of a package: the component manifest (an INI text with
// one section per component), the version rules that decide whether a
// component is missing or out of date, and the installation of a component
// from its storage file followed by its INF file and command.
//
// The manifest grammar and the version rules are plain portable functions;
// reading file versions, extracting and running programs are Windows only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/Lock.h"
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

#ifdef _WIN32
// ---- the component download manager ----
class TCompSetupManager;
class TLVDialogInfoTS;

// The download worker: runs the manager's download pass below normal
// priority. Stops cooperatively: Terminate asks, the worker notices at its
// next check; Pause holds it at its next check until Resume.
class TDownloadThread {
public:
    explicit TDownloadThread(TCompSetupManager& manager);  // held until Start
    ~TDownloadThread();                                    // waits for the end
    void Start();
    TDownloadThread(const TDownloadThread&) = delete;
    TDownloadThread& operator=(const TDownloadThread&) = delete;

    void Terminate();
    bool Terminated() const { return terminated_; }
    void Pause();
    void Resume();
    // True when the thread ended within `ms` milliseconds; sent messages of
    // the calling thread are handled meanwhile (the worker may be waiting
    // for one).
    bool WaitFor(std::uint32_t ms);
    bool IsCurrent() const;
    void* Handle() const { return handle_; }
    // Waits while paused; raises ETerminated when asked to terminate.
    void CheckTerminated();

    TCompSetupManager& Manager;

private:
    static unsigned long __stdcall Run(void* self);
    void* handle_ = nullptr;
    void* running_ = nullptr;  // event, set while the worker may go on
    unsigned long id_ = 0;
    std::atomic<bool> terminated_{false};
};

// Raised in the worker at a check after Terminate.
class ETerminated : public Exception {
public:
    ETerminated() : Exception("") {}
};

// Status of the component setup.
enum : std::uint8_t {
    csOk = 0,
    csCancelled = 1,
    csWriteError = 2,
    csCorruptedLocal = 3,
    csCommandFailed = 4,
    csDownloadFailed = 5
};

// Brings the package's shared components onto the machine: the copies
// already on disk first, then, for what is still missing, the user's
// choice: download on a worker thread, a page of download instructions on
// the desktop, or a folder of files fetched earlier.
class TCompSetupManager {
public:
    TCompSetupManager();
    ~TCompSetupManager();
    TCompSetupManager(const TCompSetupManager&) = delete;
    TCompSetupManager& operator=(const TCompSetupManager&) = delete;

    // One component per name, read from the manifest file. Always true.
    bool LoadComponents(const std::string& manifestPath, const std::vector<std::string>& names);
    // Local copies, then the questions until every component is present or
    // the user gives up; then every component's OnDone command. Status
    // tells the outcome.
    void Execute();

    std::unique_ptr<TDownloadThread> Thread;
    std::unique_ptr<TLVDialogInfoTS> DialogInfo;
    void* Session = nullptr;
    std::string TempFolder;
    bool NeedsChecked = false;
    std::atomic<bool> AnyNeeds{false};
    std::atomic<bool> UserAborted{false};
    bool SkipLocalCheck = false;
    std::function<void(const std::string&)> OnFileCreated;
    std::atomic<std::uint8_t> Status{csOk};
    std::string ProductName;
    std::vector<std::unique_ptr<TCompSetupComponent>> Components;
    bool CommandFailureIsFatal = false;
    TStringList* Sources = nullptr;  // not owned
    TStringList* Targets = nullptr;  // not owned

    // ---- the steps (public for tests) ----
    bool AnyNeedsDownload();
    // Installs the components that need it from the copies at their
    // LocalAddress, or, with a folder, from the files of that name in it.
    void ResolveLocalSetup(const std::string& folder, bool hasFolder);
    void PromptForDownload();
    void InitializeDialogInfo();
    void RefreshItems();
    void CreateInstructionsPage();
    void BrowseLocalFiles();
    bool DownloadAll();
    // Bytes written to localPath (0: nothing fetched).
    std::int32_t DownloadFile(const std::string& url, const std::string& localPath, std::int32_t size,
                              const std::string& caption);
    void StartDownload();
    void ConfirmAbort();
    void DownloadFinished();
    void SwitchToProgress();
    // The worker's body.
    void RunWorker();
    // The setup that handed its lists and callback is going away: a worker
    // that still runs after an abort must not touch them, and deletes its
    // download itself.
    void Detach();

private:
    void CheckTerminated();
    void DialogProgress(const std::string& line1, const std::string& line2, int position);
    TLVDialogInfoTS* Info() const;
    TLVDialogInfoTS* workerInfo_ = nullptr;
    void ReportFileCreated(const std::string& path);
    TLock callbackLock_;
    bool detached_ = false;
    // Dialog data that the worker may still use after its dialog closed.
    std::unique_ptr<TLVDialogInfoTS> retiredInfo_;
};

// The process-wide manager.
TCompSetupManager& CompSetupManager();

#endif

// ---- download manager texts ----
// The downloaded file's name: the component's name and the extension of
// the web address (from the last dot after the last slash, backslash or
// colon, without a query); characters that no file name may hold become
// "_".
std::string DownloadFileName(const std::string& name, const std::string& webAddress);
// The page of download instructions (one line).
std::string InstructionsPage(const std::string& productName,
                             const std::vector<const TCompSetupComponent*>& components);
// "The total size is ... Download time for 28.8 BPS modem is ..."
std::string DownloadStatusText(std::int32_t totalBytes);

}  // namespace ux
