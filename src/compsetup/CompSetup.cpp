#include "compsetup/CompSetup.h"

#include <cstring>

#include "install/tsUtils.h"
#include "install/utsINFFiles.h"
#include "install/vqUtils.h"
#include "ui/LogUtils.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>

#include "base/Streams.h"
#include "base/SystemLibrary.h"
#include "compsetup/WinInetDyn.h"
#include "ui/AskDownload.h"
#include "ui/DlgHelper.h"
#include "ui/NetDlg.h"
#include "ui/vqFolderDlg.h"

#include "storage/tsStgImp.h"
#include "ui/vqDialogObj.h"
#endif

namespace ux {

TStringList* CompInstalledFiles = nullptr;

// ---- versions ----

namespace {

std::uint16_t VersionPart(const std::string& part, const std::string& whole) {
    std::string p = Trim(part);
    bool ok = !p.empty() && p.size() <= 5;
    std::uint32_t v = 0;
    for (char c : p) {
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (!ok || v > 0xFFFF)
        throw EVersionError("'" + p + "' is not a valid version number part in version '" + whole + "'");
    return static_cast<std::uint16_t>(v);
}

}  // namespace

TFileVersion ParseRequiredVersion(const std::string& text) {
    std::size_t d1 = text.find('.');
    std::size_t d2 = d1 == std::string::npos ? d1 : text.find('.', d1 + 1);
    std::size_t d3 = d2 == std::string::npos ? d2 : text.find('.', d2 + 1);
    if (d3 == std::string::npos) return TFileVersion{};
    TFileVersion v;
    v.Major = VersionPart(text.substr(0, d1), text);
    v.Minor = VersionPart(text.substr(d1 + 1, d2 - d1 - 1), text);
    v.Release = VersionPart(text.substr(d2 + 1, d3 - d2 - 1), text);
    v.Build = VersionPart(text.substr(d3 + 1, 255), text);
    return v;
}

bool InstalledVersionIsEnough(const TFileVersion& installed, const TFileVersion& required) {
    if (installed.Major == 0) return true;
    // An ordering, most significant part first: a newer shared file must
    // never be replaced by an older one because one of its lower parts is
    // smaller.
    const std::uint16_t a[4] = {installed.Major, installed.Minor, installed.Release, installed.Build};
    const std::uint16_t b[4] = {required.Major, required.Minor, required.Release, required.Build};
    for (int i = 0; i < 4; ++i)
        if (a[i] != b[i]) return a[i] > b[i];
    return true;
}

// ---- manifest values ----

std::int32_t ManifestInt(const std::string& text, std::int32_t defaultValue) {
    std::string t = Trim(text);
    // StrToInt takes "0x" and "$" hexadecimal and a sign; an empty text or
    // anything else is no number.
    if (t.empty()) return defaultValue;
    try {
        return StrToInt(t);
    } catch (const EConvertError&) {
        return defaultValue;
    }
}

void SplitFileValue(const std::string& value, std::string& path, std::string& version) {
    std::size_t comma = value.find(',');
    if (comma == std::string::npos) {
        path = value;
        version.clear();
        return;
    }
    path = value.substr(0, comma);
    version = Trim(value.substr(comma + 1, 4096));
}

// ---- the manifest as text ----

namespace {

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

TManifestText::TManifestText(const std::string& text) {
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) continue;
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            std::string name = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            current = nullptr;
            for (Section& s : sections_)
                if (SameText(s.Name, name)) current = &s;
            if (!current) {
                sections_.push_back(Section{name, {}});
                current = &sections_.back();
            }
            continue;
        }
        std::size_t eq = line.find('=');
        if (!current || eq == std::string::npos) continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Unquote(Trim(line.substr(eq + 1)));
        if (value.size() > kMaxManifestValue) value.resize(kMaxManifestValue);
        bool known = false;
        for (const auto& kv : current->Keys)
            if (SameText(kv.first, key)) known = true;
        if (!known) current->Keys.emplace_back(key, value);
    }
}

std::string TManifestText::ReadString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) const {
    for (const Section& s : sections_) {
        if (!SameText(s.Name, section)) continue;
        for (const auto& kv : s.Keys)
            if (SameText(kv.first, key)) return kv.second;
        break;
    }
    return defaultValue;
}

std::vector<std::string> TManifestText::SectionNames() const {
    std::vector<std::string> names;
    for (const Section& s : sections_) names.push_back(s.Name);
    return names;
}

// ---- components ----

bool TCompSetupFile::IsInfFile() const { return LowerCase(ExtractFileExt(Path)) == ".inf"; }

bool TCompSetupFile::IsUpToDate(const TInstalledFileProbe& probe) {
    if (Checked) return UpToDate;
    bool result;
    if (Version == "0.0.0.0")
        result = false;
    else if (IsInfFile())
        result = true;
    else
        result = !Path.empty() && probe.Exists(Path) &&
                 (Version.empty() || InstalledVersionIsEnough(probe.Version(Path), ParseRequiredVersion(Version)));
    UpToDate = result;
    Checked = true;
    return result;
}

TCompSetupComponent::TCompSetupComponent(const TCompManifest& manifest, const std::string& section,
                                         const TMacroExpander& expand) {
    Log("InetSetupComponent.Create: \"" + section + "\"");
#ifdef _WIN32
    InfRunner = std::make_unique<TSetupInfFile>();
#endif
    Name = section;
    auto read = [&](const char* key) { return manifest.ReadString(section, key, ""); };
    Description = read("Description");
    WebAddress = read("WebAddress");
    LocalAddress = expand(read("LocalAddress"));
    std::int32_t count = ManifestInt(read("FileCount"), 0);
    if (count > kMaxManifestFiles)
        throw Exception("Component \"" + section + "\": FileCount " + std::to_string(count) +
                        " is more than the " + std::to_string(kMaxManifestFiles) + " files a component may have");
    WebSize = ManifestInt(read("WebSize"), 0);
    OnDoneCommand = expand(read("OnDone.Command"));
    OnDoneParam = read("OnDone.Param");
    OnDoneInfFile = expand(read("OnDone.InfFile"));
    for (std::int32_t i = 1; i <= count; ++i) {
        auto file = std::make_unique<TCompSetupFile>();
        std::string path;
        SplitFileValue(read(("File" + std::to_string(i)).c_str()), path, file->Version);
        file->Path = expand(path);
        Log("InetSetupFile.Create: \"" + file->Path + "\", \"" + file->Version + "\"");
        Files.push_back(std::move(file));
    }
}

TCompSetupComponent::~TCompSetupComponent() = default;

bool TCompSetupComponent::NeedsDownload(const TInstalledFileProbe& probe) {
    if (Checked) return Needs;
    if (Files.empty()) return false;
    bool needs = false;
    for (auto& f : Files) {
        if (!f->IsUpToDate(probe)) {
            needs = true;
            break;
        }
    }
    SetNeedsDownload(needs);
    return needs;
}

std::string CannotWriteFileMessage(const std::string& path) {
    // The line breaks are made before the path goes in: "\n" inside a path
    // is part of a folder name.
    return ConvertLineBreaks("Cannot write to file:\\n\"") + path + ConvertLineBreaks(
        "\"\\n\\nPossible reasons:\\n1. Disk is full or inaccessible.\\n2. The file is in use by system or another "
        "program.\\n3. Source data is corrupted.\\n\\nTIP: If disk is accessible and has enough free \\nspace, try to "
        "restart your machine, then try\\nagain. If the problem persists, please\\ncontact the product vendor.");
}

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
    "<html><head><title>Download shared system components.</title></head><body bgcolor=\"#FFFFF0\"><p><font "
    "color=\"#000080\" size=\"4\"><strong>Download shared components.</strong></font></p><font size=\"2\"><p>Many "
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

std::string DownloadStatusText(std::int32_t totalBytes) {
    // 28,800 bits per second are 3600 bytes.
    return "The total size is " + FormatSize(totalBytes) + ". Download time for 28.8 BPS modem is " +
           FormatDuration(totalBytes / 3600);
}

#ifdef _WIN32

// ---- the machine ----

TFileVersion ReadFileVersion(const std::string& path) {
    TFileVersion v;
    DWORD handle = 0;
    DWORD size = SysGetFileVersionInfoSize(path.c_str(), &handle);
    if (size == 0) return v;
    std::vector<char> block(size);
    if (!SysGetFileVersionInfo(path.c_str(), 0, size, block.data())) return v;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!SysVerQueryValue(block.data(), "\\", reinterpret_cast<void**>(&info), &len) || !info ||
        len < sizeof(VS_FIXEDFILEINFO))
        return v;
    v.Major = HIWORD(info->dwFileVersionMS);
    v.Minor = LOWORD(info->dwFileVersionMS);
    v.Release = HIWORD(info->dwFileVersionLS);
    v.Build = LOWORD(info->dwFileVersionLS);
    return v;
}

const TInstalledFileProbe& SystemFileProbe() {
    static const TInstalledFileProbe probe{
        [](const std::string& path) {
            DWORD a = GetFileAttributesA(path.c_str());
            return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
        },
        ReadFileVersion};
    return probe;
}

std::string TManifestIniFile::ReadString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) const {
    std::string v = ReadIniString(path_, section, key, defaultValue);
    if (v.size() > kMaxManifestValue) v.resize(kMaxManifestValue);
    return v;
}

bool TCompSetupFile::IsUpToDate() { return IsUpToDate(SystemFileProbe()); }

TCompSetupComponent::TCompSetupComponent(const TCompManifest& manifest, const std::string& section)
    : TCompSetupComponent(manifest, section, [](const std::string& s) { return ExpandMacros(s); }) {}

bool TCompSetupComponent::NeedsDownload() { return NeedsDownload(SystemFileProbe()); }

namespace {

// Closes the storage however the installation ends.
struct TStgCloser {
    StgHandle handle = nullptr;
    ~TStgCloser() {
        if (handle) StgClose(handle);
    }
};

// Writes one entry to path: found by the file-name part of the path among
// the storage's file entries.
bool ExtractComponentFile(StgHandle stg, std::string& path, TStringList* sources, TStringList* targets) {
    StgFindFilter filter = MakeStgFindFilter(ExtractFileName(path).c_str(), 0x0200);
    StgEntryInfo info;
    std::memset(&info, 0, sizeof info);
    bool found = StgFindFirst(stg, &filter, &info) == stgOk;
    std::int32_t id = info.Id;
    StgFindClose(stg, &info);
    if (!found) return false;
    ForceFolder(ExtractFilePath(path));
    PrepareFileReplacement(path, sources, targets);
    return StgExtract(stg, id, path.c_str()) == stgOk;
}

}  // namespace

bool TCompSetupComponent::InstallFromFile(const std::string& storagePath, TStringList* sources,
                                          TStringList* targets) {
    TStgCloser stg;
    try {
        if (StgOpen(storagePath.c_str(), "", &stg.handle) != stgOk) return false;
    } catch (const Exception&) {
        // A file that cannot be opened is no usable storage; the caller
        // reports it.
        return false;
    }
    bool failed = false;
    for (std::size_t i = 0; i < Files.size() && !failed; ++i) {
        TCompSetupFile& f = *Files[i];
        if (f.IsUpToDate() && !f.IsInfFile()) continue;
        for (;;) {
            if (ExtractComponentFile(stg.handle, f.Path, sources, targets)) {
                if (CompInstalledFiles) CompInstalledFiles->Add(f.Path);
                break;
            }
            std::string message = CannotWriteFileMessage(f.Path);
            if (SilentMode) {
                // A fatal entry: ends a silent run.
                LogEvent(8, "Component Setup Extract Files Code 256", message);
                failed = true;
                break;
            }
            int answer = MessageBoxA(nullptr, message.c_str(), "Error",
                                     MB_ICONERROR | MB_ABORTRETRYIGNORE | MB_SETFOREGROUND);
            if (answer == IDRETRY) continue;
            if (answer != IDIGNORE) failed = true;
            break;
        }
    }
    return !failed;
}

bool TCompSetupComponent::RunOnDoneInf() {
    if (OnDoneInfFile.empty()) return true;
    return InfRunner->Execute(OnDoneInfFile);
}

bool TCompSetupComponent::RunOnDoneCommand() {
    if (OnDoneCommand.empty()) return true;
    return RunAndWait(OnDoneCommand, OnDoneParam, SW_SHOW, false, nullptr) == 0;
}

// ---- download manager ----

namespace {

std::unique_ptr<TWinetLib> g_winet;  // created by the first download pass

constexpr WPARAM kDownloadDone = 200;

std::string Format1(const char* pattern, const std::string& a) { return ReplaceText(pattern, "%s", a, 1); }

// The error box for a text that holds a path: shown as it is, with no
// escapes decoded (ErrorBox would turn the "\n" of "C:\T\new folder" into
// a line break).
void PlainErrorBox(const std::string& text) {
    MessageBeep(MB_ICONHAND);
    MessageBoxA(nullptr, text.c_str(), "Error", MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONERROR);
}

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void CALLBACK StatusCallback(HINTERNET, DWORD_PTR context, DWORD, LPVOID, DWORD) {
    // Any notification means the transfer has begun.
    if (context) reinterpret_cast<TCompSetupManager*>(context)->SwitchToProgress();
}

std::string DesktopFolder() {
    char path[261] = {};
    LPITEMIDLIST list = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list) != S_OK || !list) return {};
    bool ok = SHGetPathFromIDListA(list, path) != FALSE;
    IMalloc* allocator = nullptr;
    if (SHGetMalloc(&allocator) == S_OK && allocator) {
        allocator->Free(list);
        allocator->Release();
    }
    return ok ? std::string(path) : std::string();
}

}  // namespace

// ---- the worker ----

TDownloadThread::TDownloadThread(TCompSetupManager& manager) : Manager(manager) {
    running_ = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    // Held until Start: the manager must know its worker before the worker
    // asks who it is.
    handle_ = CreateThread(nullptr, 0, &TDownloadThread::Run, this, CREATE_SUSPENDED, &id_);
    if (!handle_) throw EOSError("Cannot start the download");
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
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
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
        std::string prompt = Format1(
            ConvertLineBreaks("Internet Setup detected that in order to use %s on your computer, you need to "
                              "install additional system components.\\n\\nHow do you want to proceed?")
                .c_str(),
            ProductName);
        if (SilentMode) LogEvent(8, "Component Setup Code 255", prompt);
        switch (AskDownloadMethod(prompt)) {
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
            bool ok = c->InstallFromFile(candidate, Sources, Targets) && c->RunOnDoneInf();
            c->SetNeedsDownload(!ok);
            if (!ok) {
                Status = csCorruptedLocal;
                std::string text = ReplaceText(
                    ReplaceText("The component \"%s\" in \r\n\"%s\" is corrupted. Please try to download it "
                                "again.\r\n\r\nIf problem persists, please contact Morvane support service.",
                                "%s", c->Name, 1),
                    "%s", candidate, 1);
                // A silent run has nobody to answer a message box; its log
                // says it, and the failed status ends the setup.
                if (SilentMode)
                    LogEvent(0, "Component Setup Message Code 258", text);
                else
                    PlainErrorBox(text);
            }
        } else if (hasFolder) {
            std::string text = Format1("Could not find file \"%s\"", candidate);
            if (SilentMode)
                LogEvent(0, "Component Setup Message Code 258", text);
            else
                PlainErrorBox(text);
        }
    }
}

void TCompSetupManager::BrowseLocalFiles() {
    std::string folder;
    if (BrowseForFolder(nullptr, "", "Please select folder containing required components...", "", "", folder))
        ResolveLocalSetup(folder, true);
}

void TCompSetupManager::CreateInstructionsPage() {
    if (!ConfirmBox(nullptr, Format1("Setup will create on your Windows Desktop \\nthe HTML file \"%s\"\\nwith "
                                     "download instructions.\\n\\nDo you wish to proceed?",
                                     "Download Components.htm")))
        return;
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
    if (Thread && !Thread->WaitFor(0))
        retiredInfo_ = std::move(DialogInfo);
    else
        DialogInfo.reset();
}

void TCompSetupManager::InitializeDialogInfo() {
    Log("InetSetupFile.InitializeDialogInfo");
    TLVDialogInfoTS& info = *DialogInfo;
    info.Columns.Add("Component To Download", 220);
    info.Columns.Add("Size", 50);
    info.Columns.Add("Web Location", 250);
    info.AddIcon(LoadIconA(GetModuleHandleA(nullptr), "ITEM_ICON"));
    RefreshItems();
    info.OkText = "&Download";
    info.CancelText = "&Abort";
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
    info.MessageText = ConvertLineBreaks(
        "To download required component(s) from the Internet, please click the Download button. To abort setup, "
        "click the Abort button.\\n\\nNOTE: In case of failure you can repeat setup at any time and download "
        "component(s) either manually or automatically.");
    info.StatusText = DownloadStatusText(total);
}

void TCompSetupManager::StartDownload() {
    TLVDialogInfoTS& info = *DialogInfo;
    if (info.State != 0) return;
    EnableWindow(GetDlgItem(info.Window, IDOK), FALSE);
    info.State = 1;
    SetDlgMessage(info.Window,
                  "Internet Setup now is preparing to download the required component(s). Please wait...\r\n\r\nTo "
                  "terminate the setup at any time, click the Abort button. You can continue the interrupted "
                  "downloading later.");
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
    int answer = MessageBoxA(info.Window,
                             "This will terminate the setup. You can continue it later.\r\n\r\nAre you sure you want "
                             "to exit setup?",
                             "Confirmation", MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2 | MB_SETFOREGROUND);
    if (answer != IDYES) {
        EnableWindow(abortButton, TRUE);
        if (Thread) Thread->Resume();
        return;
    }
    UserAborted = true;
    info.State = 3;
    SetTerminatingText(info.Window, "Terminating. Please wait...");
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
    DialogProgress("Preparing to download component(s)", "Connecting to the Internet...", 0);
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
        if (!DownloadAll()) Status = csDownloadFailed;
    } catch (const Exception&) {
        Status = csCancelled;  // the stop request among them
    } catch (...) {
        // Nothing may escape a thread; the pass has failed.
        Status = csDownloadFailed;
    }
    TLVDialogInfoTS* info = Info();
    if (!UserAborted && info && info->Window) PostMessageA(info->Window, WM_COMMAND, kDownloadDone, 0);
}

void TCompSetupManager::ReportFileCreated(const std::string& path) {
    std::lock_guard<TLock> lock(callbackLock_);
    if (detached_)
        DeleteFileA(path.c_str());
    else if (OnFileCreated)
        OnFileCreated(path);
}

void TCompSetupManager::Detach() {
    std::lock_guard<TLock> lock(callbackLock_);
    detached_ = true;
    OnFileCreated = nullptr;
    Sources = Targets = nullptr;
    CompInstalledFiles = nullptr;
}

bool TCompSetupManager::DownloadAll() {
    if (!AnyNeeds) return false;
    TempFolder = GetTempFolder();
    Session = TWinetLib::Fn.InternetOpenA ? TWinetLib::Fn.InternetOpenA("Internet Setup", 0, nullptr, nullptr, 0)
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
        std::string caption = Format1("Downloading %s ...", c->Name);
        ok = DownloadFile(c->WebAddress, local, c->WebSize, caption) > 0 && Status == csOk;
        CheckTerminated();
        if (ok) ok = c->InstallFromFile(local, Sources, Targets) && c->RunOnDoneInf();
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

std::int32_t TCompSetupManager::DownloadFile(const std::string& url, const std::string& localPath,
                                             std::int32_t size, const std::string& caption) {
    if (size <= 0) return 0;
    const TWinetFunctions& fn = TWinetLib::Fn;
    if (!fn.InternetOpenUrlA || !Session) return 0;
    DialogProgress(caption, "", 0);
    HINTERNET handle = fn.InternetOpenUrlA(Session, url.c_str(), "Accept: */*", 11, 0,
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
    fn.InternetSetStatusCallback(handle, &StatusCallback);
    std::int32_t total = 0;
    {
        struct Reporter {
            TCompSetupManager& m;
            const std::string& path;
            ~Reporter() {
                m.ReportFileCreated(path);
            }
        };
        Reporter reporter{*this, localPath};  // after the file is closed
        TFileStream file(localPath, os::fmCreate);
        char buffer[4097];
        for (;;) {
            DWORD got = 0;
            if (!fn.InternetReadFile(handle, buffer, sizeof buffer, &got) || got == 0) {
                Status = csOk;
                break;
            }
            CheckTerminated();
            std::int32_t written = file.Write(buffer, static_cast<std::int32_t>(got));
            CheckTerminated();
            if (written < static_cast<std::int32_t>(got)) {
                Status = csWriteError;
                break;
            }
            total += written;
            // In 64 bits: a component over 21 MB would overflow the percent.
            int percent = static_cast<int>(static_cast<std::int64_t>(total) * 100 / size);
            SwitchToProgress();
            DialogProgress(caption, "%" + std::to_string(percent) + " Done (" + FormatSize(total) + ")", percent);
        }
    }
    return total;
}

#endif  // _WIN32

}  // namespace ux
