#include "storage/PackageTexts.h"

namespace ux {

namespace {

const std::vector<TTextLineInfo> kLines = {
    {tlCancelQuestion, "CancelQuestion", "Do you want to stop the setup? The files copied so far will be removed.",
     "asked when the progress dialog is cancelled (Yes stops and takes the run back)"},
    {tlAppendFolderName, "AppendFolderName", "",
     "the product's own folder, appended to a folder the customer picks; empty = none"},
    {tlBrowseButton, "BrowseButton", "&Browse...", "caption of the folder page's Browse button"},
    {tlFolderNotFull, "FolderNotFull", "Please type a full path, such as C:\\Program Files\\<ProductName>.",
     "folder page: the typed folder is no full path"},
    {tlFolderNotAllowed, "FolderNotAllowed",
     "<ProductName> cannot be installed into a drive root or the Windows folder. Please choose another folder.",
     "folder page: a drive root or the Windows folder"},
    {tlFolderNotCreatable, "FolderNotCreatable", "This folder cannot be created. Please choose another folder.",
     "folder page: the folder cannot be created"},
    {tlNothingInstalled, "NothingInstalled", "Setup aborted. Nothing was installed.",
     "final notice of a run that was stopped and taken back"},
    {tlReserved29, "Reserved29", "", "not used"},
    {tlCodePage, "CodePage", "", "the code page of the package's texts; written by vqpack"},
    {tlInformationCaption, "InformationCaption", "Information", "caption of notices"},
    {tlConfirmationCaption, "ConfirmationCaption", "Confirmation",
     "caption of the all-users question and of the download's abort question"},
    {tlErrorCaption, "ErrorCaption", "Error", "caption of error messages"},
    {tlLicenseCaption, "LicenseCaption", "License Agreement", "caption of the licence dialog"},
    {tlLicenseQuestion, "LicenseQuestion",
     "Do you accept all of the terms of the preceding License Agreement? If you choose No, Setup will close. To "
     "continue you must accept this agreement.",
     "question below the licence"},
    {tlSetupCompleted, "SetupCompleted", "Setup completed.", "final notice of a setup that succeeded"},
    {tlSetupAborted, "SetupAborted", "Setup aborted.", "final notice of a setup that failed"},
    {tlRemoveQuestion, "RemoveQuestion",
     "Do you want setup to remove existing %s from your system before continue? (recommended)",
     "asked before an earlier product is removed; %s is its name"},
    {tlWriteError, "WriteErrorText",
     "Cannot write to file:\\n\"%s\"\\n\\nPossible reasons:\\n1. Disk is full or inaccessible.\\n2. The file is in "
     "use by system or another program.\\n3. Source data is corrupted.\\n\\nTIP: If disk is accessible and has "
     "enough free \\nspace, try to restart your machine, then try\\nagain. If the problem persists, "
     "please\\ncontact the product vendor.",
     "a file cannot be written; %s is its path"},
    {tlLockedFiles, "LockedFilesText",
     "Files were extracted successfully.\\n\\nSome files are locked by system, they will \\nbe updated after you "
     "restart your machine.\\n",
     "notice when files in use are replaced at the next start"},
    {tlAccessRights, "AccessRightsText",
     "To install this program you must have the \\nadministrator access rights. \\nPlease log on to the system as "
     "an administrator, \\nthen run the setup again.",
     "notice when the setup lacks the rights it needs"},
    {tlAllUsersQuestion, "AllUsersQuestion",
     "Do you want this program to be available \\nto all users of this machine?", "the all-users question"},
    {tlComponentsProgress, "ComponentsProgressText", "Installing components. Please wait...",
     "text of the progress dialog of the component installers"},
    {tlUninstallQuestion, "UninstallQuestion", "Do you want to completely remove %s and all of its components?",
     "uninstaller: the question; %s is the product"},
    {tlUninstallCaption, "UninstallCaption", "%s Uninstall", "uninstaller: caption of its final notice"},
    {tlUninstallProgress, "UninstallProgressText", "Removing %s...", "uninstaller: text of its progress dialog"},
    {tlUninstallStepServers, "UninstallStepServers", "Unregistering components...", "uninstaller: progress step"},
    {tlUninstallStepFiles, "UninstallStepFiles", "Removing files...", "uninstaller: progress step"},
    {tlUninstallStepFolders, "UninstallStepFolders", "Removing folders...", "uninstaller: progress step"},
    {tlUninstallStepRegistry, "UninstallStepRegistry", "Removing registry entries...", "uninstaller: progress step"},
    {tlUninstallDone, "UninstallDone", "%s was successfully removed from your computer.",
     "uninstaller: final notice when everything is gone"},
    {tlUninstallPartly, "UninstallPartly", "%s was removed, but some items could not be removed.",
     "uninstaller: final notice when items were left"},
    {tlUninstallInUse, "UninstallInUse",
     "In use, removed when the computer restarts:", "uninstaller: heading of files in use"},
    {tlUninstallNotEmpty, "UninstallNotEmpty", "Folders not empty, kept:", "uninstaller: heading of kept folders"},
    {tlUninstallRefused, "UninstallRefused",
     "Refused, never removed by the uninstaller:", "uninstaller: heading of refused items"},
    {tlUninstallFailed, "UninstallFailed", "Could not be removed:", "uninstaller: heading of failed items"},
    {tlLicenseYes, "LicenseYesButton", "&Yes", "the licence dialog's accepting button"},
    {tlLicenseNo, "LicenseNoButton", "&No", "the licence dialog's declining button"},
    {tlUninstallQuestionCaption, "UninstallQuestionCaption", "Uninstall %s", "uninstaller: caption of its question"},
    {tlUninstallProgressCaption, "UninstallProgressCaption", "Removing %s",
     "uninstaller: caption of its progress dialog"},
    {tlUninstallStepEntry, "UninstallStepEntry", "Removing the product's entry...", "uninstaller: progress step"},
    {tlUninstallRemovedRestart, "UninstallRemovedRestart",
     "%s was removed. Some files are in use; they are removed when the computer restarts.",
     "uninstaller: final notice when only files in use are left for the restart"},
    {tlUninstallEntryKept, "UninstallEntryKept",
     "%s stays in the list of installed programs, so that it can be removed again once the items above are free.",
     "uninstaller: added to the notice when the entry is kept"},
    {tlUninstallDamaged, "UninstallDamaged",
     "Damaged lines of the uninstall data file, skipped:", "uninstaller: heading of damaged lines"},
    {tlUninstallNotes, "UninstallNotes", "Notes:", "uninstaller: heading of notes"},
    {tlUninstallMore, "UninstallMore", "... and %s more", "uninstaller: the rest of a long list; %s is how many"},
    {tlDownloadQuestion, "DownloadQuestion",
     "Internet Setup detected that in order to use %s on your computer, you need to install additional system "
     "components.\\n\\nHow do you want to proceed?",
     "components: asked how to fetch missing components; %s is the product"},
    {tlInstructionsQuestion, "InstructionsQuestion",
     "Setup will create on your Windows Desktop \\nthe HTML file \"%s\"\\nwith download instructions.\\n\\nDo you "
     "wish to proceed?",
     "components: asked before the page of download instructions is written; %s is its file name"},
    {tlDownloadColumnComponent, "DownloadColumnComponent", "Component To Download", "download dialog: column"},
    {tlDownloadColumnSize, "DownloadColumnSize", "Size", "download dialog: column"},
    {tlDownloadColumnLocation, "DownloadColumnLocation", "Web Location", "download dialog: column"},
    {tlDownloadButton, "DownloadButton", "&Download", "download dialog: the button that starts the download"},
    {tlDownloadAbortButton, "DownloadAbortButton", "&Abort", "download dialog: the button that ends the setup"},
    {tlDownloadPrompt, "DownloadPrompt",
     "To download required component(s) from the Internet, please click the Download button. To abort setup, click "
     "the Abort button.\\n\\nNOTE: In case of failure you can repeat setup at any time and download component(s) "
     "either manually or automatically.",
     "download dialog: text above the list"},
    {tlDownloadPreparing, "DownloadPreparing",
     "Internet Setup now is preparing to download the required component(s). Please wait...\\n\\nTo terminate the "
     "setup at any time, click the Abort button. You can continue the interrupted downloading later.",
     "download dialog: text once the download is started"},
    {tlComponentFolderPrompt, "ComponentFolderPrompt", "Please select folder containing required components...",
     "components: prompt of the folder dialog for files fetched earlier"},
    {tlDownloadAbortQuestion, "DownloadAbortQuestion",
     "This will terminate the setup. You can continue it later.\\n\\nAre you sure you want to exit setup?",
     "download dialog: asked when Abort is clicked"},
    {tlDownloadTerminating, "DownloadTerminating", "Terminating. Please wait...",
     "download dialog: shown while the download stops"},
    {tlDownloadProgressTitle, "DownloadProgressTitle", "Preparing to download component(s)",
     "download dialog: first progress line before the transfer"},
    {tlDownloadConnecting, "DownloadConnecting", "Connecting to the Internet...",
     "download dialog: second progress line before the transfer"},
    {tlDownloading, "DownloadingText", "Downloading %s ...", "download dialog: progress line; %s is the component"},
    {tlDownloadTotal, "DownloadTotalText", "The total size is %s. Download time for 28.8 BPS modem is %s",
     "download dialog: status line; %s is the size, then the time"},
    {tlComponentCorrupted, "ComponentCorruptedText",
     "The component \"%s\" in \\n\"%s\" is corrupted. Please try to download it again.\\n\\nIf problem persists, "
     "please contact Morvane support service.",
     "components: a local copy is not the vendor's; %s is the component, then its file"},
    {tlComponentFileMissing, "ComponentFileMissingText", "Could not find file \"%s\"",
     "components: the chosen folder lacks a component's file; %s is the file"},
    {tlDurationHour, "DurationHourText", "hour", "download dialog: unit of the modem time's hours"},
    {tlDurationMinute, "DurationMinuteText", "min", "download dialog: unit of the modem time's minutes"},
    {tlDurationSecond, "DurationSecondText", "sec", "download dialog: unit of the modem time's seconds"},
    {tlDownloadAutomatic, "DownloadAutomaticChoice", "&Download automatically from the Internet",
     "download question: the first answer"},
    {tlDownloadManual, "DownloadManualChoice", "Download &manually, show me how...",
     "download question: the second answer"},
    {tlDownloadLocal, "DownloadLocalChoice", "&Use local files that I have downloaded",
     "download question: the third answer"},
    {tlDownloadDone, "DownloadDoneText", "%%s Done (%s)",
     "download dialog: progress line; %s is the percentage (here after a % sign), then the size so far"},
    {tlSetupRunning, "SetupRunningText", "The setup of %s is already running.",
     "a second setup of a product started while one runs; %s is the product"},
    {tlLongPathsRefused, "LongPathsRefusedText",
     "This computer does not accept paths longer than 259 characters, and the product would need one:\\n\\n%s\\n\\n"
     "Please install it into a shorter folder.",
     "a file's path would pass the 259 characters that this computer accepts; %s is the longest path"},
    {tlSetupUsage, "UsageText",
     "setup.exe [/S] [/PASSWORD=text] [/LOG=file] [/D=folder]\\n\\n"
     "/S\\tinstall without any window; the exit code tells the result\\n"
     "/PASSWORD=text\\tthe password of a protected package\\n"
     "/LOG=file\\twrite the setup's log to this file (quote a path with blanks)\\n"
     "/D=folder\\tthe target folder: always last, never quoted, may hold blanks\\n"
     "/wnd:N\\treport to the host window N instead of showing the progress\\n"
     "/?\\tthis list\\n\\n"
     "Exit codes:\\n"
     "0\\tinstalled\\n"
     "1\\tstopped by the person; nothing installed\\n"
     "2\\tstopped by the package's client library\\n"
     "8\\tfailed or refused; nothing installed\\n"
     "1618\\tanother setup of this product is running; nothing done\\n"
     "3010\\tinstalled; the computer must restart to complete it",
     "the /? help: \\n between rows, \\t between a switch (or exit code) and its meaning"},
    {tlSetupErrorLead, "SetupErrorLead", "",
     "an error box's first line, above the cause the setup names in English (a translation gives it); empty: "
     "the cause alone"},
};

}  // namespace

const std::vector<TTextLineInfo>& TextLines() { return kLines; }

const TTextLineInfo* FindTextLine(int index) {
    if (index < tlCancelQuestion || index >= tlTextLineEnd) return nullptr;
    return &kLines[static_cast<std::size_t>(index - tlCancelQuestion)];
}

std::string TextOrDefault(const std::vector<std::string>& lines, int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < lines.size() && !lines[static_cast<std::size_t>(index)].empty())
        return lines[static_cast<std::size_t>(index)];
    const TTextLineInfo* info = FindTextLine(index);
    return info ? info->Default : std::string();
}

std::string TextOrDefault(int index, const std::string& given) {
    if (!given.empty()) return given;
    const TTextLineInfo* info = FindTextLine(index);
    return info ? info->Default : std::string();
}

std::string FillName(const std::string& text, const std::string& value) {
    std::size_t at = text.find("%s");
    if (at == std::string::npos) return text;
    return text.substr(0, at) + value + text.substr(at + 2);
}

std::string FillNames(const std::string& text, const std::vector<std::string>& values) {
    std::string out;
    std::size_t from = 0;
    for (const std::string& value : values) {
        std::size_t at = text.find("%s", from);
        if (at == std::string::npos) break;
        out += text.substr(from, at - from) + value;
        from = at + 2;
    }
    return out + text.substr(from);
}

int PackageCodePageOf(bool additions, const std::string& line30) {
    if (!additions || line30.empty()) return kSystemCodePage;
    if (line30.size() > 5) return -1;
    // Digit by digit: std::stoi would bring its error handling for five
    // digits that cannot overflow.
    int n = 0;
    for (char c : line30) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n > 0 ? n : -1;
}

bool IsUninstallerText(int index) {
    return (index >= tlUninstallQuestion && index <= tlUninstallFailed) ||
           (index >= tlUninstallQuestionCaption && index <= tlUninstallMore) || index == tlSetupRunning;
}

}  // namespace ux
