#include "compsetup/CompSetup.h"

#include <algorithm>
#include <cstring>

#include "install/tsUtils.h"
#include "install/uxFileReplace.h"
#include "install/uxRunJournal.h"
#include "storage/PackageTexts.h"
#include "storage/Sha256.h"
#include "install/utsINFFiles.h"
#include "install/vqUtils.h"
#include "ui/LogUtils.h"

#ifdef _WIN32
#include <windows.h>

#include "base/Lock.h"
#include "base/WideText.h"
#include "storage/tsStgImp.h"
#include "ui/vqDialogObj.h"
#endif

namespace ux {

TStringList* CompInstalledFiles = nullptr;
std::vector<std::string> CompTexts;
unsigned CompCodePage = 0;

std::string CompText(int index) { return TextOrDefault(CompTexts, index); }

// ---- components ----

bool TCompSetupFile::IsInfFile() const { return LowerCase(ExtractFileExt(Path)) == ".inf"; }

bool TCompSetupFile::IsUpToDate(const TInstalledFileProbe& probe) {
    if (Checked) return UpToDate;
    bool result;
    if (Version == "0.0.0.0") result = false;
    else if (IsInfFile()) result = true;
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
        Raise<Exception>("Component \"" + section + "\": FileCount " + std::to_string(count) + " is more than the " +
                         std::to_string(kMaxManifestFiles) + " files a component may have");
    WebSize = ManifestInt(read("WebSize"), 0);
    Sha256 = Trim(read("SHA256"));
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

bool TCompSetupComponent::StorageIsIntact(const std::string& storagePath) const {
    if (Sha256.empty()) return true;
    try {
        TFileStream file(storagePath, os::fmOpenRead | os::fmShareDenyWrite);
        return StorageIsIntact(file, storagePath);
    } catch (const Exception&) {
        return false;
    }
}

bool TCompSetupComponent::StorageIsIntact(TStream& storage, const std::string& shown) const {
    if (Sha256.empty()) return true;
    std::string actual;
    try {
        storage.Seek(0, soFromBeginning);
        actual = Sha256OfStream(storage);
        storage.Seek(0, soFromBeginning);
    } catch (const Exception&) {
        return false;
    }
    bool same = SameSha256(actual, Sha256);
    if (!same) Log("InetSetupComponent: \"" + shown + "\" has the SHA-256 " + actual + ", the manifest says " + Sha256);
    return same;
}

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
    // The package's own text (translated with the rest), as the package's
    // files use it. Its line breaks are made before the path goes in: "\n"
    // inside a path is part of a folder name.
    return FillName(ConvertLineBreaks(CompText(tlWriteError)), path);
}
#ifdef _WIN32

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

// Finds the file entry named `name` (UTF-8). The storage holds its names as
// bytes in CompCodePage (at most 64 of them; a longer name is looked for by
// its first 64, as it always was): the name is looked for in that form, and
// the entry found must read back as the same text, which a match of bytes
// without regard to case does not promise in a double-byte code page. A
// name the code page cannot hold is in no entry, and is never looked for
// under a best fit.
bool FindComponentEntry(StgHandle stg, const std::string& name, std::int32_t& id) {
    std::string stored;
    if (!ToCodePage(name, CompCodePage, stored)) return false;
    StgFindFilter filter = MakeStgFindFilter(stored.c_str(), 0x0200);
    StgEntryInfo info;
    std::memset(&info, 0, sizeof info);
    bool found = StgFindFirst(stg, &filter, &info) == stgOk;
    std::size_t length = std::min<std::size_t>(info.NameLength, sizeof info.Name);
    found = found && SameText(FromCodePage(std::string(info.Name, length), CompCodePage),
                              FromCodePage(std::string(filter.Name, filter.NameLength), CompCodePage));
    id = info.Id;
    StgFindClose(stg, &info);
    return found;
}

// Writes one entry to path: found by the file-name part of the path among
// the storage's file entries.
bool ExtractComponentFile(StgHandle stg, const std::string& path, TStringList* sources, TStringList* targets,
                          const TNameTaken& taken, TRunJournal* journal) {
    std::int32_t id = 0;
    if (!FindComponentEntry(stg, ExtractFileName(path), id)) return false;
    const std::string folder = ExtractFilePath(path);
    ForceFolder(folder);
    // The new content is written whole beside the target before the old
    // file steps aside, so that a failed read, a full disk or a kill never
    // leaves the customer with neither file (or with half of the new one).
    std::string part;
    try {
        part = CreateRunFile(folder, false, taken, TRunJournal::Noter(journal, TJournalEntry::Temporary),
                             TRunJournal::Noter(journal, TJournalEntry::Withdrawn));
    } catch (const Exception&) {
        return false;
    }
    if (StgExtract(stg, id, part.c_str()) != stgOk) {
        DeleteRunFile(part);
        return false;
    }
    std::string backup;
    try {
        switch (PlaceNewFile(part, path, backup, taken, TRunJournal::Noter(journal, TJournalEntry::Backup, path),
                             TRunJournal::Noter(journal, TJournalEntry::Withdrawn))) {
            case TPlaceResult::Created: return true;
            case TPlaceResult::Replaced: DeleteRunFile(backup); return true;
            case TPlaceResult::InUse:
                // A program holds the old file: the new one takes its place
                // at the next start, and the path recorded stays the target.
                if (sources && targets) {
                    targets->Add(path);
                    sources->Add(part);
                    return true;
                }
                break;
        }
    } catch (const Exception&) {
    }
    DeleteRunFile(part);
    return false;
}

}  // namespace

namespace {

bool IsStopped(const TInstallControl& control) { return control.Stopped && control.Stopped(); }

// Holds the control's lock, when it has one, for one scope.
class THold {
public:
    explicit THold(TLock* lock) : lock_(lock) {
        if (lock_) lock_->lock();
    }
    ~THold() {
        if (lock_) lock_->unlock();
    }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

private:
    TLock* lock_;
};

}  // namespace

bool TCompSetupComponent::InstallFromFile(const std::string& storagePath, TStringList* sources, TStringList* targets,
                                          const TInstallControl& control) {
    // One handle from the check to the last entry read: shared for reading
    // only, so the file can be neither written nor renamed over, nor
    // deleted, while it is open. A file that cannot be opened is no usable
    // storage; the caller reports it.
    std::unique_ptr<TFileStream> file;
    try {
        file = std::make_unique<TFileStream>(storagePath, os::fmOpenRead | os::fmShareDenyWrite);
    } catch (const Exception&) {
        return false;
    }
    // A copy that is not the vendor's is refused but kept: the customer
    // put it there, and the message tells them to fetch it again.
    if (!StorageIsIntact(*file, storagePath)) return false;
    return InstallFromStream(*file, sources, targets, control);
}

bool TCompSetupComponent::InstallFromDownload(std::unique_ptr<TFileStream> download, TStringList* sources,
                                              TStringList* targets, const TInstallControl& control) {
    if (!download) return false;
    const std::string path = download->FileName();
    // A download that is not the vendor's (changed on a mirror or on the
    // way) is not opened as a storage at all, and not kept for a retry.
    if (!StorageIsIntact(*download, path)) {
        download.reset();
        DeleteFileAt(path);
        return false;
    }
    return InstallFromStream(*download, sources, targets, control);
}

bool TCompSetupComponent::InstallFromStream(TStream& storage, TStringList* sources, TStringList* targets,
                                            const TInstallControl& control) {
    TStgCloser stg;
    try {
        // Read-only: a component storage is never compacted or rewritten
        // while it is installed (it may be the customer's own copy, or on a
        // read-only disk).
        std::int64_t size = storage.GetSize();
        if (StgOpenStream(std::make_unique<TStreamWindow>(storage, 0, size), "", &stg.handle) != stgOk) return false;
    } catch (const Exception&) {
        return false;
    }
    // The setup's own names beside a target never take one the component
    // installs.
    auto taken = [this](const std::string& path) {
        for (const auto& f : Files)
            if (SameText(f->Path, path)) return true;
        return false;
    };
    bool failed = false;
    for (std::size_t i = 0; i < Files.size() && !failed; ++i) {
        TCompSetupFile& f = *Files[i];
        if (f.IsUpToDate() && !f.IsInfFile()) continue;
        for (;;) {
            bool written = false;
            {
                THold hold(control.Lock);
                if (IsStopped(control)) return false;
                written = ExtractComponentFile(stg.handle, f.Path, sources, targets, taken, control.Journal);
                if (written && CompInstalledFiles) CompInstalledFiles->Add(f.Path);
            }
            if (written) break;
            std::string message = CannotWriteFileMessage(f.Path);
            if (SilentMode) {
                // A fatal entry: ends a silent run.
                LogEvent(8, "Component Setup Extract Files Code 256", message);
                failed = true;
                break;
            }
            if (IsStopped(control)) return false;
            int answer = ShowMessageBox(static_cast<HWND>(control.Owner), message, CompText(tlErrorCaption),
                                        MB_ICONERROR | MB_ABORTRETRYIGNORE | MB_SETFOREGROUND);
            // An abort confirmed meanwhile outranks the answer.
            if (IsStopped(control)) return false;
            if (answer == IDRETRY) continue;
            if (answer != IDIGNORE) failed = true;
            break;
        }
    }
    return !failed;
}

bool TCompSetupComponent::RunOnDoneInf(const TInstallControl& control) {
    if (OnDoneInfFile.empty()) return true;
    if (IsStopped(control)) return false;
    // A component's INF file is the package author's text, in the
    // package's code page like the package's own.
    InfRunner->CodePage = CompCodePage;
    return InfRunner->Execute(OnDoneInfFile);
}

bool TCompSetupComponent::RunOnDoneCommand() {
    if (OnDoneCommand.empty()) return true;
    return RunAndWait(OnDoneCommand, OnDoneParam, SW_SHOW, false, nullptr) == 0;
}
#endif  // _WIN32

}  // namespace ux
