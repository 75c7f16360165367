/*
 * Holds the names of a package's message lines. The first 22 lines come in stub number order, each
 * with a name, an English default and a use. The added lines carry their index from
 * storage/PackageTexts, a name and a use. FindMessageLine turns a name or a "LineN" key into a
 * number by trying the first table, then the added table, then the digits. MessageLineName turns a
 * number back into its name. CheckSubfolderFormat checks the numbered-subfolder text, and
 * StubExpandsPlaceholders names the two lines the builder leaves to the stub.
 */
#include "MessageLines.h"

#include <stdexcept>

#include "base/StringList.h"
#include "storage/PackageTexts.h"

namespace ux::vqpack {

namespace {

// Indexed by line number, so moving an entry changes which text the stub reads under that number;
// the Reserved entries only hold their places. A "\\n" in a default is a backslash and an n, not a
// line break.
const TMessageLine kLines[kMessageLineCount] = {
    {"SetupName", "<ProductName> Setup", "setup name: caption of the progress dialog and of questions"},
    {"ProductName", "", "product name: replaces <ProductName>; uninstall display name"},
    {"WelcomeCaption", "<SetupName>", "caption of the welcome question"},
    {"WelcomeText", "This will install <ProductName> on your computer.\\nDo you want to continue?",
     "welcome text; empty = no welcome"},
    {"ProgressText", "Installing <ProductName>, please wait...", "text of the extraction progress dialog"},
    {"BrowseCaption", "Select Folder", "caption of the folder browser"},
    {"BrowseTitle", "Choose the folder where <ProductName> will be installed:", "title of the folder browser"},
    {"Reserved7", "", "not used"},
    {"CancelFolderQuestion", "No folder was chosen.\\nDo you want to quit the setup?",
     "asked when the folder browser was cancelled (Yes ends the setup)"},
    {"PasswordCaption", "Password", "caption of the password dialog"},
    {"PasswordPrompt", "Enter the password to install <ProductName>:", "prompt of the password dialog"},
    {"PasswordError", "The password is not correct. Please try again.", "shown after a wrong password"},
    {"YesButton", "&Yes", "caption of the Yes buttons"},
    {"NoButton", "&No", "caption of the No buttons"},
    {"CancelButton", "Cancel", "caption of the Cancel buttons"},
    {"OkButton", "OK", "caption of the OK buttons"},
    {"Reserved16", "", "not used"},
    {"Reserved17", "", "not used"},
    {"Reserved18", "", "not used"},
    {"Reserved19", "", "not used"},
    {"LicenseText", "", "licence agreement; empty = none"},
    {"SubfolderFormat", "Setup%d", "name of a numbered subfolder, with one %d"},
};

// The added lines' keys and uses (their defaults are the stub's, in
// storage/PackageTexts), in index order.
struct TAddedLine {
    // The line's number, one of the tl constants; it must equal the entry's place in kAdded plus
    // tlCancelQuestion.
    int Index;
    // The key in the project file, matched in any case.
    const char* Name;
    // One line shown in listings.
    const char* Use;
};
// Must run in index order with no gaps, since FindAdded reaches an entry by subtracting
// tlCancelQuestion from its number. An entry out of place is not found by number, though its name
// still resolves.
const TAddedLine kAdded[] = {
    {tlCancelQuestion, "CancelQuestion", "asked when the progress dialog is cancelled (Yes stops and takes the run back)"},
    {tlAppendFolderName, "AppendFolderName", "the product's own folder, appended to a folder the customer picks; empty = none"},
    {tlBrowseButton, "BrowseButton", "caption of the folder page's Browse button"},
    {tlFolderNotFull, "FolderNotFull", "folder page: the typed folder is no full path"},
    {tlFolderNotAllowed, "FolderNotAllowed", "folder page: a drive root or the Windows folder"},
    {tlFolderNotCreatable, "FolderNotCreatable", "folder page: the folder cannot be created"},
    {tlNothingInstalled, "NothingInstalled", "final notice of a run that was stopped and taken back"},
    {tlFileFlags, "FileFlags", "the per-file flags (onlyifnew, keep, ifnewer); written by vqpack"},
    {tlCodePage, "CodePage", "the code page of the package's texts; written by vqpack"},
    {tlInformationCaption, "InformationCaption", "caption of notices"},
    {tlConfirmationCaption, "ConfirmationCaption", "caption of the all-users question and of the download's abort question"},
    {tlErrorCaption, "ErrorCaption", "caption of error messages"},
    {tlLicenseCaption, "LicenseCaption", "caption of the licence dialog"},
    {tlLicenseQuestion, "LicenseQuestion", "question below the licence"},
    {tlSetupCompleted, "SetupCompleted", "final notice of a setup that succeeded"},
    {tlSetupAborted, "SetupAborted", "final notice of a setup that failed"},
    {tlRemoveQuestion, "RemoveQuestion", "asked before an earlier product is removed; %s is its name"},
    {tlWriteError, "WriteErrorText", "a file cannot be written; %s is its path"},
    {tlLockedFiles, "LockedFilesText", "notice when files in use are replaced at the next start"},
    {tlAccessRights, "AccessRightsText", "notice when the setup lacks the rights it needs"},
    {tlAllUsersQuestion, "AllUsersQuestion", "the all-users question"},
    {tlComponentsProgress, "ComponentsProgressText", "text of the progress dialog of the component installers"},
    {tlUninstallQuestion, "UninstallQuestion", "uninstaller: the question; %s is the product"},
    {tlUninstallCaption, "UninstallCaption", "uninstaller: caption of its final notice"},
    {tlUninstallProgress, "UninstallProgressText", "uninstaller: text of its progress dialog"},
    {tlUninstallStepServers, "UninstallStepServers", "uninstaller: progress step"},
    {tlUninstallStepFiles, "UninstallStepFiles", "uninstaller: progress step"},
    {tlUninstallStepFolders, "UninstallStepFolders", "uninstaller: progress step"},
    {tlUninstallStepRegistry, "UninstallStepRegistry", "uninstaller: progress step"},
    {tlUninstallDone, "UninstallDone", "uninstaller: final notice when everything is gone"},
    {tlUninstallPartly, "UninstallPartly", "uninstaller: final notice when items were left"},
    {tlUninstallInUse, "UninstallInUse", "uninstaller: heading of files in use"},
    {tlUninstallNotEmpty, "UninstallNotEmpty", "uninstaller: heading of kept folders"},
    {tlUninstallRefused, "UninstallRefused", "uninstaller: heading of refused items"},
    {tlUninstallFailed, "UninstallFailed", "uninstaller: heading of failed items"},
    {tlLicenseYes, "LicenseYesButton", "the licence dialog's accepting button"},
    {tlLicenseNo, "LicenseNoButton", "the licence dialog's declining button"},
    {tlUninstallQuestionCaption, "UninstallQuestionCaption", "uninstaller: caption of its question"},
    {tlUninstallProgressCaption, "UninstallProgressCaption", "uninstaller: caption of its progress dialog"},
    {tlUninstallStepEntry, "UninstallStepEntry", "uninstaller: progress step"},
    {tlUninstallRemovedRestart, "UninstallRemovedRestart", "uninstaller: final notice when only files in use are left for the restart"},
    {tlUninstallEntryKept, "UninstallEntryKept", "uninstaller: added to the notice when the entry is kept"},
    {tlUninstallDamaged, "UninstallDamaged", "uninstaller: heading of damaged lines"},
    {tlUninstallNotes, "UninstallNotes", "uninstaller: heading of notes"},
    {tlUninstallMore, "UninstallMore", "uninstaller: the rest of a long list; %s is how many"},
    {tlDownloadQuestion, "DownloadQuestion", "components: asked how to fetch missing components; %s is the product"},
    {tlInstructionsQuestion, "InstructionsQuestion", "components: asked before the page of download instructions is written; %s is its file name"},
    {tlDownloadColumnComponent, "DownloadColumnComponent", "download dialog: column"},
    {tlDownloadColumnSize, "DownloadColumnSize", "download dialog: column"},
    {tlDownloadColumnLocation, "DownloadColumnLocation", "download dialog: column"},
    {tlDownloadButton, "DownloadButton", "download dialog: the button that starts the download"},
    {tlDownloadAbortButton, "DownloadAbortButton", "download dialog: the button that ends the setup"},
    {tlDownloadPrompt, "DownloadPrompt", "download dialog: text above the list"},
    {tlDownloadPreparing, "DownloadPreparing", "download dialog: text once the download is started"},
    {tlComponentFolderPrompt, "ComponentFolderPrompt", "components: prompt of the folder dialog for files fetched earlier"},
    {tlDownloadAbortQuestion, "DownloadAbortQuestion", "download dialog: asked when Abort is clicked"},
    {tlDownloadTerminating, "DownloadTerminating", "download dialog: shown while the download stops"},
    {tlDownloadProgressTitle, "DownloadProgressTitle", "download dialog: first progress line before the transfer"},
    {tlDownloadConnecting, "DownloadConnecting", "download dialog: second progress line before the transfer"},
    {tlDownloading, "DownloadingText", "download dialog: progress line; %s is the component"},
    {tlDownloadTotal, "DownloadTotalText", "download dialog: status line; %s is the size, then the time"},
    {tlComponentCorrupted, "ComponentCorruptedText", "components: a local copy is not the vendor's; %s is the component, then its file"},
    {tlComponentFileMissing, "ComponentFileMissingText", "components: the chosen folder lacks a component's file; %s is the file"},
    {tlDurationHour, "DurationHourText", "download dialog: unit of the modem time's hours"},
    {tlDurationMinute, "DurationMinuteText", "download dialog: unit of the modem time's minutes"},
    {tlDurationSecond, "DurationSecondText", "download dialog: unit of the modem time's seconds"},
    {tlDownloadAutomatic, "DownloadAutomaticChoice", "download question: the first answer"},
    {tlDownloadManual, "DownloadManualChoice", "download question: the second answer"},
    {tlDownloadLocal, "DownloadLocalChoice", "download question: the third answer"},
    {tlDownloadDone, "DownloadDoneText", "download dialog: progress line; %s is the percentage (here after a % sign), then the size so far"},
    {tlSetupRunning, "SetupRunningText", "a second setup of a product started while one runs; %s is the product"},
    {tlLongPathsRefused, "LongPathsRefusedText", "a file's path would pass the 259 characters that this computer accepts; %s is the longest path"},
    {tlSetupUsage, "UsageText", "the /? help: \\n between rows, \\t between a switch (or exit code) and its meaning"},
    {tlSetupErrorLead, "SetupErrorLead",
     "an error box's first line, above the cause the setup names in English (a translation gives it); empty: "
     "the cause alone"},
    {tlLanguages, "Languages", "the languages the setup carries, the first in these lines; written by vqpack"},
    {tlScope, "Scope", "for whom the product is installed (user, ask; empty = the machine); written by vqpack"},
    {tlScopeCaption, "ScopeCaption", "caption of the page that asks for whom the product is installed"},
    {tlScopeQuestion, "ScopeQuestion", "the question on that page"},
    {tlScopeUser, "ScopeUserChoice", "that page: the answer for the current user only"},
    {tlScopeMachine, "ScopeMachineChoice", "that page: the answer for every user of the computer"},
    {tlFolderOutsideProfile, "FolderOutsideProfile",
     "folder page of a run for the current user only: the folder lies outside the profile; %s is the folder of "
     "the user's programs"},
};
// Checks only the count of entries; FindAdded's Index comparison is what catches an entry out of
// order.
static_assert(sizeof kAdded / sizeof kAdded[0] == tlTextLineEnd - tlCancelQuestion, "one entry per added line");

// Constant-time lookup by position. It returns nullptr for a number outside the added range, and
// for one whose slot holds another Index.
const TAddedLine* FindAdded(int n) {
    if (n < tlCancelQuestion || n >= tlTextLineEnd) return nullptr;
    const TAddedLine& line = kAdded[n - tlCancelQuestion];
    return line.Index == n ? &line : nullptr;
}

}  // namespace

// Covers only the first 22 lines; an added line's number throws here even though MessageLineName
// knows it.
const TMessageLine& MessageLine(int n) {
    if (n < 0 || n >= kMessageLineCount) throw std::out_of_range("message line");
    return kLines[n];
}

// Names are matched first, so a line's real name wins over the "LineN" form. Every comparison
// ignores case.
int FindMessageLine(const std::string& name) {
    for (int i = 0; i < kMessageLineCount; ++i)
        if (SameText(name, kLines[i].Name)) return i;
    for (const TAddedLine& line : kAdded)
        if (SameText(name, line.Name)) return line.Index;
    // "LineN" needs at least one character after "Line", so "Line" alone gives -1.
    if (name.size() > 4 && SameText(name.substr(0, 4), "Line")) {
        std::string digits = name.substr(4);
        // At most two decimal digits, so this form reaches no number above 99 ("Line105" gives -1,
        // "Line07" gives 7). Checking for digits first lets std::stoi neither throw nor overflow.
        if (digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
        int n = std::stoi(digits);
        // A number below 22 is always accepted. A higher one is accepted only when
        // storage/PackageTexts' FindTextLine knows it, e.g. "Line50" gives 50 only if
        // FindTextLine(50) holds.
        return n < kMessageLineCount || FindTextLine(n) ? n : -1;
    }
    return -1;
}

// Gives "" for a negative number, one past the added lines, or an added number whose kAdded entry
// is out of place.
std::string MessageLineName(int n) {
    if (n >= 0 && n < kMessageLineCount) return kLines[n].Name;
    const TAddedLine* line = FindAdded(n);
    return line ? line->Name : "";
}

bool StubExpandsPlaceholders(int n) { return n == 2 || n == 3; }

// Scans left to right. "%%" consumes both characters, and "%d" consumes both and counts one
// conversion. Any other character after '%', or a '%' at the very end, fails at once. Examples:
// "Setup%d" passes; "%d%%" passes; "Setup" and "%d-%d" fail on the count; "50%" and "%5d" fail on
// the stray percent. `why` is written only when false is returned.
bool CheckSubfolderFormat(const std::string& text, std::string& why) {
    int conversions = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
        } else if (i + 1 < text.size() && text[i + 1] == 'd') {
            ++conversions;
            ++i;
        } else {
            why = "holds a % that is neither %d nor %%";
            return false;
        }
    }
    if (conversions != 1) {
        why = "must hold exactly one %d";
        return false;
    }
    return true;
}

}  // namespace ux::vqpack
