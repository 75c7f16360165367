#include "compsetup/DownloadManager.h"

#include <cstring>

#include "install/tsUtils.h"
#include "install/utsINFFiles.h"
#include "install/vqUtils.h"
#include "storage/PackageTexts.h"
#include "ui/LogUtils.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>

#include "base/Streams.h"
#include "base/WideText.h"
#include "compsetup/WinInetDyn.h"
#include "ui/AskDownload.h"
#include "ui/DlgHelper.h"
#include "ui/NetDlg.h"
#include "ui/vqDialogObj.h"
#include "ui/vqFolderDlg.h"
#endif

namespace ux {

// ---- download manager: texts ----

namespace {

std::string HtmlText(const std::string& text) {
    // Names and addresses come from the manifest; markup in them must not
    // break the page.
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

const char* const kPageTemplate =
    "<html><head><meta charset=\"utf-8\"><title>Download shared system components.</title></head><body "
    "bgcolor=\"#FFFFF0\"><p><font color=\"#000080\" size=\"4\"><strong>Download shared components.</strong></font></p>"
    "<font size=\"2\"><p>Many "
    "of components are shared by several applications, so once you downloaded and installed them, you can "
    "tremendously reduce download size for all other products.</p><p>In order to use %PRODUCT% on your computer, "
    "you need to install the listed below component(s).</p><p>Just click the links in your Internet Browser to "
    "start download, save all downloaded files in some folder, then start setup again and point to this folder "
    "when will be prompted.</p></font><table><tr><td bgcolor=\"#800000\"><font "
    "color=\"#FFFFFF\"><strong>Required Component</strong></font></td><td bgcolor=\"#800000\" align=\"center\" "
    "width=\"100\"><font color=\"#FFFFFF\"><strong> Size </strong></font></td><td bgcolor=\"#800000\"><font "
    "color=\"#FFFFFF\"><strong>Web Location</strong></font></td></tr>%LIST%</table></body></html>";

}  // namespace

std::string DownloadFileName(const std::string& name, const std::string& webAddress) {
    // A slash ends a segment too: without it an address whose last segment
    // has no dot would take ".host/path" from the host name, a name with a
    // folder in it. A query or fragment is not part of the extension.
    std::string address = webAddress.substr(0, webAddress.find_first_of("?#"));
    std::size_t dot = address.rfind('.');
    std::size_t sep = address.find_last_of("\\:/");
    std::string ext;
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) ext = address.substr(dot);
    // The section name must not lead out of the temporary folder.
    std::string file = name + ext;
    for (char& c : file)
        if (std::strchr("\\/:*?\"<>|", c) || static_cast<unsigned char>(c) < 32) c = '_';
    return file;
}

std::string WireAddress(const std::string& webAddress) {
    std::size_t scheme = webAddress.find("://");
    std::size_t from = webAddress.find_first_of("/?#", scheme == std::string::npos ? 0 : scheme + 3);
    if (from == std::string::npos) return webAddress;
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = webAddress.substr(0, from);
    for (std::size_t i = from; i < webAddress.size(); ++i) {
        auto c = static_cast<unsigned char>(webAddress[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string InstructionsPage(const std::string& productName,
                             const std::vector<const TCompSetupComponent*>& components) {
    std::string rows;
    for (const TCompSetupComponent* c : components) {
        std::string address = HtmlText(c->WebAddress);
        rows += "<tr><td  bgcolor=\"#FFF0CA\" ><font size=\"2\">" + HtmlText(c->Name) +
                "</font></td><td  bgcolor=\"#FFF0CA\" align=\"center\" width=\"100\"><font size=\"2\">" +
                FormatSize(c->WebSize) + "</font></td><td  bgcolor=\"#FFF0CA\" ><a href=\"" + address +
                "\"><font size=\"2\">" + address + "</font></td></tr>";
    }
    return ReplaceAll(ReplaceAll(kPageTemplate, "%PRODUCT%", HtmlText(productName)), "%LIST%", rows);
}

std::string DownloadProgressText(std::int32_t percent, std::int32_t bytes) {
    return FillNames(CompText(tlDownloadDone), {std::to_string(percent), FormatSize(bytes)});
}

std::string DownloadStatusText(std::int32_t totalBytes) {
    // 28,800 bits per second are 3600 bytes.
    return FillNames(CompText(tlDownloadTotal),
                     {FormatSize(totalBytes), FormatDuration(totalBytes / 3600, CompText(tlDurationHour),
                                                             CompText(tlDurationMinute), CompText(tlDurationSecond))});
}
#ifdef _WIN32

// ---- download manager ----

namespace {

std::unique_ptr<TWinetLib> g_winet;  // created by the first download pass

constexpr WPARAM kDownloadDone = 200;

// The error box for a text that holds a path: shown as it is, with no
// escapes decoded (ErrorBox would turn the "\n" of "C:\T\new folder" into
// a line break).
void PlainErrorBox(const std::string& text) {
    MessageBeep(MB_ICONHAND);
    ShowMessageBox(nullptr, text, CompText(tlErrorCaption), MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONERROR);
}

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    DWORD a = FileAttributesAt(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void CALLBACK StatusCallback(HINTERNET, DWORD_PTR context, DWORD, LPVOID, DWORD) {
    // Any notification means the transfer has begun.
    if (context) reinterpret_cast<TCompSetupManager*>(context)->SwitchToProgress();
}

std::string DesktopFolder() {
    LPITEMIDLIST list = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list) != S_OK || !list) return {};
    std::string path = PathOfItem(list);
    CoTaskMemFree(list);
    return path;
}

}  // namespace

// ---- the worker ----

TDownloadThread::TDownloadThread(TCompSetupManager& manager) : Manager(manager) {
    running_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // Held until Start: the manager must know its worker before the worker
    // asks who it is.
    handle_ = CreateThread(nullptr, 0, &TDownloadThread::Run, this, CREATE_SUSPENDED, &id_);
    if (!handle_) Raise<EOSError>("Cannot start the download");
}

TDownloadThread::~TDownloadThread() {
    Resume();
    if (handle_) {
        Start();  // a worker never started still has to end
        WaitForSingleObject(handle_, INFINITE);
        CloseHandle(handle_);
    }
    if (running_) CloseHandle(running_);
}

unsigned long __stdcall TDownloadThread::Run(void* self) {
    static_cast<TDownloadThread*>(self)->Manager.RunWorker();
    // The long texts this thread took would outlive it.
    ReleaseThreadTexts();
    return 0;
}

void TDownloadThread::Start() { ResumeThread(handle_); }

void TDownloadThread::Terminate() {
    terminated_ = true;
    Resume();
}

void TDownloadThread::Pause() { ResetEvent(running_); }
void TDownloadThread::Resume() { SetEvent(running_); }
bool TDownloadThread::IsCurrent() const { return GetCurrentThreadId() == id_; }

bool TDownloadThread::WaitFor(std::uint32_t ms) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms) return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0;
        DWORD r = MsgWaitForMultipleObjects(1, &handle_, FALSE, ms - elapsed, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0) return true;
        if (r != WAIT_OBJECT_0 + 1) return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0;
        // Only the messages other threads send: the worker may wait for one.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

void TDownloadThread::CheckTerminated() {
    WaitForSingleObject(running_, INFINITE);
    if (terminated_) throw ETerminated();
}

// ---- the manager ----

TCompSetupManager::TCompSetupManager() = default;

TCompSetupManager::~TCompSetupManager() {
    // The worker may still use the dialog data: it ends first.
    Thread.reset();
    retiredInfo_.reset();
    DialogInfo.reset();
}

TCompSetupManager& CompSetupManager() {
    static TCompSetupManager manager;
    return manager;
}

bool TCompSetupManager::LoadComponents(const std::string& manifestPath, const std::vector<std::string>& names) {
    TManifestIniFile manifest(manifestPath);
    for (const std::string& name : names) Components.push_back(std::make_unique<TCompSetupComponent>(manifest, name));
    return true;
}

bool TCompSetupManager::LoadComponentsFromText(const std::string& manifestText, const std::vector<std::string>& names) {
    TManifestText manifest(manifestText);
    for (const std::string& name : names) Components.push_back(std::make_unique<TCompSetupComponent>(manifest, name));
    return true;
}

void TCompSetupManager::CheckTerminated() {
    if (Thread && Thread->IsCurrent()) Thread->CheckTerminated();
}

bool TCompSetupManager::AnyNeedsDownload() {
    NeedsChecked = true;
    bool any = false;
    for (auto& c : Components)
        if (c->NeedsDownload()) {
            any = true;
            break;
        }
    AnyNeeds = any;
    return any;
}

void TCompSetupManager::Execute() {
    Log("START InetSetupFile.Execute");
    if (!SkipLocalCheck) ResolveLocalSetup("", false);
    while (AnyNeedsDownload() && Status == csOk) {
        std::string prompt = FillName(ConvertLineBreaks(CompText(tlDownloadQuestion)), ProductName);
        if (SilentMode) LogEvent(8, "Component Setup Code 255", prompt);
        // The package's OK and Cancel (message lines 15 and 14) and its
        // answers on the buttons; a classic package keeps the template's.
        const TAskDownloadTexts texts = PackageAdditions
                                            ? TAskDownloadTexts{CompText(tlDownloadAutomatic),
                                                                CompText(tlDownloadManual), CompText(tlDownloadLocal),
                                                                CompText(15), CompText(14)}
                                            : TAskDownloadTexts{};
        switch (AskDownloadMethod(prompt, texts)) {
            case dmAutomatic: PromptForDownload(); break;
            case dmManual: CreateInstructionsPage(); break;
            case dmLocalFiles: BrowseLocalFiles(); break;
            default: Status = csCancelled; break;
        }
    }
    if (Status != csOk) return;
    for (auto& c : Components)
        if (!c->RunOnDoneCommand() && CommandFailureIsFatal) Status = csCommandFailed;
}

void TCompSetupManager::ResolveLocalSetup(const std::string& folder, bool hasFolder) {
    Log("START InetSetupFile.ResolveLocalSetup");
    for (auto& c : Components) {
        if (!c->NeedsDownload()) continue;
        std::string candidate = hasFolder ? JoinPath(folder, ExtractFileName(c->LocalAddress)) : c->LocalAddress;
        if (FileExists(candidate)) {
            TInstallControl control;
            control.Journal = Journal;
            bool ok = c->InstallFromFile(candidate, Sources, Targets, control) && c->RunOnDoneInf(control);
            c->SetNeedsDownload(!ok);
            if (!ok) {
                Status = csCorruptedLocal;
                // Line breaks first: "\n" inside a path is part of a folder name.
                std::string text = FillNames(ConvertLineBreaks(CompText(tlComponentCorrupted)), {c->Name, candidate});
                // A silent run has nobody to answer a message box; its log
                // says it, and the failed status ends the setup.
                if (SilentMode) LogEvent(0, "Component Setup Message Code 258", text);
                else PlainErrorBox(text);
            }
        } else if (hasFolder) {
            std::string text = FillName(ConvertLineBreaks(CompText(tlComponentFileMissing)), candidate);
            if (SilentMode) LogEvent(0, "Component Setup Message Code 258", text);
            else PlainErrorBox(text);
        }
    }
}

void TCompSetupManager::BrowseLocalFiles() {
    std::string folder;
    if (BrowseForFolder(nullptr, "", CompText(tlComponentFolderPrompt), "", "", folder))
        ResolveLocalSetup(folder, true);
}

void TCompSetupManager::CreateInstructionsPage() {
    if (!ConfirmBox(nullptr, FillName(CompText(tlInstructionsQuestion), "Download Components.htm"))) return;
    std::vector<const TCompSetupComponent*> needed;
    for (auto& c : Components)
        if (c->Checked && c->Needs) needed.push_back(c.get());
    WriteTextFile(InstructionsPage(ProductName, needed) + "\r\n", JoinPath(DesktopFolder(), "Download Components.htm"));
    Status = csCancelled;
}

void TCompSetupManager::PromptForDownload() {
    Log("START InetSetupFile.PromptForDownload");
    DialogInfo = std::make_unique<TLVDialogInfoTS>();
    try {
        InitializeDialogInfo();
        ListViewDlgExecute(*DialogInfo);
    } catch (...) {
        DialogInfo.reset();
        throw;
    }
    // A worker still running after an abort may use the data until it ends.
    if (Thread && !Thread->WaitFor(0)) retiredInfo_ = std::move(DialogInfo);
    else DialogInfo.reset();
}

void TCompSetupManager::InitializeDialogInfo() {
    Log("InetSetupFile.InitializeDialogInfo");
    TLVDialogInfoTS& info = *DialogInfo;
    info.Columns.Add(CompText(tlDownloadColumnComponent), 220);
    info.Columns.Add(CompText(tlDownloadColumnSize), 50);
    info.Columns.Add(CompText(tlDownloadColumnLocation), 250);
    info.AddIcon(LoadIconW(GetModuleHandleW(nullptr), L"ITEM_ICON"));
    RefreshItems();
    info.OkText = CompText(tlDownloadButton);
    info.CancelText = CompText(tlDownloadAbortButton);
    info.OnOk = [this](TLVDialogInfoTS&) { StartDownload(); };
    info.OnCancel = [this](TLVDialogInfoTS&) { ConfirmAbort(); };
    info.OnDone = [this](TLVDialogInfoTS&) { DownloadFinished(); };
}

void TCompSetupManager::RefreshItems() {
    if (!Info()) return;
    TLVDialogInfoTS& info = *Info();
    info.Items.Clear();
    std::int32_t total = 0;
    for (auto& c : Components) {
        if (!c->NeedsDownload()) continue;
        TLVItemTS& item = info.Items.Add();
        item.Caption = c->Name;
        item.ImageIndex = 0;
        item.Data = c->Description;
        item.SubItems.Add(FormatSize(c->WebSize));
        item.SubItems.Add(c->WebAddress);
        total += c->WebSize;
    }
    info.MessageText = ConvertLineBreaks(CompText(tlDownloadPrompt));
    info.StatusText = DownloadStatusText(total);
}

void TCompSetupManager::StartDownload() {
    TLVDialogInfoTS& info = *DialogInfo;
    if (info.State != 0) return;
    EnableWindow(GetDlgItem(info.Window, IDOK), FALSE);
    info.State = 1;
    SetDlgMessage(info.Window, ConvertLineBreaks(CompText(tlDownloadPreparing)));
    Thread.reset();  // an earlier pass's worker has ended
    workerInfo_ = DialogInfo.get();
    try {
        Thread = std::make_unique<TDownloadThread>(*this);
    } catch (const Exception&) {
        // No error may leave a dialog callback; the pass has failed.
        Status = csDownloadFailed;
        EndDialog(info.Window, IDNO);
        return;
    }
    SetThreadPriority(Thread->Handle(), THREAD_PRIORITY_BELOW_NORMAL);
    Thread->Start();
}

void TCompSetupManager::ConfirmAbort() {
    TLVDialogInfoTS& info = *DialogInfo;
    HWND abortButton = GetDlgItem(info.Window, IDCANCEL);
    EnableWindow(abortButton, FALSE);
    if (Thread) Thread->Pause();
    int answer = ShowMessageBox(info.Window, ConvertLineBreaks(CompText(tlDownloadAbortQuestion)),
                                CompText(tlConfirmationCaption),
                                MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2 | MB_SETFOREGROUND);
    if (answer != IDYES) {
        EnableWindow(abortButton, TRUE);
        if (Thread) Thread->Resume();
        return;
    }
    {
        // From here on the worker installs nothing, hands over no file and
        // sets no status: the setup is ending.
        std::lock_guard<TLock> lock(callbackLock_);
        UserAborted = true;
        Status = csCancelled;
    }
    info.State = 3;
    SetTerminatingText(info.Window, CompText(tlDownloadTerminating));
    if (Thread) {
        Thread->Terminate();
        Thread->WaitFor(5000);
    }
    Status = csCancelled;
    EndDialog(info.Window, IDNO);
}

void TCompSetupManager::DownloadFinished() {
    if (DialogInfo && DialogInfo->Window) EndDialog(DialogInfo->Window, IDNO);
}

TLVDialogInfoTS* TCompSetupManager::Info() const {
    // The worker keeps the data it started with: after an abort the dialog
    // thread may already have put it aside.
    return Thread && Thread->IsCurrent() ? workerInfo_ : DialogInfo.get();
}

void TCompSetupManager::SwitchToProgress() {
    if (Thread && Thread->IsCurrent() && Thread->Terminated()) return;
    TLVDialogInfoTS* info = Info();
    if (!info) return;
    std::uint8_t state = info->State;
    if (state != 0 && state != 1) return;
    info->State = 2;
    ShowProgressLayout(info->Window);
    DialogProgress(CompText(tlDownloadProgressTitle), CompText(tlDownloadConnecting), 0);
}

void TCompSetupManager::DialogProgress(const std::string& line1, const std::string& line2, int position) {
    // A worker asked to stop leaves the dialog alone: it may be closing.
    if (Thread && Thread->IsCurrent() && Thread->Terminated()) return;
    TLVDialogInfoTS* info = Info();
    if (info && info->Window) SetDownloadProgress(info->Window, line1, line2, position);
}

void TCompSetupManager::RunWorker() {
    try {
        if (!g_winet) g_winet = std::make_unique<TWinetLib>();
        CheckTerminated();
        if (!DownloadAll()) SetWorkerStatus(csDownloadFailed);
    } catch (const Exception&) {
        SetWorkerStatus(csCancelled);  // the stop request among them
    } catch (...) {
        // Nothing may escape a thread; the pass has failed.
        SetWorkerStatus(csDownloadFailed);
    }
    TLVDialogInfoTS* info = Info();
    if (!UserAborted && info && info->Window) PostMessageW(info->Window, WM_COMMAND, kDownloadDone, 0);
}

void TCompSetupManager::SetWorkerStatus(std::uint8_t status) {
    // A read that returns after a confirmed Abort must not make the setup
    // look as if it could go on.
    std::lock_guard<TLock> lock(callbackLock_);
    if (!UserAborted) Status = status;
}

bool TCompSetupManager::WorkerStopped() const { return UserAborted || detached_ || (Thread && Thread->Terminated()); }

void TCompSetupManager::ReportFileCreated(const std::string& path) {
    std::lock_guard<TLock> lock(callbackLock_);
    // After an Abort the setup may already have deleted its temporary
    // files: a download that ends later removes itself.
    if (detached_ || UserAborted) DropLeftover(path);
    else if (OnFileCreated) OnFileCreated(path);
}

void TCompSetupManager::DropLeftover(const std::string& path) {
    DeleteFileAt(path);
    // The setup that owned the download folder has gone and could not
    // remove it while this download was in it.
    if (detached_ && !DownloadFolder.empty()) RemoveDirectoryW(TWidePath(DownloadFolder));
}

void TCompSetupManager::Detach() {
    std::lock_guard<TLock> lock(callbackLock_);
    detached_ = true;
    OnFileCreated = nullptr;
    Journal = nullptr;
    DownloadFolderSource = nullptr;
    Sources = Targets = nullptr;
    CompInstalledFiles = nullptr;
}

bool TCompSetupManager::DownloadAll() {
    if (!AnyNeeds) return false;
    {
        std::lock_guard<TLock> lock(callbackLock_);
        if (DownloadFolderSource) DownloadFolder = DownloadFolderSource();
    }
    TempFolder = DownloadFolder.empty() ? GetTempFolder() : DownloadFolder;
    Session = TWinetLib::Fn.InternetOpenW ? TWinetLib::Fn.InternetOpenW(L"Internet Setup", 0, nullptr, nullptr, 0)
                                          : nullptr;
    if (!Session) {
        AnyNeeds = true;
        return false;
    }
    struct SessionCloser {
        TCompSetupManager& m;
        ~SessionCloser() {
            TWinetLib::Fn.InternetCloseHandle(m.Session);
            m.Session = nullptr;
        }
    } closer{*this};
    CheckTerminated();
    bool ok = true;
    for (auto& c : Components) {
        if (!c->NeedsDownload()) continue;
        std::string local = JoinPath(TempFolder, DownloadFileName(c->Name, c->WebAddress));
        std::string caption = FillName(CompText(tlDownloading), c->Name);
        // The download stays open through the handle that wrote it until
        // it is installed: what is checked and read is what was fetched.
        std::unique_ptr<TFileStream> fetched;
        // A download not installed after an Abort was already given up by
        // the setup (its removal failed while the handle was open): it goes
        // here, once closed.
        struct Leftover {
            TCompSetupManager& m;
            std::unique_ptr<TFileStream>& file;
            const std::string& path;
            ~Leftover() {
                if (!file) return;
                file.reset();
                if (m.WorkerStopped()) m.DropLeftover(path);
            }
        } leftover{*this, fetched, local};
        ok = DownloadFile(c->WebAddress, local, c->WebSize, caption, &fetched) > 0 && Status == csOk;
        CheckTerminated();
        if (ok) {
            TInstallControl control;
            control.Lock = &callbackLock_;
            control.Stopped = [this] { return WorkerStopped(); };
            control.Journal = Journal;
            // Its questions block the download dialog, whose Abort would
            // otherwise pull the lists away from under them.
            if (TLVDialogInfoTS* info = Info()) control.Owner = info->Window;
            ok = c->InstallFromDownload(std::move(fetched), Sources, Targets, control) && c->RunOnDoneInf(control);
        }
        if (!ok) return false;
        c->SetNeedsDownload(false);
        if (TLVDialogInfoTS* info = Info()) {
            HWND window = info->Window;
            // The list view reads the items on the dialog thread: they are
            // rebuilt there.
            RunInDialogThread(window, [&] {
                RefreshItems();
                if (window) UpdateListView(window);
            });
        }
    }
    if (ok) AnyNeeds = false;
    return ok;
}

std::int32_t TCompSetupManager::DownloadFile(const std::string& url, const std::string& localPath, std::int32_t size,
                                             const std::string& caption, std::unique_ptr<TFileStream>* keep) {
    if (size <= 0) return 0;
    const TWinetFunctions& fn = TWinetLib::Fn;
    if (!fn.InternetOpenUrlW || !Session) return 0;
    DialogProgress(caption, "", 0);
    HINTERNET handle = fn.InternetOpenUrlW(Session, TWide(WireAddress(url)), L"Accept: */*", 11, 0,
                                           reinterpret_cast<DWORD_PTR>(this));
    struct HandleCloser {
        HINTERNET h;
        ~HandleCloser() {
            if (h) TWinetLib::Fn.InternetCloseHandle(h);
        }
    } closer{handle};
    CheckTerminated();
    if (!handle) return 0;
    // An error page is not the component.
    std::uint32_t status = HttpStatusOf(handle);
    if (status >= 400) return 0;
    fn.InternetSetStatusCallbackW(handle, &StatusCallback);
    std::int32_t total = 0;
    {
        struct Reporter {
            TCompSetupManager& m;
            const std::string& path;
            ~Reporter() { m.ReportFileCreated(path); }
        };
        Reporter reporter{*this, localPath};  // after the file is closed (unless it is kept)
        // Created with no sharing at all: while it is open nobody else can
        // open it, to read, write, rename or delete.
        auto owned = std::make_unique<TFileStream>(localPath, os::fmCreate);
        TFileStream& file = *owned;
        char buffer[4097];
        for (;;) {
            DWORD got = 0;
            if (!fn.InternetReadFile(handle, buffer, sizeof buffer, &got) || got == 0) {
                SetWorkerStatus(csOk);
                break;
            }
            CheckTerminated();
            std::int32_t written = file.Write(buffer, static_cast<std::int32_t>(got));
            CheckTerminated();
            if (written < static_cast<std::int32_t>(got)) {
                SetWorkerStatus(csWriteError);
                break;
            }
            total += written;
            // In 64 bits: a component over 21 MB would overflow the percent.
            int percent = static_cast<int>(static_cast<std::int64_t>(total) * 100 / size);
            SwitchToProgress();
            DialogProgress(caption, DownloadProgressText(percent, total), percent);
        }
        if (keep && total > 0 && !WorkerStopped()) {
            file.Seek(0, soFromBeginning);
            *keep = std::move(owned);
        }
    }
    return total;
}

#endif  // _WIN32

}  // namespace ux