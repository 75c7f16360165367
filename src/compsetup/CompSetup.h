#pragma once
// A shared component of a package as its manifest section describes it,
// the test whether it is missing or out of date, and its installation from
// its storage file followed by its INF file and command.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/StringList.h"
#include "base/Streams.h"
#include "compsetup/CompManifest.h"

namespace ux {

#ifdef _WIN32
class TSetupInfFile;
class TLock;
class TFileStream;
class TRunJournal;

// How an installation that a worker thread runs for the setup is held to
// that setup: once Stopped answers true nothing more is installed, and its
// questions belong to the setup's window.
struct TInstallControl {
    // Held while one file is written and recorded in the setup's lists;
    // whoever ends the setup takes it too, so that no file is recorded into
    // lists that are gone.
    TLock* Lock = nullptr;
    // Asked with Lock held before each file, before an error is shown and
    // after it is answered.
    std::function<bool()> Stopped;
    // Owner of the error boxes (a window handle; none by default).
    void* Owner = nullptr;
    // The setup's run journal, which learns the name of every file written
    // beside a target before it is made, so that a setup killed while a
    // component is installed leaves nothing the next run cannot find. Used
    // only with Lock held and Stopped false: whoever ends the setup takes
    // the lock before the journal goes.
    TRunJournal* Journal = nullptr;
};
#endif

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
    std::string Sha256;  // hex digest of the storage file; empty: not checked
    std::string OnDoneInfFile;
    std::string OnDoneParam;
    std::string OnDoneCommand;
    std::vector<std::unique_ptr<TCompSetupFile>> Files;

    // True when some file is not up to date (the first one found stops the
    // scan). Cached once computed; a component without files answers false
    // and is asked again every time.
    bool NeedsDownload(const TInstalledFileProbe& probe);
    // True when the storage file is the one the manifest names: its SHA-256
    // equals Sha256. Without a digest in the manifest every file passes (as
    // older manifests expect); a file that cannot be read fails.
    bool StorageIsIntact(const std::string& storagePath) const;
    // The same for a storage already open: the stream from its start (the
    // position is left at the start). `shown` names it in the trace log.
    bool StorageIsIntact(TStream& storage, const std::string& shown) const;
    // Set from outside after a download or a local installation.
    void SetNeedsDownload(bool value) {
        Checked = true;
        Needs = value;
    }
#ifdef _WIN32
    bool NeedsDownload();

    // Installs the files that are not up to date (and every INF file) from
    // the storage file at storagePath, opened with an empty password. The
    // file is opened once, read-only and shared for reading only: its
    // digest is computed and its entries are read through that one handle,
    // so nobody can change or replace it between the check and the use. A
    // file that fails StorageIsIntact gives false, as a damaged one does,
    // and is left where it is: it is the customer's (LocalAddress, or a
    // folder of files fetched earlier). Files in use are written under a
    // temporary name recorded in sources and targets (either may be null).
    // A storage that cannot be opened gives false without a message; a file
    // that cannot be written is reported (Abort, Retry, Ignore; an
    // event-log entry that ends a silent run). With `control`, a stop stops
    // it between files, quietly (false).
    bool InstallFromFile(const std::string& storagePath, TStringList* sources, TStringList* targets,
                         const TInstallControl& control = {});
    // The same for a file the setup downloaded itself, still open through
    // the handle that wrote it (taken over and closed here). A download
    // that fails StorageIsIntact is deleted: it is the setup's own file, not
    // worth keeping for a retry.
    bool InstallFromDownload(std::unique_ptr<TFileStream> download, TStringList* sources, TStringList* targets,
                             const TInstallControl& control = {});
    // Installs from a storage held open in `storage` (a read-only view is
    // handed to the storage reader; the stream stays the caller's).
    bool InstallFromStream(TStream& storage, TStringList* sources, TStringList* targets,
                           const TInstallControl& control);
    // True when there is no OnDone INF file, else the INF file's result;
    // false without running it once `control` is stopped.
    bool RunOnDoneInf(const TInstallControl& control = {});
    // True when there is no OnDone command, else when it exits with 0.
    bool RunOnDoneCommand();
#endif
};

// The setup's list of installed files; component files installed from a
// storage are appended to it when it is set. Not owned.
extern TStringList* CompInstalledFiles;

// The package's message lines, for the texts the component setup shows:
// set by the setup that runs it, so that a translated package shows no
// English here. A copy, not a view of the setup's data: a download worker
// may outlive the setup after an abort. A line that is absent or empty
// gives its English default; texts keep their "\n" escapes.
extern std::vector<std::string> CompTexts;
std::string CompText(int index);

// The code page of the names inside component storage files, which the
// format holds as bytes: 65001 for a UTF-8 package, else the package's code
// page; 0 (the default) is the system's ANSI code page. Set by the setup
// that runs the components.
extern unsigned CompCodePage;

// Text of the report of a component file that could not be written (line
// breaks already converted).
std::string CannotWriteFileMessage(const std::string& path);

}  // namespace ux
