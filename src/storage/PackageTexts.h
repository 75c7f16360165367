#pragma once
// The message lines after the ones every package carries (22 and up): texts
// that the stub and the uninstaller once had fixed, each with its English
// default, and a few settings that live among them. This is the one table
// of them, for the stub, the uninstaller and vqpack alike.
// A package that lacks a line, or leaves it empty, gets the default, so an
// older package shows what it always showed. Texts use the "\n" escape for
// line breaks; "%s" stands for the one name or path a text names (filled
// in as plain text, never as a format).
#include <cstddef>
#include <string>
#include <vector>

namespace ux {

enum TTextLine : int {
    tlCancelQuestion = 22,  // asked when the progress dialog is cancelled
    tlAppendFolderName,     // not a text: the product's own folder name; empty = none
    tlBrowseButton,         // caption of the folder page's Browse button
    tlFolderNotFull,        // the typed folder is no full path
    tlFolderNotAllowed,     // a drive root or the Windows folder
    tlFolderNotCreatable,
    tlNothingInstalled,  // final notice of a run that was taken back
    // Not a text: the table of per-file flags (storage/FileFlags.h);
    // written by vqpack from [Files], empty in packages without flags.
    tlFileFlags,
    // Not a text: the ANSI code page the package's texts are written in,
    // as a decimal number ("1252"); empty in packages that do not say.
    tlCodePage,
    tlInformationCaption,  // caption of notices
    tlConfirmationCaption,
    tlErrorCaption,
    tlLicenseCaption,
    tlLicenseQuestion,
    tlSetupCompleted,
    tlSetupAborted,
    tlRemoveQuestion,  // %s: the earlier product
    tlWriteError,      // %s: the file
    tlLockedFiles,
    tlAccessRights,
    tlAllUsersQuestion,
    tlComponentsProgress,
    tlUninstallQuestion,  // %s: the product
    tlUninstallCaption,   // %s: the product
    tlUninstallProgress,  // %s: the product
    tlUninstallStepServers,
    tlUninstallStepFiles,
    tlUninstallStepFolders,
    tlUninstallStepRegistry,
    tlUninstallDone,    // %s: the product
    tlUninstallPartly,  // %s: the product
    tlUninstallInUse,   // headings of what was left
    tlUninstallNotEmpty,
    tlUninstallRefused,
    tlUninstallFailed,
    tlLicenseYes,                // the licence dialog's own buttons (the template's "&Yes"
    tlLicenseNo,                 // and "&No", whatever the package's question buttons say)
    tlUninstallQuestionCaption,  // %s: the product
    tlUninstallProgressCaption,  // %s: the product
    tlUninstallStepEntry,
    tlUninstallRemovedRestart,  // %s: the product
    tlUninstallEntryKept,       // %s: the product
    tlUninstallDamaged,
    tlUninstallNotes,
    tlUninstallMore,  // %s: how many
    // The component download's texts.
    tlDownloadQuestion,      // %s: the product
    tlInstructionsQuestion,  // %s: the instructions file's name
    tlDownloadColumnComponent,
    tlDownloadColumnSize,
    tlDownloadColumnLocation,
    tlDownloadButton,
    tlDownloadAbortButton,
    tlDownloadPrompt,
    tlDownloadPreparing,
    tlComponentFolderPrompt,
    tlDownloadAbortQuestion,
    tlDownloadTerminating,
    tlDownloadProgressTitle,
    tlDownloadConnecting,
    tlDownloading,           // %s: the component
    tlDownloadTotal,         // %s: the size, then the time at modem speed
    tlComponentCorrupted,    // %s: the component, then its file
    tlComponentFileMissing,  // %s: the file
    tlDurationHour,          // the units of the modem time
    tlDurationMinute,
    tlDurationSecond,
    tlDownloadAutomatic,  // the three answers to the download question
    tlDownloadManual,
    tlDownloadLocal,
    tlDownloadDone,      // %s: the percentage, then the size so far
    tlSetupRunning,      // %s: the product whose setup is running already
    tlLongPathsRefused,  // %s: the longest path; the system takes no paths past 259 characters
    tlSetupUsage,        // the /? help: rows of "switch\tmeaning" ("\t" and "\n" escapes)
    tlSetupErrorLead,    // above the setup's own cause in an error box; empty: the cause alone
    // Not a text: the languages the setup carries, "de,fr,ja"; the first is
    // these lines' own (storage/PackageLanguages.h). Empty: one language,
    // not named.
    tlLanguages,
    // Not a text: for whom the product is installed: "user" (the current
    // user only, nothing of the machine's touched), "ask" (the person, or a
    // switch, chooses), empty for the machine as always.
    tlScope,
    tlScopeCaption,   // the page that asks "for me or for everyone"
    tlScopeQuestion,
    tlScopeUser,      // its two answers
    tlScopeMachine,
    tlFolderOutsideProfile,  // %s: the folder of the user's programs
    tlTextLineEnd
};
static_assert(tlFileFlags == 29 && tlCodePage == 30 && tlDownloadQuestion == 67 && tlLanguages == 96 &&
                  tlScope == 97,
              "line numbers are stored in packages");

// An added line as the stub knows it. Its key in a project's [Messages]
// and its use are the builder's (vqpack's message lines): the stub carries
// neither.
struct TTextLineInfo {
    int Index;
    const char* Default;  // English, with "\n" escapes
};

// Every added line, in index order.
struct TTextLines {
    const TTextLineInfo* First;
    const TTextLineInfo* Last;  // one past the last
    const TTextLineInfo* begin() const { return First; }
    const TTextLineInfo* end() const { return Last; }
    std::size_t size() const { return static_cast<std::size_t>(Last - First); }
};
TTextLines TextLines();
// The entry of line `index`, or null when it is none of them.
const TTextLineInfo* FindTextLine(int index);
// Line `index` of a package's message lines, or its default when the
// package lacks it or leaves it empty.
std::string TextOrDefault(const std::vector<std::string>& lines, int index);
// The same for a line already looked up ("" when the package lacks it).
std::string TextOrDefault(int index, const std::string& given);
// `text` with its first "%s" replaced by `value`, taken as it is.
std::string FillName(const std::string& text, const std::string& value);
// `text` with its "%s" replaced by the values in turn; a "%s" inside a value
// stays as it is.
std::string FillNames(const std::string& text, const std::vector<std::string>& values);

// The code page a package's texts (messages, names, setup fields, its setup
// INF file) are written in: kSystemCodePage for a package without the
// additions bit or with an empty line 30 (the system's ANSI code page, as
// classic packages always were), kUtf8CodePage for "65001", else the number
// line 30 gives. -1 when line 30 holds no code page number.
inline constexpr int kSystemCodePage = 0;
inline constexpr int kUtf8CodePage = 65001;
int PackageCodePageOf(bool additions, const std::string& line30);

// The lines the uninstaller shows: written into the product's uninstall
// data file, which is all the shared uninstaller reads.
bool IsUninstallerText(int index);

}  // namespace ux
