// win32-only
#include "driver/uxSetupExtractSL.h"

#include <algorithm>
#include <cstring>
#include <shellapi.h>

#include "base/FileNames.h"
#include "base/OsApi.h"
#include "base/ResourceStream.h"
#include "base/WideText.h"
#include "compsetup/CompManifest.h"
#include "driver/AccessTestUtils.h"
#include "install/Registry.h"
#include "install/tsUtils.h"
#include "install/uxFileReplace.h"
#include "install/vqUtils.h"
#include "storage/CarriedLibrary.h"
#include "storage/LzmaBlock.h"
#include "storage/PackageLanguages.h"
#include "storage/PackedEngine.h"
#include "storage/ZLib4.h"
#include "storage/PackageTexts.h"
#include "ui/uxSetupDialogsSL.h"

namespace ux {

namespace {

bool HasBit(std::uint32_t mask, std::uint32_t folderIndex) { return (mask >> (folderIndex % 32)) & 1u; }

bool FileExists(const std::string& path) {
    DWORD a = FileAttributesAt(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Most significant part first; a file without version information is 0.0.0.0.
bool NotOlder(const TFileVersion& a, const TFileVersion& b) {
    const std::uint16_t x[4] = {a.Major, a.Minor, a.Release, a.Build};
    const std::uint16_t y[4] = {b.Major, b.Minor, b.Release, b.Build};
    for (int i = 0; i < 4; ++i)
        if (x[i] != y[i]) return x[i] > y[i];
    return true;
}

bool MentionsTargetDir(const std::string& text) { return PackageAdditions && HasTargetDirMacro(text); }

// The exit code an uninstaller gives when it removed the product but
// replaces some files only at the next start.
constexpr std::int32_t kExitRestartPending = 3010;

}  // namespace

// ---- header ----

void TVQHeaderSL::WriteExtra(TStream& writer) { WriteSetupFields(writer, Setup); }

void TVQHeaderSL::ReadExtra(TStream& stream) {
    // The records are read: their stored sizes tell an older package's
    // layout from the current one.
    std::uint64_t dataBytes = 0;
    for (const auto& info : Files) dataBytes += info->StoredSize;
    ReadSetupFields(stream, Setup, dataBytes);
    // The folders' macros are expanded once their text is UTF-8
    // (TVQExtractorSL::ConvertTexts): the code page is known only after the
    // message lines.
}

void TVQHeaderSL::ClearFiles() {
    TVQHeader::ClearFiles();
    Setup.ComponentNames.clear();
    Setup.ManifestLines.clear();
}

// ---- extractor ----

TVQExtractorSL::TVQExtractorSL() {
    InfFile.Uninstall = &Uninstall;
    InfFile.Undo = &Undo;
}

TVQExtractorSL::~TVQExtractorSL() {
    // A run that did not complete is taken back while the libraries and
    // their folder are still known to the journal.
    if (!Committed) RollBack();
    // The libraries are unloaded before their files and their folder can be
    // deleted; this runs after failures too.
    ClientDll.Unload();
    if (DialogsLibrary) {
        if (ResourceModule == DialogsLibrary) ResourceModule = GetModuleHandleW(nullptr);
        FreeLibrary(DialogsLibrary);
    }
    if (!DialogsLibraryPath.empty()) DeleteFileAt(DialogsLibraryPath);
    if (!ClientLibraryPath.empty()) DeleteFileAt(ClientLibraryPath);
    if (!LibraryFolder.empty()) {
        // A run that ended before its clean-up step (a client library's
        // stop) still leaves nothing of its own in the private folder.
        for (int i = 0; i < TempFiles.Count(); ++i)
            if (TempFiles[i].compare(0, LibraryFolder.size(), LibraryFolder) == 0) DeleteFileAt(TempFiles[i]);
        RemoveDirectoryW(TWidePath(LibraryFolder));
    }
}

const std::string& TVQExtractorSL::PrivateFolder() {
    if (LibraryFolder.empty()) {
        LibraryFolder = CreatePrivateFolder(GetTempFolder(), IsProcessElevated());
        // A killed run leaves the folder; the journal tells the next one.
        OpenJournal();
        Journal.Note({TJournalEntry::PrivateFolder, LibraryFolder, ""});
    }
    return LibraryFolder;
}

TVQHeader* TVQExtractorSL::CreateHeader() { return new TVQHeaderSL; }

void TVQExtractorSL::ReportFault(const char* codeText, const std::string& text, unsigned boxIcon, bool ownWords) {
    if (SilentMode) {
        try {
            LogEvent(8, codeText, text);
        } catch (const ESilentAbort&) {
            // The setup goes on to its clean-up; the level decides the exit code.
        }
    } else {
        LogShownError(codeText, text);
        ShowMessageBox(nullptr, ownWords ? InOwnWords(text) : text, GetText(tlErrorCaption),
                       boxIcon | MB_TOPMOST | MB_SETFOREGROUND);
    }
}

bool TVQExtractorSL::PathsFitSystem() {
    std::string longest;
    std::size_t length = 0;
    for (int i = 0; i < static_cast<int>(Header().Files.size()); ++i) {
        const std::string path = GetFilePath(i);
        const std::size_t n = WindowsLength(path);
        if (n > length) length = n, longest = path;
    }
    if (SystemTakesPath(length, os::LongPathSupport())) return true;
    Outcome = TSetupOutcome::Failed;
    ReportFault("Setup Message Code 268", FillName(TextWithBreaks(tlLongPathsRefused), longest), MB_ICONERROR, false);
    return false;
}

bool TVQExtractorSL::UsesTargetFolder() {
    const TSetupFields& setup = SetupHeader().Setup;
    for (const auto& info : Header().Files)
        if (setup.Folders.empty() || info->Folder() == -1) return true;
    for (const std::string& folder : setup.Folders)
        if (MentionsTargetDir(folder)) return true;
    for (const std::string* text :
         {&setup.Command, &setup.CommandParameters, &setup.UninstallFolder, &setup.AfterUninstallProgram,
          &setup.AfterUninstallParameters, &setup.CopySetupPath})
        if (MentionsTargetDir(*text)) return true;
    return false;
}

bool TVQExtractorSL::AcceptSwitches() {
    if (!TVQExtractor::AcceptSwitches()) return false;
    if (!Switches.HasTargetFolder) return true;
    const std::string windows = WindowsDirectory();
    const std::string system = SystemDirectory();
    const std::vector<std::string> forbidden = {windows, system, ExpandMacros("<SystemDir>"), UninstallerPath()};
    // The text as given (a relative path, a ".." part), then the folder it
    // names: "C:\windows." and "C:\PROGRA~1\.." are the folders that
    // Windows opens for them, whatever their spelling.
    std::string why = CheckTargetFolderSwitch(Switches.TargetFolder, forbidden);
    if (why.empty()) why = CheckTargetFolderSwitch(CanonicalPath(Switches.TargetFolder), forbidden);
    if (!why.empty())
        return Refuse("Command Line Code 270",
                      "The folder given with /D= cannot be used: " + why + ".\r\n\r\n" + Switches.TargetFolder);
    // A folder that changes nothing must not end in a reported success.
    if (!UsesTargetFolder())
        return Refuse("Command Line Code 270",
                      "This package puts all of its files into folders of its own, so /D= cannot change where it "
                      "installs.");
    return true;
}

void TVQExtractorSL::CollectUninstallTexts() {
    // Only what differs from the uninstaller's own English: a package that
    // words nothing its own way leaves the data file as it always was.
    Uninstall.Texts.Clear();
    // A classic package's data file is the classic one: no texts section.
    if (!PackageAdditions) return;
    // Its Cancel and OK are the package's; its Yes and No those of the
    // licence, since the question buttons may be worded for the welcome.
    static const char* const kButtons[] = {"Cancel", "OK"};
    for (int i = 14; i <= 15; ++i)
        if (i < MessageTexts.Count() && !MessageTexts[i].empty() && MessageTexts[i] != kButtons[i - 14])
            Uninstall.Texts.Add(std::to_string(i) + "=" + MessageTexts[i]);
    for (const TTextLineInfo& line : TextLines()) {
        const bool shown = IsUninstallerText(line.Index) || line.Index == tlInformationCaption ||
                           line.Index == tlConfirmationCaption || line.Index == tlErrorCaption ||
                           line.Index == tlLicenseYes || line.Index == tlLicenseNo;
        if (shown && line.Index < MessageTexts.Count() && !MessageTexts[line.Index].empty())
            Uninstall.Texts.Add(std::to_string(line.Index) + "=" + MessageTexts[line.Index]);
    }
    // The language they are in, when the setup named its languages: they
    // make the uninstaller speak the one the product was installed in,
    // whatever the UI language when it runs; this line records which.
    if (!Language.empty()) Uninstall.Texts.Add(std::to_string(tlLanguages) + "=" + Language);
    // No code page goes with them: the texts are UTF-8 by now, as is the
    // data file, whatever the package was written in.
}

std::string TVQExtractorSL::ExpandTexts(const std::string& text) const {
    return ReplaceAll(ReplaceAll(text, "<ProductName>", GetMessageText(1)), "<SetupName>", GetMessageText(0));
}

void TVQExtractorSL::Hook(TClientHook hook) { ClientDll.CallHook(hook); }

std::string TVQExtractorSL::GetFilePath(int index) {
    TFileInfo& info = Header().GetFileInfo(index);
    const auto& folders = SetupHeader().Setup.Folders;
    if (folders.empty() || info.Folder() == -1) return JoinPath(TargetFolder, info.Name);
    if (info.FolderIndex >= folders.size())
        Raise<EFCreateError>("File \"" + info.Name + "\" names folder " + std::to_string(info.FolderIndex) +
                             ", which the package does not have");
    return JoinPath(folders[info.FolderIndex], info.Name);
}

std::string TVQExtractorSL::RootFolderOf(const TFileInfo& info) {
    const auto& folders = SetupHeader().Setup.Folders;
    if (folders.empty() || info.Folder() == -1 || info.FolderIndex >= folders.size()) return TargetFolder;
    return folders[info.FolderIndex];
}

bool TVQExtractorSL::RecordsTargetFiles() {
    // Without this a product in a chosen folder could never be removed:
    // its files have no folder of the list whose mask bit could be set.
    return (Header().Flags & pfRegisterUninstall) != 0;
}

bool TVQExtractorSL::PrepareFile(std::string& path, TFileInfo& info) {
    skipped_ = false;
    // After a crash of the client library no file is written any more: the
    // run ends once the extraction loop is left (Execute says why).
    keptExisting_ = false;
    if ((Header().Flags & pfClientLib) && !ClientDll.GetExtractedFileName(path)) {
        skipped_ = true;
        return false;
    }
    if (KeepsExisting(info, path, keptWhy_)) {
        keptExisting_ = true;
        return false;
    }
    const TSetupFields& setup = SetupHeader().Setup;
    const bool listed = !setup.Folders.empty() && info.Folder() != -1 && info.FolderIndex < setup.Folders.size();
    const bool record = listed ? HasBit(setup.UninstallFolderMask, info.FolderIndex) : RecordsTargetFiles();
    TStringList created;
    bool ok = true;
    if (listed) {
        Undo.BeforeFolders(setup.Folders[info.FolderIndex]);
        ok = ForceFolders(setup.Folders[info.FolderIndex], &created);
    }
    // A name with a subfolder ("sub\file.txt") gets that subfolder too.
    std::string dir = ExtractFilePath(path);
    if (ok && !dir.empty()) {
        Undo.BeforeFolders(dir);
        ok = ForceFolders(dir, &created);
    }
    for (int i = 0; i < created.Count(); ++i) {
        Undo.FolderCreated(created[i]);
        if (record) Uninstall.Folders.Add(created[i]);
    }
    if (!ok) Raise<EFCreateError>("Cannot create the folder of \"" + path + "\"");
    return true;
}

void TVQExtractorSL::BeforeWriteFile(std::string& path) {
    TVQExtractor::BeforeWriteFile(path);
    // A file that was there before has an owner of its own, which a shared
    // file's count must keep (uninstall registration). It is replaced, never
    // deleted first: the write path keeps it as a backup until the run ends.
    if (FileAttributesAt(path) != INVALID_FILE_ATTRIBUTES) Uninstall.PreexistingFiles.insert(LowerCase(path));
}

void TVQExtractorSL::AfterWriteFile(const std::string& path, TFileInfo& info) {
    // A file the client library skipped was not written: it is neither
    // recorded for uninstall nor given the package's time.
    if (skipped_) {
        Note("File Code 271", "Skipped by the client library: " + path);
        return;
    }
    // A file the package's flags keep is the customer's (or a newer one):
    // untouched, and recorded only as far as an earlier setup recorded it.
    if (keptExisting_) {
        Note("File Code 271", "Kept: " + path + " (" + keptWhy_ + ")");
        return;
    }
    const TSetupFields& setup = SetupHeader().Setup;
    const bool listed = !setup.Folders.empty() && info.Folder() != -1;
    const bool recorded = AfterFlaggedFile(path, info);
    if (recorded && (listed ? HasBit(setup.UninstallFolderMask, info.FolderIndex) : RecordsTargetFiles())) {
        // A file in use was written under a temporary name that becomes the
        // real one at the next start; uninstall must remove the real one.
        int last = Sources.Count() - 1;
        bool replacement = last >= 0 && last < Targets.Count() && Sources[last] == path;
        Uninstall.Files.Add(replacement ? Targets[last] : path);
    }
    if (setup.StampFileTimes) SetFileTimes(path, setup.FileTime, 0, setup.FileTime);
    ExtractedFiles.Add(path);
    {
        int last = Sources.Count() - 1;
        bool inUse = last >= 0 && last < Targets.Count() && Sources[last] == path;
        Note("File Code 271", inUse
                                  ? "Written beside the file in use, to replace it at the next start: " + Targets[last]
                                  : "Written: " + path);
    }
}

namespace {
// A library file held open for reading only, so that nobody can change,
// replace or delete it until it is loaded.
struct TLibraryHold {
    HANDLE handle = INVALID_HANDLE_VALUE;
    TLibraryHold() = default;
    TLibraryHold(const TLibraryHold&) = delete;
    TLibraryHold& operator=(const TLibraryHold&) = delete;
    ~TLibraryHold() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// Decodes a library the package carries into a new file at path (in the
// setup's private folder), holds it (see TLibraryHold) after checking that
// it still holds the decoded bytes, and, with `load`, loads it by its full
// path. Raises with the cause.
HMODULE UnpackLibrary(HMODULE package, const char* resource, const std::string& path, TLibraryHold& hold,
                      bool load = true) {
    if (!TResourceStream::Exists(package, resource))
        Raise<EReadError>(std::string("the package has no ") + resource + " resource");
    TFileInfo library;
    library.Compressed = 1;
    TMemoryStream bytes;
    try {
        DecodeResourceToStream(package, resource, bytes, library, std::string());
        // New: whatever lies at the name already is not written through.
        os::FileHandle created = os::FileCreateNew(path);
        if (created == os::kInvalidHandle) Raise<EFCreateError>(path + ": " + os::LastErrorText());
        TFileStream out(created, path);
        out.WriteBuffer(bytes.Memory(), static_cast<std::int32_t>(bytes.GetSize()));
    } catch (const std::exception& e) {
        Raise<EReadError>(std::string(resource) + " cannot be unpacked: " + e.what());
    }
    // The loader opens the file by its name: from here until it is loaded
    // the file can only be read, and it must still be what was written.
    hold.handle = CreateFileAt(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    if (hold.handle == INVALID_HANDLE_VALUE)
        Raise<EReadError>(std::string(resource) + " cannot be held (error " + std::to_string(GetLastError()) + ")");
    std::string back(static_cast<std::size_t>(bytes.GetSize()) + 1, '\0');
    DWORD got = 0;
    if (!ReadFile(hold.handle, back.data(), static_cast<DWORD>(back.size()), &got, nullptr) || got != bytes.GetSize() ||
        std::memcmp(back.data(), bytes.Memory(), got) != 0)
        Raise<EReadError>(std::string(resource) + " was changed after it was unpacked");
    if (!load) return nullptr;
    HMODULE module = LoadLibraryW(TWide(path));
    if (!module)
        Raise<EOSError>(std::string(resource) + " cannot be loaded (error " + std::to_string(GetLastError()) + ")");
    return module;
}
}  // namespace

bool TVQExtractorSL::ReadHeader(TStream& stream) {
    if (!TVQExtractor::ReadHeader(stream)) return false;
    const bool dialogs = (Header().Flags & pfDialogsLib) != 0, client = (Header().Flags & pfClientLib) != 0;
    if (!dialogs && !client) return true;
    try {
        // A folder of the setup's own making, with a name nobody can know
        // in advance: no other process can put its code where the setup
        // loads the libraries from.
        PrivateFolder();
        if (dialogs) {
            DialogsLibraryPath = LibraryFolder + "ResLib.Dll";
            TLibraryHold hold;
            DialogsLibrary = UnpackLibrary(PackageModule, "DIALOGS", DialogsLibraryPath, hold);
            ResourceModule = DialogsLibrary;
        }
        if (client) {
            ClientLibraryPath = LibraryFolder + "uxSetupClient.Dll";
            // Loaded by the client object alone: its start-up code runs
            // under the same guard as its hooks.
            TLibraryHold hold;
            UnpackLibrary(PackageModule, "CLIENT_DLL", ClientLibraryPath, hold, false);
            if (!ClientDll.Load(ClientLibraryPath)) {
                if (ClientDll.Crashed()) Raise<EOSError>(ClientDll.CrashError().Text());
                Raise<EOSError>("CLIENT_DLL cannot be loaded (error " + std::to_string(GetLastError()) + ")");
            }
        }
    } catch (const std::exception& e) {
        std::string cause = std::string("The setup cannot prepare its libraries: ") + e.what() + ".";
        if (SilentMode) LogEvent(8, "Initialization Code 258", cause);
        LogShownError("Initialization Code 258", cause);
        ShowMessageBox(HostWindow, InOwnWords(cause), GetText(tlErrorCaption), MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    return true;
}

void TVQExtractorSL::ConvertTexts(unsigned codePage) {
    TVQExtractor::ConvertTexts(codePage);
    TSetupFields& setup = SetupHeader().Setup;
    if (codePage != CP_UTF8) {
        auto convert = [codePage](std::string& text) { text = FromCodePage(text, codePage); };
        for (std::string* text : {&setup.FixedTargetFolder, &setup.Command, &setup.CommandParameters,
                                  &setup.UninstallFolder, &setup.UninstallIcon, &setup.AfterUninstallProgram,
                                  &setup.AfterUninstallParameters, &setup.CopySetupPath, &setup.CopySetupRegKey})
            convert(*text);
        for (auto* list : {&setup.Folders, &setup.RemoveProducts, &setup.ComponentNames, &setup.ManifestLines})
            for (std::string& text : *list) convert(text);
    }
    for (std::string& folder : setup.Folders) folder = CanonicalFolder(ExpandMacros(folder));
    // The setup INF file is a file of the package, in the same code page.
    InfFile.CodePage = codePage;
    // A damaged table raises: the package is refused before anything is
    // asked or written.
    fileFlags_.clear();
    if (PackageAdditions && tlFileFlags < MessageTexts.Count())
        fileFlags_ = ParseFileFlags(MessageTexts[tlFileFlags], Header().Files.size());
}

bool TVQExtractorSL::ShowWelcome() {
    std::string welcome = GetMessageText(3);
    if (HostWindow || welcome.empty()) return true;
    std::string text = ConvertLineBreaks(ExpandTexts(welcome));
    std::string caption = ConvertLineBreaks(ExpandTexts(GetMessageText(2)));
    if (SilentMode) {
        LogEvent(0, "Welcome Message Code 262", text);
        return true;
    }
    return AskConfirm(caption, text, GetMessageText(12), GetMessageText(13));
}

bool TVQExtractorSL::GetTargetFolder() {
    const TSetupFields& setup = SetupHeader().Setup;
    const bool fixed = (Header().Flags & pfFixedFolder) != 0;
    const bool asking = (Header().Flags & pfAskFolder) && !SilentMode;
    if (fixed && !folderReadBack_) {
        TargetFolder = ExpandMacros(setup.FixedTargetFolder);
        if (TargetFolder.find(':') == std::string::npos)
            TargetFolder = JoinPath(ExtractFilePath(ProgramPath()), TargetFolder);
    }
    // A per-user run installs inside the user's profile: a folder of the
    // package elsewhere (Program Files) gives way to the user's programs.
    if (userScope_ && !folderReadBack_ && !InUserProfile(TargetFolder)) TargetFolder = UserProductFolder();
    if (asking && (Header().Flags & pfFolderPage) && !folderReadBack_) TargetFolder = ProposedFolder();
    if (!TVQExtractor::GetTargetFolder()) return false;
    // The fixed folder is made only when it is the folder finally used (or
    // the one chosen in its place): choosing another leaves no empty folder.
    if (fixed || userScope_) MakeTargetFolder();
    return true;
}

void TVQExtractorSL::MakeTargetFolder() {
    TStringList created;
    Undo.BeforeFolders(TargetFolder);
    ForceFolders(TargetFolder, &created);
    for (int i = 0; i < created.Count(); ++i) {
        Undo.FolderCreated(created[i]);
        if (RecordsTargetFiles()) Uninstall.Folders.Add(created[i]);
    }
}

void TVQExtractorSL::TargetFolderKnown() {
    // "<TargetDir>" is an addition: to a classic package it is a word like
    // any other, left as it stands.
    if (!PackageAdditions) return;
    SetTargetDirMacro(TargetFolder);
    for (std::string& folder : SetupHeader().Setup.Folders)
        if (HasTargetDirMacro(folder)) folder = CanonicalFolder(ExpandMacros(folder));
    // The uninstall fields were read before any folder was chosen.
    const TSetupFields& setup = SetupHeader().Setup;
    if (HasTargetDirMacro(setup.UninstallFolder) || HasTargetDirMacro(setup.AfterUninstallProgram) ||
        HasTargetDirMacro(setup.AfterUninstallParameters))
        PrepareUninstall();
}

bool TVQExtractorSL::CheckAccessRights() {
    if (!SetupHeader().Setup.CheckAccess) return true;
    // A per-user run needs only what is the user's: the target folder is
    // checked as it is made.
    if (userScope_) return CanWriteRegistryKey(HKEY_CURRENT_USER, "Software");
    return ux::CheckWriteAccess();
}

bool TVQExtractorSL::AcceptLicense() {
    Hook(TClientHook::BeforeAcceptLicense);
    bool result = true;
    std::string licence = GetMessageText(20);
    if (!licence.empty()) {
        if (SilentMode) LogEvent(0, "Accept License Code 263", "License Accepted");
        else
            // A classic package's dialog keeps its template's caption,
            // question and buttons (empty texts leave them).
            result = PackageAdditions ? ux::ShowLicense(ConvertLineBreaks(licence), GetText(tlLicenseCaption),
                                                        TextWithBreaks(tlLicenseQuestion), GetText(tlLicenseYes),
                                                        GetText(tlLicenseNo))
                                      : ux::ShowLicense(ConvertLineBreaks(licence), "", "", "", "");
        if (!result) Outcome = TSetupOutcome::StoppedByPerson;
    }
    Hook(TClientHook::AfterAcceptLicense);
    return result;
}

bool TVQExtractorSL::PrepareUninstall() {
    if (!(Header().Flags & pfRegisterUninstall)) return true;
    const TSetupFields& setup = SetupHeader().Setup;
    Uninstall.ProgramName = GetMessageText(1);
    Uninstall.Undo = &Undo;
    Uninstall.UninstallIcon = setup.UninstallIcon;
    Uninstall.AfterUninstall = ExpandMacros(setup.AfterUninstallProgram);
    Uninstall.AfterUninstallParams = ExpandMacros(setup.AfterUninstallParameters);
    UninstallDataPath = JoinPath(ExpandMacros(setup.UninstallFolder), GetMessageText(1) + ".del");
    return true;
}

bool TVQExtractorSL::RemoveExistingProducts() {
    for (const std::string& entry : SetupHeader().Setup.RemoveProducts) {
        std::string name = ReplaceAll(entry, "<ProductName>", GetMessageText(1));
        std::string command = TUninstallINF::GetUninstallCommand(name);
        if (!command.empty()) {
            // The person who runs an unattended upgrade built for it has
            // decided already: the earlier product goes without a question.
            if (SilentMode && (Header().Flags & pfRemoveSilently)) {
                if (!RemoveProductSilently(name)) return false;
                PumpMessages();
                continue;
            }
            std::string question = FillName(TextWithBreaks(tlRemoveQuestion), name);
            if (SilentMode) LogEvent(8, "Setup Message Code 262", question);
            if (ux::AskConfirm(GetMessageText(0), question, GetMessageText(12), GetMessageText(13))) {
                PumpMessages();
                RunAndWait(std::string(), command, SW_SHOWNORMAL, false, nullptr);
            }
        }
        PumpMessages();
    }
    return true;
}

bool TVQExtractorSL::RemoveProductSilently(const std::string& name) {
    const std::string command = TUninstallINF::GetQuietUninstallCommand(name);
    if (command.empty())
        LogEvent(8, "Setup Message Code 262",
                 "Cannot remove " + name + " unattended: its entry has no silent uninstall command.");
    Note("Remove Product Code 277", "Removing " + name + ": " + command);
    const std::int32_t code = RunAndWait(std::string(), command, SW_HIDE, false, nullptr);
    Note("Remove Product Code 277",
         "The uninstaller of " + name + " ended with exit code " + std::to_string(code) + ".");
    if (code != 0 && code != kExitRestartPending)
        LogEvent(8, "Setup Message Code 262",
                 "Cannot remove " + name + " unattended: its uninstaller failed with exit code " +
                     std::to_string(code) + ".");
    // Some uninstallers start a copy of themselves and return at once: the
    // product is gone when its entry is.
    for (DWORD waited = 0; TUninstallINF::IsRegistered(name); waited += 250) {
        if (waited >= RemoveWaitMs)
            LogEvent(8, "Setup Message Code 262",
                     "Cannot remove " + name + " unattended: its entry is still there after " +
                         std::to_string(RemoveWaitMs / 1000) + " seconds.");
        WaitWithCallback(250, [](std::uint32_t) { PumpMessages(); });
    }
    if (code == kExitRestartPending) {
        // Removed, with files that go at the next start: so does this setup.
        RestartPending = true;
        Note("Remove Product Code 277", name + " is removed; some of its files go when the computer restarts.");
    }
    return true;
}

bool TVQExtractorSL::InstallComponents() { return true; }

bool TVQExtractorSL::ProcessSetupInf() {
    const TSetupFields& setup = SetupHeader().Setup;
    // Links go to every user's folders, unless the product is one user's:
    // the common desktop and start menu are the machine's.
    InfFile.SetAllUsers(!userScope_);
    if (setup.InfFileIndex == -1) return true;
    if (setup.InfFileIndex < 0 || static_cast<std::size_t>(setup.InfFileIndex) >= Header().Files.size()) {
        // Said in the log or a box, then the setup fails and cleans up.
        std::string cause = "The setup INF file is file record " + std::to_string(setup.InfFileIndex) +
                            ", which the package does not have.";
        ReportFault("Setup Message Code 261", cause);
        return false;
    }
    if (!SilentMode && setup.AskAllUsers && !userScope_ &&
        ShowMessageBox(nullptr, TextWithBreaks(tlAllUsersQuestion), GetText(tlConfirmationCaption),
                       MB_ICONQUESTION | MB_YESNO) == IDNO)
        InfFile.SetAllUsers(false);
    try {
        InfFile.OnActionContext = this;
        InfFile.OnAction = [](void* self, const std::string& action) {
            static_cast<TVQExtractorSL*>(self)->Note("Setup INF Code 274", action);
        };
        return InfFile.Execute(GetFilePath(setup.InfFileIndex));
    } catch (const Exception&) {
        // A registry value that cannot be written, a number that is none, a
        // macro that cannot be resolved: the setup fails like for a
        // malformed line, and its clean-up and final message still happen.
        return false;
    }
}

bool TVQExtractorSL::ExecuteCommand() {
    Hook(TClientHook::BeforeExecuteCommand);
    const TSetupFields& setup = SetupHeader().Setup;
    if (Targets.Count() > 0) {
        // Replacing a file at the next start takes administrator rights: a
        // file that could not be scheduled was not written, and its new
        // content is not left behind.
        std::vector<int> failed = ScheduleReplaceAtReboot(Sources, &Targets);
        for (int i : failed) {
            DeleteFileAt(Sources[i]);
            ReportFault("Setup Extract Files Code 261", WriteErrorMessage(Targets[i]), MB_ICONERROR, false);
        }
        if (failed.size() < static_cast<std::size_t>(Targets.Count())) {
            // Complete, but only once the computer restarts.
            RestartPending = true;
            for (int i = 0; i < Targets.Count(); ++i)
                if (std::find(failed.begin(), failed.end(), i) == failed.end())
                    Note("File Code 271", "Scheduled to replace at the next start: " + Targets[i]);
            const std::string text = TextWithBreaks(tlLockedFiles);
            NoticeOrLog(0, "Locked Files Code 260", text, tlInformationCaption);
        }
        if (!failed.empty()) {
            Hook(TClientHook::AfterExecuteCommand);
            return false;
        }
    } else if (Header().Flags & pfRunCommand) {
        std::string program = ExpandMacros(setup.Command);
        std::string parameters = ExpandMacros(setup.CommandParameters);
        std::string quoted = setup.CommandParameters.empty() ? std::string() : QuoteProgram(parameters);
        Note("Package Command Code 276", "Running: " + program + (parameters.empty() ? "" : " " + parameters));
        if (Header().Flags & pfWaitCommand) {
            std::int32_t code = RunAndWait(program, parameters, SW_SHOWNORMAL, false, nullptr);
            Note("Package Command Code 276",
                 code == -1 ? "The package command could not be started."
                            : "The package command ended with exit code " + std::to_string(code) + ".");
        } else if (LowerCase(ExtractFileExt(program)) == ".exe") {
            HINSTANCE started = ShellExecuteW(nullptr, L"open", TWide(program),
                                              TWide(quoted.empty() ? nullptr : quoted.c_str()), nullptr, SW_SHOWNORMAL);
            Note("Package Command Code 276", reinterpret_cast<INT_PTR>(started) > 32
                                                 ? "The package command was started; the setup does not wait for it."
                                                 : "The package command could not be started.");
        } else {
            bool started = StartProgram(program, quoted, std::string());
            Note("Package Command Code 276", started
                                                 ? "The package command was started; the setup does not wait for it."
                                                 : "The package command could not be started.");
        }
    }
    Hook(TClientHook::AfterExecuteCommand);
    return true;
}

bool TVQExtractorSL::DeleteTempFiles() {
    Hook(TClientHook::BeforeDeleteTempFiles);
    const TSetupFields& setup = SetupHeader().Setup;
    if ((Header().Flags & pfDeleteTemp) && setup.TempFolderIndex != -1) {
        for (int i = 0; i < static_cast<int>(Header().Files.size()); ++i)
            if (Header().GetFileInfo(i).Folder() == setup.TempFolderIndex) TempFiles.Add(GetFilePath(i));
    }
    for (int i = 0; i < TempFiles.Count(); ++i) DeleteFileAt(TempFiles[i]);
    Hook(TClientHook::AfterDeleteTempFiles);
    return true;
}

void TVQExtractorSL::CopySetupProgram() {
    try {
        const TSetupFields& setup = SetupHeader().Setup;
        std::string source = PackagePath.empty() ? ProgramPath() : PackagePath;
        if (LowerCase(ExtractFileExt(source)) != ".exe") return;
        std::string product = GetMessageText(1);
        std::string dest = ExpandMacros(ReplaceAll(setup.CopySetupPath, "<ProductName>", product));
        std::string key = ReplaceAll(setup.CopySetupRegKey, "<ProductName>", product);
        ForceFolders(ExtractFilePath(dest));
        if (!CopyFileW(TWidePath(source), TWidePath(dest), FALSE)) return;
        SetFileTimes(dest, setup.FileTime, 0, setup.FileTime);
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(key, true)) reg.WriteString("", dest);
    } catch (const std::exception&) {
        // A copy of the setup program is a convenience; its failure is not
        // the setup's.
    }
}

bool TVQExtractorSL::InstallUninstaller(std::string& cause) {
    // A per-user run puts its own uninstaller (asInvoker) beside the data
    // file, in the product's folder, and records it for removal; the
    // machine's shared one stays in the system folder.
    const char* resource = userScope_ ? "UNINSTALLER_USER" : "UNINSTALLER";
    // A packed setup's uninstaller is its loader around this very engine:
    // it carries the rest, and puts its own engine in.
    const char* joined = userScope_ ? UX_USER_UNINSTALLER_RESOURCE : UX_UNINSTALLER_RESOURCE;
    const bool packed = TResourceStream::Exists(PackageModule, joined);
    if (packed) resource = joined;
    // Setups built before the uninstaller existed do not carry it.
    if (!TResourceStream::Exists(PackageModule, resource)) {
        if (!userScope_) return true;
        cause = "This setup carries no uninstaller for a product of the current user.";
        return false;
    }
    const std::string target = userScope_ ? JoinPath(ExtractFilePath(UninstallDataPath), "uxUninst.exe")
                                          : ExpandMacros("<SystemDir>\\uxUninst.exe");
    if (userScope_) {
        Uninstall.Uninstaller = target;
        if (Uninstall.Files.IndexOf(target) < 0) Uninstall.Files.Add(target);
    }
    const bool present = FileExists(target);
    // Written beside its target first: a half-written uninstaller never
    // takes the place of a working one, and the move stays on one volume.
    std::string temp;
    try {
        OpenJournal();
        temp = CreateRunFile(ExtractFilePath(target), false, nullptr, Journal.Noter(TJournalEntry::Temporary),
                             Journal.Noter(TJournalEntry::Withdrawn));
        TFileInfo coded;
        coded.Compressed = 1;
        if (packed) {
            TMemoryStream split;
            DecodeResourceToStream(PackageModule, resource, split, coded, std::string());
            TResourceStream engine(PackageModule, UX_ENGINE_RESOURCE);
            const std::string program = JoinUninstaller(split.Bytes(), engine.Bytes());
            TFileStream out(temp, os::fmCreate);
            out.WriteBuffer(program.data(), static_cast<std::int32_t>(program.size()));
        } else {
            DecodeResourceToFile(PackageModule, resource, temp, coded, std::string());
        }
    } catch (const std::exception& e) {
        if (!temp.empty()) DeleteFileAt(temp);
        cause = "The uninstaller cannot be written to \"" + target + "\": " + e.what() + ".";
        return present;
    }
    if (present && NotOlder(ReadFileVersion(target), ReadFileVersion(temp))) {
        DeleteFileAt(temp);
        return true;
    }
    // Part of the run: a run that fails from here on takes the uninstaller
    // back with the rest (the older copy returns, a new one goes).
    if (present) {
        SetFileAttributesW(TWidePath(target), FILE_ATTRIBUTE_ARCHIVE);
        Undo.BeforeFileWrite(target);
    } else {
        Undo.BeforeCreate(target);
    }
    if (MoveFileAt(temp, target, MOVEFILE_REPLACE_EXISTING)) {
        if (!present) Undo.FileCreated(target);
        return true;
    }
    // In use (an uninstaller running right now): the new copy takes its
    // place at the next start, the old one serves until then.
    const DWORD error = GetLastError();
    if (present && MoveFileAt(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT)) return true;
    DeleteFileAt(temp);
    cause = "The uninstaller cannot be written to \"" + target + "\" (error " + std::to_string(error) + ").";
    return present;
}

void TVQExtractorSL::RunComponentFiles() {
    const TSetupFields& setup = SetupHeader().Setup;
    if (setup.RunFolderIndex == -1) return;
    RunList.Clear();
    for (int i = 0; i < static_cast<int>(Header().Files.size()); ++i)
        if (Header().GetFileInfo(i).Folder() == setup.RunFolderIndex) RunList.Add(GetFilePath(i));
    if (RunList.Count() == 0) return;
    auto step = [this, &setup](TProgressDlg* dialog) {
        int share = 100 / RunList.Count();
        for (int k = 0; k < RunList.Count(); ++k) {
            if (!SilentMode && dialog) {
                // 5 ahead of the files' shares: 25 files would report 101.
                dialog->SetProgress(std::min(100, k * share + 5));
                PumpMessages();
            }
            const std::string& path = RunList[k];
            if (!path.empty() && FileAttributesAt(path) != INVALID_FILE_ATTRIBUTES) {
                TWide file(path);
                SHELLEXECUTEINFOW info = {};
                info.cbSize = sizeof info;
                info.fMask = SEE_MASK_NOCLOSEPROCESS;
                info.lpVerb = L"open";
                info.lpFile = file;
                info.nShow = SW_HIDE;
                if (ShellExecuteExW(&info) && info.hProcess) {
                    while (WaitForSingleObject(info.hProcess, 100) == WAIT_TIMEOUT) PumpMessages();
                    CloseHandle(info.hProcess);
                }
                if (setup.DeleteAfterRun) DeleteFileAt(path);
            }
        }
        if (!SilentMode && dialog) dialog->CloseProgress(true);
    };
    if (SilentMode) {
        step(nullptr);
        return;
    }
    PostHostNotify(6);
    (new TProgressDlg(nullptr, GetMessageText(0), GetText(tlComponentsProgress), GetMessageText(14), step, false))
        ->Execute();
    PostHostNotify(7);
}

bool TVQExtractorSL::Execute() {
    try {
        return ExecuteSteps();
    } catch (const EClientCrash& crash) {
        // The client library faulted: it is not called again, the files the
        // run made temporarily go, the cause is said (a fatal log entry in a
        // silent run, an error box otherwise), and the run fails with exit
        // code 8.
        try {
            DeleteTempFiles();
        } catch (const std::exception&) {
        }
        ReportFault("Setup Message Code 261", "Setup aborted: " + crash.Text() + ".");
        PostHostNotify(10);
        throw;
    }
}

bool TVQExtractorSL::LockProduct() {
    // The product's name; the setup's own when the package names none.
    std::string product = GetMessageText(1);
    if (product.empty()) product = GetMessageText(0);
    if (productLock_.Acquire(product)) return true;
    Outcome = PackageAdditions ? TSetupOutcome::Busy : TSetupOutcome::Failed;
    const std::string text = FillName(TextWithBreaks(tlSetupRunning), product);
    // Logged as a failure; the exit code is the outcome's.
    if (SilentMode) LogPlainEvent(8, "Setup Message Code 267", text);
    else ux::ShowNotify(GetText(tlInformationCaption), text, GetMessageText(15));
    return false;
}

namespace {
// Whether the package holds zlib-coded data: a file record coded so (any
// coding but LZMA), or a library it carries in the classic coding.
bool HoldsZlibData(HMODULE module, const std::vector<std::unique_ptr<TFileInfo>>& files) {
    for (const auto& f : files)
        if (f->Compressed != 0 && !IsLzmaRecord(*f)) return true;
    for (const char* name : {"DIALOGS", "CLIENT_DLL", "UNINSTALLER", "UNINSTALLER_USER", UX_UNINSTALLER_RESOURCE,
                             UX_USER_UNINSTALLER_RESOURCE, kLanguageTablesResource}) {
        if (!TResourceStream::Exists(module, name)) continue;
        TResourceStream resource(module, name);
        char first[4] = {};
        const std::int32_t n = resource.Read(first, sizeof first);
        if (n > 0 && std::strcmp(CarriedLibraryCoding(first, n), "zlib") == 0) return true;
    }
    return false;
}
}  // namespace

bool TVQExtractorSL::AcceptsCodings() {
    if (!HoldsZlibData(PackageModule, SetupHeader().Files)) return true;
    Outcome = TSetupOutcome::Failed;
    NoticeOrLog(8, "Setup Message Code 266", SilentMode ? kNoInflaterText : InOwnWords(kNoInflaterText),
                tlErrorCaption);
    return false;
}

bool TVQExtractorSL::ExecuteSteps() {
    const TSetupFields& setup = SetupHeader().Setup;
    // 0. A package that names components, carried by a stub without the
    // component setup (a build with the wrong stub), is refused before
    // anything is asked or written: skipping them would report an
    // incomplete product as installed.
    if (!setup.ComponentNames.empty() && !HasComponentSetup()) {
        Outcome = TSetupOutcome::Failed;
        const std::string text =
            "This setup needs shared components, but its program was built without the component setup. "
            "Please contact the product vendor.";
        NoticeOrLog(8, "Setup Message Code 266", SilentMode ? text : InOwnWords(text), tlErrorCaption);
        return false;
    }
    // 1. For whom, then the access rights that this needs: without them
    //    nothing else runs.
    if (!ChooseScope()) return false;
    if (!CheckAccessRights()) {
        Outcome = TSetupOutcome::Failed;
        // A silent setup that cannot install must not exit as a success.
        const std::string text = TextWithBreaks(tlAccessRights);
        NoticeOrLog(8, "Setup Message Code 753", text, tlInformationCaption);
        return false;
    }
    // 2. Password, licence, uninstall data, earlier products.
    Hook(TClientHook::BeforeExecute);
    Hook(TClientHook::BeforeGetPassword);
    bool result = GetPassword();
    if (result) {
        Hook(TClientHook::AfterGetPassword);
        result = AcceptLicense() && PrepareUninstall() && RemoveExistingProducts();
    }
    // 3. Target folder, extraction, components, setup INF.
    bool extracted = false;
    if (result) {
        // A folder given with /D= takes the place of the prompt and of the
        // fixed folder; the client library still sees it first.
        // One spelling of the folder for everything that records, counts or
        // compares its paths: the long one.
        if (Switches.HasTargetFolder) TargetFolder = NormalTargetFolder(CanonicalPath(Switches.TargetFolder));
        ClientDll.SetBufferText(TargetFolder);
        Hook(TClientHook::BeforeGetTargetFolder);
        bool folderKnown;
        if (ClientDll.Loaded && !ClientDll.BufferText().empty()) {
            // The client library chose the folder: no prompt.
            TargetFolder = ClientDll.BufferText();
            folderKnown = true;
        } else if (Switches.HasTargetFolder) {
            // Made like a fixed folder, so that undo and uninstall take it
            // away with the files.
            MakeTargetFolder();
            folderKnown = true;
        } else {
            ReadBackFolder();
            folderKnown = GetTargetFolder();
        }
        if (folderKnown) {
            TargetFolderKnown();
            if (!TargetFolder.empty())
                Note("Target Folder Code 270", "Target folder: " + TargetFolder + " (" + FolderOrigin() + ")");
            if (UsesTargetFolder()) Uninstall.TargetFolder = TargetFolder;
            Hook(TClientHook::AfterGetTargetFolder);
            Hook(TClientHook::BeforeExtractFiles);
            extracted = true;
            result = PathsFitSystem() && RunExtraction();
            // A crash in GetExtractedFileName stopped the writing of files;
            // it ends the run here (and the run is taken back).
            if (ClientDll.Crashed()) throw ClientDll.CrashError();
            // A host that stops the extraction leaves the setup going, as
            // hosts expect; a person's Cancel or an error box stops it.
            if (ExtractionCancelled && Outcome != TSetupOutcome::Installed) result = false;
            if (result) {
                Hook(TClientHook::AfterExtractFiles);
                result = InstallComponents() && ProcessSetupInf();
            }
        } else {
            result = false;
        }
    }
    // A run that stops once its files began to arrive is taken back, so
    // that no half product stays behind (an earlier version comes back). A
    // classic package first runs what it always ran after a failure (below).
    bool undone = PackageAdditions && extracted && !result && RollBack();
    // 4. Clean-up, whatever happened above.
    Hook(TClientHook::BeforeDeleteTempFiles);
    DeleteTempFiles();
    Hook(TClientHook::AfterDeleteTempFiles);
    Hook(TClientHook::BeforeTerminate);
    // 5.-7. Uninstall data, copy of the setup, component installers.
    if (result && (Header().Flags & pfRegisterUninstall)) {
        std::string cause;
        try {
            // The uninstaller first: an entry in the list of programs must
            // not name a program that is not there.
            result = InstallUninstaller(cause);
            // A new copy that could not be written while one is there
            // already: that one serves, and the log says why it stayed.
            if (result && !cause.empty()) Note("Uninstall Code 275", cause + " The uninstaller already there serves.");
            if (result) {
                CollectUninstallTexts();
                Uninstall.Save(UninstallDataPath);
                Note("Uninstall Code 275", "Registered for uninstall as \"" + Uninstall.ProgramName +
                                               "\"; uninstall data file: " + UninstallDataPath);
            }
        } catch (const Exception& e) {
            // Uninstall could not be registered: the setup is not complete.
            result = false;
            cause = "The uninstall information cannot be saved: " + e.Message();
        }
        if (!result) {
            ReportFault("Setup Message Code 261",
                        cause.empty() ? std::string("The uninstall information cannot be saved.") : cause);
            undone = RollBack() || undone;
        }
    }
    if (result) {
        // The run is complete: its changes stay and the old files go. A
        // running program's old file could only step aside: it goes at the
        // next start, which the exit code says (the new file is in place,
        // so there is no locked-files notice and the command still runs).
        TStringList atRestart, left;
        Undo.Commit(&atRestart, &left);
        for (int i = 0; i < atRestart.Count(); ++i) Note("File Code 271", "In use, deleted at the next start: " + atRestart[i]);
        for (int i = 0; i < left.Count(); ++i)
            Note("File Code 271", "In use, and it cannot be scheduled for deletion at the next start: " + left[i]);
        if (atRestart.Count() > 0) RestartPending = true;
        Committed = true;
    }
    if (!result && Outcome == TSetupOutcome::Installed) Outcome = TSetupOutcome::Failed;
    // The product's files and entries are settled: what runs from here on
    // (the run folder's programs, the package's command) may be another
    // setup of this product, a second part, so the product is free for it.
    productLock_.Release();
    // Nothing is copied or started for a setup that stopped before its
    // files were in place (Cancel at the password, a declined licence, no
    // folder), whose extraction was cancelled, or that was taken back.
    if (PackageAdditions) {
        if (extracted && !ExtractionCancelled && !undone) {
            if (setup.CopySetup) CopySetupProgram();
            RunComponentFiles();
        }
    } else {
        // A classic package has these two run after a failure too, as it
        // always had: its vendor may count on them. Then the run is taken
        // back.
        if (setup.CopySetup) CopySetupProgram();
        if (!ExtractionCancelled) RunComponentFiles();
        undone = (extracted && !result && RollBack()) || undone;
    }
    // 8. The host learns that the setup steps are done.
    if (HostWindow) SendHostNotify(8);
    // 9. The package command.
    if (result) {
        result = ExecuteCommand();
        if (result) Hook(TClientHook::AfterExecute);
        if (!result) Outcome = TSetupOutcome::Failed;
    }
    // 10. The final word.
    std::string text = ConvertLineBreaks(result                       ? GetText(tlSetupCompleted)
                                         : undone && PackageAdditions ? GetText(tlNothingInstalled)
                                                                      : GetText(tlSetupAborted));
    if (SilentMode && !result) {
        // The exit code of a silent setup tells failure from success, also
        // when the final message is turned off.
        try {
            LogEvent(8, "Setup Message Code 261", text);
        } catch (const ESilentAbort&) {
        }
    } else if (!(Header().Flags & pfNoFinalMessage)) {
        if (SilentMode) {
            LogEvent(0, "Setup Message Code 261", text);
        } else {
            Note("Setup Message Code 261", text);  // for a log asked for with /LOG=
            ux::ShowNotify(GetText(tlInformationCaption), text, GetMessageText(15));
        }
    }
    PostHostNotify(10);
    return result;
}

}  // namespace ux
