#pragma once
// The component download manager: brings the components that are still
// missing onto the machine by a download on a worker thread, a page of
// download instructions, or a folder of files fetched earlier. The texts it
// shows are plain portable functions.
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
#include "base/Streams.h"
#include "compsetup/CompSetup.h"

namespace ux {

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
    // The same from the manifest's text in memory, read as the profile
    // functions read a file: no file that another process could change
    // between its writing and its reading.
    bool LoadComponentsFromText(const std::string& manifestText, const std::vector<std::string>& names);
    // Local copies, then the questions until every component is present or
    // the user gives up; then every component's OnDone command. Status
    // tells the outcome.
    void Execute();

    std::unique_ptr<TDownloadThread> Thread;
    std::unique_ptr<TLVDialogInfoTS> DialogInfo;
    void* Session = nullptr;
    std::string TempFolder;
    // Gives the folder downloads go to (with a trailing backslash): the
    // setup's private folder, made when the first download starts. None:
    // the temporary folder. Cleared by Detach.
    std::function<std::string()> DownloadFolderSource;
    // The folder the last download pass used, when it came from the source.
    std::string DownloadFolder;
    bool NeedsChecked = false;
    std::atomic<bool> AnyNeeds{false};
    std::atomic<bool> UserAborted{false};
    bool SkipLocalCheck = false;
    std::function<void(const std::string&)> OnFileCreated;
    // The setup's run journal for the files written beside their targets
    // (not owned; cleared by Detach).
    TRunJournal* Journal = nullptr;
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
    // Bytes written to localPath (0: nothing fetched). With `keep`, the
    // file is handed back still open through the handle that wrote it (no
    // other process may open it meanwhile), positioned at its start.
    std::int32_t DownloadFile(const std::string& url, const std::string& localPath, std::int32_t size,
                              const std::string& caption, std::unique_ptr<TFileStream>* keep = nullptr);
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
    // Deletes a download the setup no longer takes.
    void DropLeftover(const std::string& path);
    // The worker's Status, unless an Abort has been confirmed.
    void SetWorkerStatus(std::uint8_t status);
    // True once the worker may install nothing more.
    bool WorkerStopped() const;
    // Guards what the worker hands to the setup (downloaded files, the
    // installed-files lists, Status) against an Abort and the setup's end.
    TLock callbackLock_;
    std::atomic<bool> detached_{false};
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
// The address as it is asked for: each byte of a character outside ASCII
// after the host percent-encoded in UTF-8, the form servers and browsers
// agree on (the Internet library would send such a character in some code
// page, or not at all); the rest stays as written.
std::string WireAddress(const std::string& webAddress);
// The page of download instructions (one line).
std::string InstructionsPage(const std::string& productName, const std::vector<const TCompSetupComponent*>& components);
// "The total size is ... Download time for 28.8 BPS modem is ..."
std::string DownloadStatusText(std::int32_t totalBytes);
// The progress line of one download: "%42 Done (4K)" by default.
std::string DownloadProgressText(std::int32_t percent, std::int32_t bytes);

}  // namespace ux
