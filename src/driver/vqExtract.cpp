// win32-only
#include "driver/vqExtract.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <set>

#include "base/FileNames.h"
#include "base/ResourceStream.h"
#include "base/ShortString.h"
#include "base/WideText.h"
#include "install/tsUtils.h"
#include "install/uxFileReplace.h"
#include "install/uxSetupUninstInt.h"
#include "install/vqUtils.h"
#include "storage/CarriedLibrary.h"
#include "storage/LzmaBlock.h"
#include "storage/PackageHeader.h"
#include "storage/PackageLanguages.h"
#include "storage/PackageTexts.h"
#include "storage/VirtMemStream.h"
#include "storage/ZLib4.h"
#include "ui/uxSetupDialogsSL.h"
#include "ui/vqFolderDlg.h"

namespace ux {

TSetupSwitches Switches;
unsigned PackageCodePage = CP_ACP;
bool RestartPending = false;
bool RunRefused = false;

namespace {

constexpr std::uint32_t kMemoryGrowth = 0x400000;

// Nearest integer, halves to even.
int RoundEven(double v) {
    int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    double r = std::nearbyint(v);
    std::fesetround(mode);
    return static_cast<int>(r);
}

void PumpBetweenSteps(std::uint32_t) { PumpMessages(); }

// Deletes the setup's own file at path when it goes out of scope, unless
// kept (cleared).
struct TPartFile {
    std::string path;
    ~TPartFile() {
        if (!path.empty()) DeleteRunFile(path);
    }
};

std::string LowerName(const std::string& path) {
    std::string s = ExtractFileName(path);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Moves the package stream to a position; a stream that cannot go there
// (past its end) is reported like any other read failure.
void SeekPackage(TStream& s, std::int64_t pos) {
    if (s.Seek(pos, soFromBeginning) != pos) Raise<EReadError>(kReadErrorText);
}

}  // namespace

// ---- header ----

TVQHeader::~TVQHeader() { ClearFiles(); }

void TVQHeader::WriteExtra(TStream&) {}

void TVQHeader::ReadExtra(TStream&) {}

void TVQHeader::ClearFiles() { Files.clear(); }

bool TVQHeader::ReadFrom(TStream& stream) {
    Error.clear();
    const char* part = "the option bits";
    try {
        const std::uint16_t stored = ReadU16(stream);
        // A package from another writer may have set the bits the classic
        // format leaves unused: only a package with the additions bit has
        // the additions.
        PackageAdditions = HasAdditions(stored);
        Flags = EffectiveFlags(stored);
        // The silent bit holds from here on: whatever fails below must not
        // show a window in a silent run.
        SilentMode = (Flags & pfSilent) != 0 || Switches.Silent;
        part = "the password block";
        PackagePasswordBlockLength = ReadI16(stream);
        if (PackagePasswordBlockLength < 0 || PackagePasswordBlockLength > kMaxPasswordBlock) {
            Error = "the password block is " + std::to_string(PackagePasswordBlockLength) +
                    " bytes long, at most 128 are allowed";
            return false;
        }
        std::memset(PackagePasswordBlock, 0, sizeof PackagePasswordBlock);
        stream.ReadBuffer(PackagePasswordBlock, PackagePasswordBlockLength);
        part = "the file count";
        FileCount = ReadI16(stream);
        ClearFiles();
        for (int i = 0; i < FileCount; ++i) {
            part = "the file records";
            auto info = std::make_unique<TFileInfo>();
            PackageFileRecord(stream, *info);
            ApplyClassicCoding(stored, *info);
            // A slash separates folders as a backslash does; the paths built
            // from the name (folders to create, the file) use backslashes.
            info->Name = BackslashName(info->Name);
            Files.push_back(std::move(info));
        }
        part = "the setup fields";
        ReadExtra(stream);
        return true;
    } catch (const std::exception&) {
        Error = std::string("the package ends inside ") + part;
        return false;
    }
}

TFileInfo& TVQHeader::GetFileInfo(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= Files.size())
        Raise<EReadError>("The package has no file record " + std::to_string(index));
    return *Files[static_cast<std::size_t>(index)];
}

// ---- name rules ----

bool IsSafeRecordName(const std::string& name) { return CheckStoredName(name).empty(); }

// ---- extractor ----

TVQExtractor::TVQExtractor() {
    Undo.Journal = &Journal;
    Undo.Machine = &MachineJournal;
}

TVQExtractor::~TVQExtractor() {
    // A run that ends any other way than through its own steps (a client
    // library that stops it, an error nobody caught) is taken back too.
    if (!Committed) RollBack();
    Journal.Close();
    if (ModuleLoaded && PackageModule) FreeLibrary(PackageModule);
    header_.reset();
}

bool TVQExtractor::RollBack() {
    if (Undo.Empty() && Sources.Count() == 0) return false;
    Undo.Rollback();
    // Nothing waits for the restart any more: its new content goes (the
    // component layer parks its files in the same lists).
    for (int i = 0; i < Sources.Count(); ++i) DeleteRunFile(Sources[i]);
    Sources.Clear();
    Targets.Clear();
    return true;
}

TVQHeader& TVQExtractor::Header() {
    if (!header_) header_.reset(CreateHeader());
    return *header_;
}

TVQHeader* TVQExtractor::CreateHeader() { return new TVQHeader; }

const std::string& TVQExtractor::GetMessageText(int index) const { return MessageTexts[index]; }

std::string TVQExtractor::GetText(int index) const {
    // A default may name the product; a package's own line has it filled
    // in by vqpack already.
    const std::string given = index < MessageTexts.Count() ? MessageTexts[index] : std::string();
    return given.empty() ? ReplaceAll(TextOrDefault(index, given), "<ProductName>", GetMessageText(1)) : given;
}

std::string TVQExtractor::TextWithBreaks(int index) const { return ConvertLineBreaks(GetText(index)); }

void TVQExtractor::NoticeOrLog(int level, const char* codeText, const std::string& text, int captionLine) const {
    if (SilentMode) return LogEvent(level, codeText, text);
    if (level > 0) LogShownError(codeText, text);
    ux::ShowNotify(GetText(captionLine), text, GetMessageText(15));
}

void TVQExtractor::Note(const char* codeText, const std::string& text) const {
    // A classic package's silent log holds the classic entries only; a log
    // asked for with /LOG= says what the run did, whatever the package.
    if ((SilentMode && PackageAdditions) || !Switches.LogFile.empty()) LogPlainEvent(0, codeText, text);
}

void TVQExtractor::LogShownError(const char* codeText, const std::string& text) const {
    if (!SilentMode && !Switches.LogFile.empty()) LogPlainEvent(8, codeText, text);
}

std::string TVQExtractor::InOwnWords(const std::string& cause) const {
    const std::string lead = GetText(tlSetupErrorLead);
    return lead.empty() ? cause : ConvertLineBreaks(lead) + "\r\n\r\n" + cause;
}

void TVQExtractor::OpenJournal() {
    // The machine's journal is for runs that install for the machine; one
    // for the current user only keeps its own run journal alone.
    const std::string machineWhy = UserScope() ? std::string() : MachineJournal.Open();
    if (!machineWhy.empty() && !machineJournalFailureNoted_) {
        machineJournalFailureNoted_ = true;
        Note("Machine Journal Code 282",
             "No machine journal: a setup killed now would not be taken back by the next one. " + machineWhy);
    }
    const std::string why = Journal.Open();
    if (why.empty() || journalFailureNoted_) return;
    journalFailureNoted_ = true;
    Note("Run Journal Code 278", "No run journal: a setup killed now would not be cleaned up by the next one. " + why);
}

void TVQExtractor::ChooseLanguage() {
    Language.clear();
    LanguageRefusal.clear();
    const std::string& list = PackageAdditions && tlLanguages < MessageTexts.Count() ? MessageTexts[tlLanguages]
                                                                                     : std::string();
    std::vector<std::string> codes;
    if (!ParseLanguageList(list, codes)) Raise<EReadError>("Invalid package: its list of languages is damaged");
    if (codes.empty()) {
        if (Switches.HasLanguage) LanguageRefusal = "This setup names no languages to choose from with /LANG=.";
        return;
    }
    const std::uint16_t ui = GetUserDefaultUILanguage();
    int chosen = ux::ChooseLanguage(codes, Switches.HasLanguage ? Switches.Language : std::string(), ui);
    LanguageReason = Switches.HasLanguage ? "given with /LANG=" : "the user's UI language";
    if (chosen < 0) {
        LanguageRefusal = "The switch /LANG=" + Switches.Language +
                          " names a language this setup does not carry; it carries " + list + ".";
        chosen = 0;
    }
    if (chosen == 0 && !LanguageFitsLangId(codes[0], ui) && !Switches.HasLanguage)
        LanguageReason = "the first of the setup's";
    Language = codes[static_cast<std::size_t>(chosen)];
    // The other tables are checked whichever is shown: a damaged setup is
    // refused on every computer alike.
    std::string messages;
    if (codes.size() > 1) {
        bool ok = TResourceStream::Exists(PackageModule, kLanguageTablesResource) &&
                  TResourceStream::Languages(PackageModule, kLanguageTablesResource) == 1;
        if (ok) {
            // Coded as a carried library is; damage is a damaged package.
            TResourceStream resource(PackageModule, kLanguageTablesResource);
            TMemoryStream tables;
            try {
                DecodeCarriedLibrary(resource, resource.GetSize(), tables);
            } catch (const ENoInflater&) {
                throw;  // not damage: this program reads LZMA only
            } catch (const std::exception&) {
                ok = false;
            }
            ok = ok && PickLanguageTable(tables.Memory(), static_cast<std::size_t>(tables.GetSize()), codes,
                                         static_cast<std::size_t>(chosen), messages);
        }
        if (!ok) Raise<EReadError>("Invalid package: the tables of its languages are missing or damaged");
    }
    if (chosen == 0) return;
    TStringList table;
    table.SetText(messages);
    if (table.Count() < kMessageLineCount) Raise<EReadError>("Invalid package: a language's table is cut short");
    while (MessageTexts.Count() < table.Count()) MessageTexts.Add(std::string());
    // Only the texts: the settings among the lines stay the first table's.
    for (int i = 0; i < MessageTexts.Count(); ++i)
        if (IsLanguageLine(i)) MessageTexts[i] = i < table.Count() ? table[i] : std::string();
}

bool TVQExtractor::AcceptSwitches() {
    if (!LanguageRefusal.empty()) return Refuse("Command Line Code 270", LanguageRefusal);
    if (!Language.empty()) Note("Language Code 283", "Texts in " + Language + " (" + LanguageReason + ").");
    // Arguments after the package mean nothing to a classic package; in a
    // package with the additions they are a mistake that is said.
    if (PackageAdditions && !Switches.Extra.empty()) return Refuse("Command Line Code 270", Switches.ExtraError);
    // A silent run cannot ask for the password: without /PASSWORD= it
    // fails before anything is shown or written.
    if ((Header().Flags & pfPassword) && Switches.Silent && !Switches.HasPassword)
        return Refuse("Password Code 265", "A password is needed: this package is protected. Give it with /PASSWORD=.");
    return true;
}

bool TVQExtractor::Refuse(const char* codeText, const std::string& text) {
    RunRefused = true;
    Outcome = TSetupOutcome::Failed;
    if (SilentMode) {
        LogPlainEvent(8, codeText, text);
    } else {
        LogShownError(codeText, text);
        ShowMessageBox(HostWindow, InOwnWords(text), GetText(tlErrorCaption), MB_ICONERROR | MB_SETFOREGROUND);
    }
    return false;
}

bool TVQExtractor::PrepareFile(std::string& path, TFileInfo&) {
    std::string dir = ExtractFilePath(path);
    TStringList created;
    if (!dir.empty()) {
        Undo.BeforeFolders(dir);
        ForceFolders(dir, &created);
    }
    for (int i = 0; i < created.Count(); ++i) Undo.FolderCreated(created[i]);
    return true;
}

void TVQExtractor::BeforeWriteFile(std::string&) {}

void TVQExtractor::AfterWriteFile(const std::string&, TFileInfo&) {}

std::string TVQExtractor::RootFolderOf(const TFileInfo&) { return TargetFolder; }

std::string TVQExtractor::GetFilePath(int index) { return JoinPath(TargetFolder, Header().GetFileInfo(index).Name); }

bool TVQExtractor::Initialize(const std::string& packagePath) {
    PackagePath = packagePath;
    if (packagePath.empty()) {
        PackageModule = GetModuleHandleW(nullptr);
        return true;
    }
    // A bare name means the file in the current folder, never a file found
    // along the library search path.
    std::string path = FullPathName(packagePath);
    PackageModule = LoadLibraryExW(TWide(path), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ModuleLoaded = PackageModule != nullptr;
    return ModuleLoaded;
}

bool TVQExtractor::ReadHeaderRecord() { return Header().ReadFrom(*PackageStream); }

bool TVQExtractor::ReadHeader(TStream& stream) {
    PackageStream = &stream;
    // A setup holds one package. A second one in another language (a
    // resource tool's doing) would make the customer's language choose
    // what is installed, and what was checked would not be what runs.
    const int packages = TResourceStream::Languages(PackageModule, "VQ_STORAGE");
    bool ok = packages <= 1 && ReadHeaderRecord();
    std::string cause = packages > 1 ? "the setup holds " + std::to_string(packages) +
                                           " packages (VQ_STORAGE in as many languages); it may hold one"
                                     : Header().Error;
    if (ok) {
        try {
            MessageTexts.SetText(ReadShortString(stream));
            // Every step reads its text by number, up to the last one.
            ok = MessageTexts.Count() >= kMessageLineCount;
            // The lines after those are the writer's own in a classic
            // package (notes, anything): none of them is a text or a
            // setting of ours, so each added line keeps its default.
            if (ok && !PackageAdditions)
                while (MessageTexts.Count() > kMessageLineCount) MessageTexts.Delete(MessageTexts.Count() - 1);
            if (ok) ChooseLanguage();
            if (ok) {
                const int codePage = PackageCodePageOf(
                    PackageAdditions, tlCodePage < MessageTexts.Count() ? MessageTexts[tlCodePage] : std::string());
                if (codePage < 0 || (codePage != kSystemCodePage && codePage != kUtf8CodePage &&
                                     !IsValidCodePage(static_cast<UINT>(codePage)))) {
                    ok = false;
                    cause = "the package's code page \"" + MessageTexts[tlCodePage] + "\" is not known to this system";
                } else {
                    PackageCodePage = codePage == kSystemCodePage ? SystemCodePage() : static_cast<unsigned>(codePage);
                    ConvertTexts(PackageCodePage);
                }
            }
            if (!ok)
                cause = "the package has " + std::to_string(MessageTexts.Count()) + " message lines, " +
                        std::to_string(kMessageLineCount) + " are needed";
        } catch (const ENoInflater& e) {
            ok = false;
            cause = e.what();
        } catch (const std::exception& e) {
            ok = false;
            // A table among the added lines that is no table names itself.
            const std::string what = e.what() ? e.what() : "";
            const std::string damaged = "Invalid package: ";
            cause = what.compare(0, damaged.size(), damaged) == 0 ? what.substr(damaged.size())
                                                                   : "the package ends inside the message texts";
        }
    }
    if (!ok) {
        if (SilentMode) LogEvent(8, "Initialization Code 258", "Invalid file format: " + cause + ".");
        LogShownError("Initialization Code 258", "Invalid file format: " + cause + ".");
        MessageBoxW(HostWindow, L"Invalid file format.", L"Error", MB_ICONERROR | MB_SETFOREGROUND);
    }
    return ok;
}

void TVQExtractor::ConvertTexts(unsigned codePage) {
    if (codePage == CP_UTF8) return;
    for (int i = 0; i < MessageTexts.Count(); ++i) MessageTexts[i] = FromCodePage(MessageTexts[i], codePage);
    for (auto& info : Header().Files) info->Name = FromCodePage(info->Name, codePage);
}

void TVQExtractor::ShowUsage(const std::string& refusal) {
    if (Header().Flags & pfSilent) return;
    ShowUsageBox(refusal.empty() ? GetMessageText(0) : GetText(tlErrorCaption),
                 refusal.empty() ? refusal : InOwnWords(refusal), GetText(tlSetupUsage),
                 GetMessageText(15));
}

bool TVQExtractor::ShowWelcome() {
    if (HostWindow) return true;
    std::string text = GetMessageText(3);
    if (text.empty() || text == ".") return true;
    if (SilentMode) {
        LogEvent(0, "Welcome Message Code 259", ConvertLineBreaks(text));
        return true;
    }
    return ShowMessageBox(nullptr, ConvertLineBreaks(text), GetMessageText(2),
                          MB_ICONQUESTION | MB_OKCANCEL | MB_TOPMOST | MB_SETFOREGROUND) == IDOK;
}

bool TVQExtractor::CheckPassword(const std::string& password) {
    std::string block(reinterpret_cast<const char*>(Header().PackagePasswordBlock),
                      static_cast<std::size_t>(Header().PackagePasswordBlockLength));
    if (CheckPackagePassword(block, password)) {
        Password = password;
        return true;
    }
    MessageBeep(MB_OK);
    return false;
}

bool TVQExtractor::GetPassword() {
    if (!(Header().Flags & pfPassword)) {
        Password.clear();
        return true;
    }
    if (Switches.HasPassword) {
        if (CheckPassword(Switches.Password)) return true;
        // A wrong password given for an unattended run is not guessed at.
        if (SilentMode) {
            Outcome = TSetupOutcome::Failed;
            LogEvent(8, "Password Code 265", "The password given with /PASSWORD= is not correct.");
        }
    }
    bool ok = AskPassword(GetMessageText(9), GetMessageText(10), GetMessageText(11), GetMessageText(15),
                          GetMessageText(14), [this](const std::string& p) { return CheckPassword(p); });
    if (!ok) Outcome = TSetupOutcome::StoppedByPerson;
    return ok;
}

bool TVQExtractor::GetTargetFolder() {
    if (!(Header().Flags & pfAskFolder) || SilentMode) return true;
    const std::string ownName = GetText(tlAppendFolderName);
    auto adjust = [&ownName](const std::string& folder) { return AppendFolderName(folder, ownName); };
    auto check = [this, &adjust](std::string& folder) -> std::string {
        // A full path is checked and used in its one spelling (long names,
        // the dots Windows drops dropped): "C:\windows." is the Windows folder.
        const std::string windows = WindowsDirectory();
        if (CheckTargetFolderText(folder, windows) == TFolderFault::None) folder = CanonicalPath(folder);
        switch (CheckTargetFolderText(folder, windows)) {
            case TFolderFault::NotAbsolute: return TextWithBreaks(tlFolderNotFull);
            case TFolderFault::RootOrWindows: return TextWithBreaks(tlFolderNotAllowed);
            case TFolderFault::None: break;
        }
        folder = adjust(folder);
        // A product of one user goes where that user's uninstaller may
        // remove it.
        if (UserScope() && !InUserProfile(folder))
            return FillName(TextWithBreaks(tlFolderOutsideProfile), ExpandMacros("<sh:Local AppData>\\Programs"));
        if (!FolderCanBeCreated(folder)) return TextWithBreaks(tlFolderNotCreatable);
        return std::string();
    };
    for (;;) {
        PumpMessages();
        if (Header().Flags & pfFolderPage) {
            if (AskFolderPage(GetMessageText(5), GetMessageText(6), GetText(tlBrowseButton), GetMessageText(15),
                              GetMessageText(14), TargetFolder, check, adjust))
                break;
        } else {
            // The browser's choice meets the folder page's rules: a drive
            // root, the Windows folder, a folder outside a per-user
            // product's profile are said and the browser comes back.
            std::string chosen = TargetFolder;
            if (BrowseForFolder(nullptr, GetMessageText(5), GetMessageText(6), GetMessageText(15),
                                GetMessageText(14), chosen)) {
                const std::string why = check(chosen);
                if (why.empty()) {
                    TargetFolder = chosen;
                    break;
                }
                ShowMessageBox(nullptr, why, GetMessageText(0), MB_ICONEXCLAMATION | MB_OK | MB_TOPMOST | MB_SETFOREGROUND);
                continue;
            }
        }
        if (ShowMessageBox(nullptr, ConvertLineBreaks(GetMessageText(8)), GetMessageText(0),
                           MB_ICONQUESTION | MB_YESNO | MB_TOPMOST | MB_SETFOREGROUND) == IDYES) {
            Outcome = TSetupOutcome::StoppedByPerson;
            return false;
        }
    }
    if (!TargetFolder.empty() && TargetFolder.back() != '\\') TargetFolder += '\\';
    std::string format = GetMessageText(21);
    if ((Header().Flags & pfNumberedSubfolder) && !format.empty()) {
        std::string name;
        if (!FindNumberedFolder(
                format, [this](const std::string& n) { return FolderExists(TargetFolder + n); }, name)) {
            // The path goes out as it is: a backslash in it is no escape.
            std::string text = "Cannot make a new folder name from \"" + format + "\" in\r\n\"" + TargetFolder + "\".";
            LogShownError("Target Folder Code 270", text);
            ShowMessageBox(nullptr, InOwnWords(text), GetText(tlErrorCaption), MB_ICONERROR | MB_SETFOREGROUND);
            return false;
        }
        TargetFolder += name + "\\";
    }
    return true;
}

bool TVQExtractor::RunExtraction() {
    if (SilentMode) {
        ExtractFiles(nullptr);
        return true;
    }
    auto work = [this](TProgressDlg* d) { ExtractFiles(d); };
    return (new TProgressDlg(nullptr, GetMessageText(0), GetMessageText(4), GetMessageText(14), work, true))->Execute();
}

std::string TVQExtractor::WriteErrorMessage(const std::string& path) const {
    // Line breaks first: a "\n" inside the path is part of a folder name.
    return FillName(TextWithBreaks(tlWriteError), path);
}

void TVQExtractor::DecodeToFile(TStream& dest, TFileInfo& info, bool& consumed) {
    TStream& package = *PackageStream;
    const std::int64_t start = package.Position();
    // A record cannot hold more bytes than the package has left; checked
    // before anything is reserved for them, so a lying record costs nothing.
    if (static_cast<std::int64_t>(info.StoredSize) > package.GetSize() - start)
        Raise<EReadError>("Package cut short in the data of \"" + info.Name + "\"");
    if (info.StoredSize > StageLimit) {
        // A large file is decoded from the package in bounded chunks: a copy
        // of it would need a second block of its size in an address space of
        // 2 GiB that already maps the whole package.
        TStreamWindow slice(package, start, info.StoredSize);
        consumed = true;
        DecodePackageFile(slice, dest, Password, info);
        SeekPackage(package, start + info.StoredSize);
        return;
    }
    try {
        TVirtualMemoryStream memory(kMemoryGrowth, true);
        // One block of the stored size, reserved at once: growing step by
        // step would copy everything read so far at every step.
        memory.SetCapacity(info.StoredSize);
        if (info.StoredSize > 0) memory.CopyFrom(package, info.StoredSize, kPackageCopyChunk);
        consumed = true;
        memory.SetPosition(0);
        DecodePackageFile(memory, dest, Password, info);
        return;
    } catch (const std::exception&) {
        consumed = false;
    }
    // Second try through a temporary file (no memory for a large file, say).
    SeekPackage(package, start);
    dest.SetSize(0);
    dest.SetPosition(0);
    std::string temp = MakeTempFileName(GetTempFolder());
    struct Remove {
        std::string path;
        ~Remove() { DeleteFileAt(path); }
    } remove{temp};
    TFileStream staged(temp, os::fmCreate);
    if (info.StoredSize > 0) staged.CopyFrom(package, info.StoredSize, kPackageCopyChunk);
    consumed = true;
    staged.SetPosition(0);
    DecodePackageFile(staged, dest, Password, info);
}

bool TVQExtractor::ConfirmStop() {
    // A classic package stops at once, as it always did (and is taken back).
    if (!PackageAdditions) return true;
    return AskConfirm(GetMessageText(0), TextWithBreaks(tlCancelQuestion), GetMessageText(12), GetMessageText(13),
                      true);
}

void TVQExtractor::WriteFile(std::string& path, TFileInfo& info, const TLzmaBlockReader::TTick& tick, bool& consumed,
                             TWriteStage& stage) {
    stage = TWriteStage::Prepare;
    // The names the package installs are never taken for the setup's own.
    auto taken = [this](const std::string& p) { return packageNames_.count(LowerName(p)) != 0; };
    // Before a byte is read: the new content's file beside the target. A
    // folder that takes no file fails here, where Retry and Ignore still
    // find the record's bytes in place.
    const std::string full = FullPathName(path);
    // A folder inside the product's folder that is a link (planted by
    // anyone who could write there) would take the file, and the backup of
    // the one it replaces, somewhere else: the write is refused, naming it.
    const std::string link = LinkOnTheWay(FullPathName(RootFolderOf(info)), full, &linkFreeFolders_);
    if (!link.empty())
        Raise<EFCreateError>("\"" + link +
                             "\" is a link; the setup writes through no link inside the product's folders");
    const std::string folder = ExtractFilePath(full);
    // Each name goes to both journals before the file is made or moved.
    auto noteWithdrawn = [this](const std::string& p) { Undo.Withdrawn(p); };
    // Written through the handle that made it: no second open per file.
    std::string partPath;
    void* made = CreateOpenRunFile(folder, false, taken, partPath,
                                   [this](const std::string& p) { Undo.BeforeTemporary(p); }, noteWithdrawn);
    TPartFile part{partPath};
    {
        TFileStream dest(static_cast<os::FileHandle>(reinterpret_cast<std::intptr_t>(made)), part.path);
        stage = TWriteStage::Decode;
        if (IsLzmaRecord(info)) {
            consumed = true;
            ReadBlockFile(&dest, info, tick);
        } else {
            DecodeToFile(dest, info, consumed);
        }
    }
    stage = TWriteStage::Place;
    BeforeWriteFile(path);
    std::string backup;
    Undo.BeforeCreate(path);
    auto noteBackup = [this, &path](const std::string& p) {
        Journal.Note({TJournalEntry::Backup, p, path});
        Undo.BeforeReplace(path, p);
    };
    const TPlaceResult placed = PlaceNewFile(part.path, path, backup, taken, noteBackup, noteWithdrawn);
    switch (placed) {
        case TPlaceResult::Created: Undo.FileCreated(path); break;
        case TPlaceResult::Replaced: Undo.FileReplaced(path, backup); break;
        case TPlaceResult::InUse:
            // The new content waits under its own name for the restart; the
            // run schedules it once it has succeeded.
            Undo.FileCreated(part.path);
            Targets.Add(path);
            Sources.Add(part.path);
            path = part.path;
            break;
    }
    part.path.clear();
}

void TVQExtractor::OpenBlock(int index, std::int64_t start) {
    const int count = static_cast<int>(Header().Files.size());
    auto get = [this](int k) -> const TFileInfo& { return Header().GetFileInfo(k); };
    TBlockSpan span = FindLzmaBlock(count, get, index);
    // Only a block's first record knows where its bytes are.
    if (span.First != index) Raise<EReadError>("LZMA block damaged: a record continues none");
    block_ = std::make_unique<TLzmaBlockCursor>(*PackageStream, start, span, get(span.First), Password);
}

void TVQExtractor::ReadBlockFile(TStream* out, TFileInfo& info, const TLzmaBlockReader::TTick& tick) {
    block_->ReadFile(out, info, tick);
    if (block_->Done()) {
        // The records after the block read from the package stream again.
        SeekPackage(*PackageStream, block_->End());
        block_.reset();
    }
}

void TVQExtractor::ExtractFiles(TProgressDlg* dialog) {
    struct EndNotice {
        ~EndNotice() { PostHostNotify(5); }
    } endNotice;
    PostHostNotify(4);
    OpenJournal();
    packageNames_.clear();
    for (const auto& record : Header().Files) packageNames_.insert(LowerName(record->Name));
    const int count = static_cast<int>(Header().Files.size());
    // A package without files has nothing to share out: it is done at once.
    const double share = count > 0 ? 100.0 / count : 100.0;
    const bool showing = !SilentMode && dialog;
    // A package with LZMA blocks moves its progress by bytes decoded, so
    // that one large block (or file) does not hold the bar still; others
    // keep their step per file.
    struct TBytesProgress {
        TProgressDlg* dialog;
        bool showing;
        std::uint64_t total = 0, done = 0;
        int shown = -1;
        bool cancelAsked = false;
        void Show(std::uint64_t at) {
            if (!showing) return;
            int pos = total ? RoundEven(100.0 * static_cast<double>(at) / static_cast<double>(total)) : 100;
            if (pos != shown) {
                shown = pos;
                if (!dialog->SetProgress(pos)) cancelAsked = true;
            }
            PumpMessages();
        }
        static void Tick(void* data, std::uint64_t n) {
            auto* self = static_cast<TBytesProgress*>(data);
            self->Show(self->done + n);
        }
    } bytes{dialog, showing};
    bool byBytes = false;
    for (const auto& f : Header().Files) {
        bytes.total += f->DecodedSize;
        byBytes = byBytes || IsLzmaRecord(*f);
    }
    const TLzmaBlockReader::TTick tick{&TBytesProgress::Tick, &bytes};
    if (showing) {
        // By bytes the bar starts at 0: half a file's share would put it
        // ahead of where the first file's bytes then take it.
        bytes.shown = byBytes ? 0 : RoundEven(share / 2);
        dialog->SetProgress(bytes.shown);
        PumpMessages();
    }
    const DWORD started = GetTickCount();
    ExtractionCancelled = false;

    TStream& package = *PackageStream;
    block_.reset();
    int i = 0;
    while (i < count) {
        std::string path;
        bool consumed = false;
        TWriteStage stage = TWriteStage::Prepare;
        bool inBlock = false;
        std::int64_t recordStart = 0;
        try {
            if (showing) PumpMessages();
            if (!block_) recordStart = package.Position();
            path = GetFilePath(i);
            TFileInfo& info = Header().GetFileInfo(i);
            const std::string why = CheckStoredName(info.Name);
            if (!why.empty()) Raise<EFCreateError>("File name \"" + info.Name + "\" " + why);
            inBlock = IsLzmaRecord(info);
            if (inBlock && !block_) OpenBlock(i, recordStart);
            if (PrepareFile(path, info)) {
                WriteFile(path, info, tick, consumed, stage);
            } else if (inBlock) {
                // A skipped file of a block is decoded and thrown away: the
                // files after it come out of the same stream.
                consumed = true;
                ReadBlockFile(nullptr, info, tick);
            } else {
                SeekPackage(package, recordStart + info.StoredSize);
            }
            bytes.done += info.DecodedSize;
            if (showing) {
                if (byBytes) {
                    bytes.Show(bytes.done);
                    ExtractionCancelled = bytes.cancelAsked;
                } else {
                    ExtractionCancelled = !dialog->SetProgress(RoundEven((i + 1) * share));
                }
                // Cancel asks first; No goes on as if nothing was pressed.
                if (ExtractionCancelled && !dialog->Hosted() && !ConfirmStop()) {
                    dialog->Cancelled = false;
                    bytes.cancelAsked = false;
                    ExtractionCancelled = false;
                }
                PumpMessages();
            } else {
                ExtractionCancelled = false;
            }
            if (ExtractionCancelled) {
                if (!dialog || !dialog->Hosted()) Outcome = TSetupOutcome::StoppedByPerson;
                break;
            }
            AfterWriteFile(path, info);
            ++i;
        } catch (const std::exception& e) {
            // A record whose path could not be made (a folder the package
            // does not have) is named by its record.
            if (path.empty() && i < count) path = Header().GetFileInfo(i).Name;
            std::string message = WriteErrorMessage(path);
            // The list of possible reasons is the classic text; a package
            // with the additions also says which one it was.
            if (PackageAdditions && e.what() && *e.what()) message += "\r\n\r\n" + std::string(e.what());
            if (SilentMode) LogEvent(8, "Setup Extract Files Code 261", message);
            LogShownError("Setup Extract Files Code 261", message);
            // A file that could not take its name can be tried again: the
            // package still holds its bytes where they were (a block's
            // stream has gone past them).
            const bool again = !consumed || (stage == TWriteStage::Place && !inBlock);
            UINT buttons = again ? MB_ABORTRETRYIGNORE : MB_OKCANCEL;
            int answer = ShowMessageBox(nullptr, message, GetText(tlErrorCaption),
                                        buttons | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
            if ((answer == IDRETRY || answer == IDIGNORE) && block_) {
                // Nothing of this file was decoded yet: Retry takes it again
                // from the same point of the block; Ignore decodes it and
                // throws it away, so that the next file starts right.
                if (answer == IDRETRY) continue;
                try {
                    ReadBlockFile(nullptr, Header().GetFileInfo(i), {});
                    bytes.done += Header().GetFileInfo(i).DecodedSize;
                    ++i;
                    continue;
                } catch (const std::exception&) {
                }
            } else if (answer == IDRETRY || answer == IDIGNORE) {
                // Retry reads the record again from its start; Ignore goes on
                // with the next record's bytes.
                std::int64_t next = recordStart;
                if (answer == IDIGNORE) next += Header().GetFileInfo(i).StoredSize;
                if (package.Seek(next, soFromBeginning) == next) {
                    if (answer == IDIGNORE) ++i;
                    continue;
                }
            }
            ExtractionCancelled = true;
            Outcome = TSetupOutcome::Failed;
            break;
        }
    }

    block_.reset();
    if (showing) {
        if (!ExtractionCancelled) {
            DWORD elapsed = GetTickCount() - started;
            if (elapsed < 1200) {
                dialog->SetProgress(95);
                WaitWithCallback(1200 - elapsed, PumpBetweenSteps);
            }
            dialog->SetProgress(100);
            WaitWithCallback(500, PumpBetweenSteps);
        }
        dialog->CloseProgress(!ExtractionCancelled);
    }
}

}  // namespace ux
