#pragma once
// The extractor core: opens the package module, reads the package header and
// its message texts, asks for the password and the target folder, and
// extracts every file under a progress dialog. Every step is virtual so that
// the setup layer can add its steps around them.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/StringList.h"
#include "base/Streams.h"
#include "install/SetupSwitches.h"
#include "install/uxRunJournal.h"
#include "install/uxSetupUndo.h"
#include "storage/LzmaBlock.h"
#include "storage/PackageStream.h"
#include "ui/vqDialogs.h"

namespace ux {

// The package header: option bits, password block and file records.
class TVQHeader : public TObject {
public:
    TVQHeader() = default;
    ~TVQHeader() override;

    // Fields a derived header adds after the file records; none here.
    virtual void WriteExtra(TStream& writer);
    virtual void ReadExtra(TStream& stream);
    virtual void ClearFiles();

    // Reads the header; sets SilentMode from the flags. False on any error.
    bool ReadFrom(TStream& stream);
    TFileInfo& GetFileInfo(int index);

    std::uint16_t Flags = 0;
    std::int16_t PackagePasswordBlockLength = 0;
    std::uint8_t PackagePasswordBlock[128] = {};
    std::int16_t FileCount = 0;
    std::vector<std::unique_ptr<TFileInfo>> Files;
    // Why ReadFrom failed ("the package ends inside the file records").
    std::string Error;
};

// The switches of the command line (process-wide, set by the entry point
// before the header is read). /S makes the run silent whatever the header
// says.
extern TSetupSwitches Switches;
// The code page the package's texts were written in: CP_UTF8 for a UTF-8
// package, else a Windows code page (the system's for a classic package).
// Set by ReadHeader, which turns every text into UTF-8 with it; the log
// file of a classic package is written back in it.
extern unsigned PackageCodePage;
// Set when the setup is complete but files are replaced, or an earlier
// product is removed, only at the next start of the system.
extern bool RestartPending;
// Set when the run was refused before it installed anything (a switch, a
// folder, a password it cannot use): the exit code is then 8 in any mode.
extern bool RunRefused;

// Message lines a package must have: the steps read them by number, up to
// the numbered-folder format (21).
inline constexpr int kMessageLineCount = 22;

// The lines added after those 22 are listed, with their defaults, in
// storage/PackageTexts.h.

// How a run ended, the exit code of the stub: installed, stopped by the
// person, stopped by the client library, failed.
// Busy: another setup of the product is running (a classic package reports
// it as a failure).
enum class TSetupOutcome : int { Installed = 0, StoppedByPerson = 1, StoppedByClient = 2, Failed = 8, Busy = 1618 };

// True for a record name that CheckStoredName (base/FileNames.h) accepts:
// one that stays inside the folder it is written to, under the name given.
bool IsSafeRecordName(const std::string& name);

class TVQExtractor : public TObject {
public:
    TVQExtractor();
    ~TVQExtractor() override;
    TVQExtractor(const TVQExtractor&) = delete;
    TVQExtractor& operator=(const TVQExtractor&) = delete;

    // ---- virtual steps, in slot order ----
    // Creates the folders of the file's directory; false skips the file.
    virtual bool PrepareFile(std::string& path, TFileInfo& info);
    // Called when the file's new content is whole, before it takes the
    // file's name (an existing file steps aside under a backup name, it is
    // never deleted first).
    virtual void BeforeWriteFile(std::string& path);
    virtual void AfterWriteFile(const std::string& path, TFileInfo& info);
    virtual TVQHeader* CreateHeader();
    // The extraction loop; dialog is null in silent mode.
    virtual void ExtractFiles(TProgressDlg* dialog);
    virtual std::string GetFilePath(int index);
    // The folder of the package that a file goes into (the target folder,
    // or the folder its record names): below it the setup writes through no
    // link.
    virtual std::string RootFolderOf(const TFileInfo& info);
    virtual bool Initialize(const std::string& packagePath);
    virtual bool ReadHeader(TStream& stream);
    virtual bool ShowWelcome();
    // The /? help in the package's language (its line 94, else English),
    // after `refusal` (why the command line was refused) when given, with
    // the package's error caption then; nothing for a silent package.
    void ShowUsage(const std::string& refusal);
    virtual bool ReadHeaderRecord();
    virtual bool GetPassword();
    virtual bool GetTargetFolder();
    virtual bool RunExtraction();
    virtual bool Execute() = 0;

    const std::string& GetMessageText(int index) const;
    // An added message line (22 and up), or its default when the package
    // lacks it or leaves it empty.
    std::string GetText(int index) const;
    // An informational log entry: written when the run is silent or a log
    // file was asked for, so that an unattended run's log tells what it did.
    void Note(const char* codeText, const std::string& text) const;
    // The cause an error box shows, written also to a log asked for with
    // /LOG= in an interactive run (a silent run logs it instead of a box).
    void LogShownError(const char* codeText, const std::string& text) const;
    // An error box's text for a cause the setup words itself (in English,
    // for the vendor's support): below the package's own lead line when a
    // translation gives one, so the customer reads in their language that
    // the setup cannot go on.
    std::string InOwnWords(const std::string& cause) const;
    // Line `index` (GetText) with its "\n" escapes made line breaks.
    std::string TextWithBreaks(int index) const;
    // A notice with the caption of line `captionLine`, or in a silent run
    // the log entry of that level.
    void NoticeOrLog(int level, const char* codeText, const std::string& text, int captionLine) const;
    // Opens the run journal, noting once in the log why it cannot be made.
    void OpenJournal();
    // Checks what the command line asks of this package before anything is
    // shown or installed; false refuses the run (logged or shown).
    virtual bool AcceptSwitches();
    // Puts the texts of the chosen language into MessageTexts (still in
    // the package's code page). Raises EReadError ("Invalid package: ...")
    // for a list or tables that are damaged or do not go together.
    void ChooseLanguage();
    // Claims the product for this run before anything is asked; false when
    // another setup of the product is running (said, logged, nothing done).
    virtual bool LockProduct() { return true; }
    bool CheckPassword(const std::string& password);
    // The header, created through CreateHeader on first use.
    TVQHeader& Header();

    TStream* PackageStream = nullptr;
    TStringList MessageTexts;
    // The language of MessageTexts when the package names its languages
    // (line 96), else empty; how it was chosen, for the log; and why
    // /LANG= cannot be followed (refused by AcceptSwitches).
    std::string Language;
    std::string LanguageReason;
    std::string LanguageRefusal;
    std::string Password;
    std::string TargetFolder;
    std::string PackagePath;
    HMODULE PackageModule = nullptr;
    bool ModuleLoaded = false;
    // Files whose stored bytes exceed this are decoded straight from the
    // package stream in bounded chunks rather than staged in memory first.
    std::uint32_t StageLimit = 16u << 20;

    // How the run ended so far; steps that stop on the person's word set
    // StoppedByPerson, every other false counts as a failure.
    TSetupOutcome Outcome = TSetupOutcome::Installed;
    // Files in use: each new content waits under its temporary name
    // (Sources) until the run has succeeded, then replaces its target
    // (Targets) at the next start.
    TStringList Sources, Targets;
    // What the run changed, to be taken back when it stops; and the
    // journal that lets the next run clean up after a killed one.
    TRunJournal Journal;
    bool journalFailureNoted_ = false;
    // The undo steps, where a run with administrator rights keeps them.
    TMachineJournal MachineJournal;
    bool machineJournalFailureNoted_ = false;
    TSetupUndo Undo;
    // True once the run's changes are kept (Undo.Commit).
    bool Committed = false;

protected:
    // Turns the texts read from the package (message lines, stored names)
    // into UTF-8 from the package's code page; the setup layer adds its
    // fields.
    virtual void ConvertTexts(unsigned codePage);
    // Decodes one file's stored bytes from the package stream into dest (a
    // new, empty file). consumed tells whether the stored bytes were read.
    void DecodeToFile(TStream& dest, TFileInfo& info, bool& consumed);
    // Writes one record's file: its new content beside the target first,
    // then in the target's place. path may change (to the temporary name of
    // a file in use). stage tells how far it came when it raises.
    enum class TWriteStage { Prepare, Decode, Place };
    void WriteFile(std::string& path, TFileInfo& info, const TLzmaBlockReader::TTick& tick, bool& consumed,
                   TWriteStage& stage);
    // Asks whether to stop after Cancel on the progress dialog.
    bool ConfirmStop();
    // Takes the run back; true when something was there to take back.
    bool RollBack();
    // The "Cannot write to file" text for a path.
    std::string WriteErrorMessage(const std::string& path) const;
    // Refuses the run: a fatal log entry when silent, an error box
    // otherwise; RunRefused is set. Returns false.
    bool Refuse(const char* codeText, const std::string& text);
    // Opens the LZMA block that holds record `index`, whose stored bytes
    // begin at `start` of the package stream.
    void OpenBlock(int index, std::int64_t start);
    // Decodes the open block's next file into out (null: thrown away);
    // after the block's last file the package stream is moved past it.
    void ReadBlockFile(TStream* out, TFileInfo& info, const TLzmaBlockReader::TTick& tick);

private:
    std::unique_ptr<TVQHeader> header_;
    // File names (lower case) of every record, for WriteFile.
    TNameSet packageNames_;
    // Folders on the way to the files found to be no link (LinkOnTheWay).
    TNameSet linkFreeFolders_;
    // The LZMA block being extracted, between its first and last record.
    std::unique_ptr<TLzmaBlockCursor> block_;
};

}  // namespace ux
