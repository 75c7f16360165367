#include "storage/PackageTexts.h"

namespace ux {

namespace {

// Entries must follow the enum's order, since FindTextLine indexes by position; the static_assert
// below checks only the count. In the source "\\n" is the two characters backslash and n, the
// escape the header describes, not a real line break. Lines that hold settings rather than texts
// have "" as default, so a package without them reads as empty.
const TTextLineInfo kLines[] = {
    {tlCancelQuestion, "Do you want to stop the setup? The files copied so far will be removed."},
    {tlAppendFolderName, ""},
    {tlBrowseButton, "&Browse..."},
    {tlFolderNotFull, "Please type a full path, such as C:\\Program Files\\<ProductName>."},
    {tlFolderNotAllowed, "<ProductName> cannot be installed into a drive root or the Windows folder. Please choose another folder."},
    {tlFolderNotCreatable, "This folder cannot be created. Please choose another folder."},
    {tlNothingInstalled, "Setup aborted. Nothing was installed."},
    {tlFileFlags, ""},
    {tlCodePage, ""},
    {tlInformationCaption, "Information"},
    {tlConfirmationCaption, "Confirmation"},
    {tlErrorCaption, "Error"},
    {tlLicenseCaption, "License Agreement"},
    {tlLicenseQuestion, "Do you accept all of the terms of the preceding License Agreement? If you choose No, Setup will close. To "
     "continue you must accept this agreement."},
    {tlSetupCompleted, "Setup completed."},
    {tlSetupAborted, "Setup aborted."},
    {tlRemoveQuestion, "Do you want setup to remove existing %s from your system before continue? (recommended)"},
    {tlWriteError, "Cannot write to file:\\n\"%s\"\\n\\nPossible reasons:\\n1. Disk is full or inaccessible.\\n2. The file is in "
     "use by system or another program.\\n3. Source data is corrupted.\\n\\nTIP: If disk is accessible and has "
     "enough free \\nspace, try to restart your machine, then try\\nagain. If the problem persists, "
     "please\\ncontact the product vendor."},
    {tlLockedFiles, "Files were extracted successfully.\\n\\nSome files are locked by system, they will \\nbe updated after you "
     "restart your machine.\\n"},
    {tlAccessRights, "To install this program you must have the \\nadministrator access rights. \\nPlease log on to the system as "
     "an administrator, \\nthen run the setup again."},
    {tlAllUsersQuestion, "Do you want this program to be available \\nto all users of this machine?"},
    {tlComponentsProgress, "Installing components. Please wait..."},
    {tlUninstallQuestion, "Do you want to completely remove %s and all of its components?"},
    {tlUninstallCaption, "%s Uninstall"},
    {tlUninstallProgress, "Removing %s..."},
    {tlUninstallStepServers, "Unregistering components..."},
    {tlUninstallStepFiles, "Removing files..."},
    {tlUninstallStepFolders, "Removing folders..."},
    {tlUninstallStepRegistry, "Removing registry entries..."},
    {tlUninstallDone, "%s was successfully removed from your computer."},
    {tlUninstallPartly, "%s was removed, but some items could not be removed."},
    {tlUninstallInUse, "In use, removed when the computer restarts:"},
    {tlUninstallNotEmpty, "Folders not empty, kept:"},
    {tlUninstallRefused, "Refused, never removed by the uninstaller:"},
    {tlUninstallFailed, "Could not be removed:"},
    {tlLicenseYes, "&Yes"},
    {tlLicenseNo, "&No"},
    {tlUninstallQuestionCaption, "Uninstall %s"},
    {tlUninstallProgressCaption, "Removing %s"},
    {tlUninstallStepEntry, "Removing the product's entry..."},
    {tlUninstallRemovedRestart, "%s was removed. Some files are in use; they are removed when the computer restarts."},
    {tlUninstallEntryKept, "%s stays in the list of installed programs, so that it can be removed again once the items above are free."},
    {tlUninstallDamaged, "Damaged lines of the uninstall data file, skipped:"},
    {tlUninstallNotes, "Notes:"},
    {tlUninstallMore, "... and %s more"},
    {tlDownloadQuestion, "Internet Setup detected that in order to use %s on your computer, you need to install additional system "
     "components.\\n\\nHow do you want to proceed?"},
    {tlInstructionsQuestion, "Setup will create on your Windows Desktop \\nthe HTML file \"%s\"\\nwith download instructions.\\n\\nDo you "
     "wish to proceed?"},
    {tlDownloadColumnComponent, "Component To Download"},
    {tlDownloadColumnSize, "Size"},
    {tlDownloadColumnLocation, "Web Location"},
    {tlDownloadButton, "&Download"},
    {tlDownloadAbortButton, "&Abort"},
    {tlDownloadPrompt, "To download required component(s) from the Internet, please click the Download button. To abort setup, click "
     "the Abort button.\\n\\nNOTE: In case of failure you can repeat setup at any time and download component(s) "
     "either manually or automatically."},
    {tlDownloadPreparing, "Internet Setup now is preparing to download the required component(s). Please wait...\\n\\nTo terminate the "
     "setup at any time, click the Abort button. You can continue the interrupted downloading later."},
    {tlComponentFolderPrompt, "Please select folder containing required components..."},
    {tlDownloadAbortQuestion, "This will terminate the setup. You can continue it later.\\n\\nAre you sure you want to exit setup?"},
    {tlDownloadTerminating, "Terminating. Please wait..."},
    {tlDownloadProgressTitle, "Preparing to download component(s)"},
    {tlDownloadConnecting, "Connecting to the Internet..."},
    {tlDownloading, "Downloading %s ..."},
    {tlDownloadTotal, "The total size is %s. Download time for 28.8 BPS modem is %s"},
    {tlComponentCorrupted, "The component \"%s\" in \\n\"%s\" is corrupted. Please try to download it again.\\n\\nIf problem persists, "
     "please contact Morvane support service."},
    {tlComponentFileMissing, "Could not find file \"%s\""},
    {tlDurationHour, "hour"},
    {tlDurationMinute, "min"},
    {tlDurationSecond, "sec"},
    {tlDownloadAutomatic, "&Download automatically from the Internet"},
    {tlDownloadManual, "Download &manually, show me how..."},
    {tlDownloadLocal, "&Use local files that I have downloaded"},
    {tlDownloadDone, "%%s Done (%s)"},
    {tlSetupRunning, "The setup of %s is already running."},
    {tlLongPathsRefused, "This computer does not accept paths longer than 259 characters, and the product would need one:\\n\\n%s\\n\\n"
     "Please install it into a shorter folder."},
    {tlSetupUsage,
     "setup.exe [/S] [/PASSWORD=text] [/LOG=file] [/LANG=code] [/ALLUSERS | /CURRENTUSER] [/D=folder]\\n\\n"
     "/S\\tinstall without any window; the exit code tells the result\\n"
     "/PASSWORD=text\\tthe password of a protected package\\n"
     "/LOG=file\\twrite the setup's log to this file (quote a path with blanks)\\n"
     "/LANG=code\\tthe language of the setup's texts, one the package carries (such as de, fr, ja)\\n"
     "/ALLUSERS\\tinstall for every user of the computer (a setup that lets you choose)\\n"
     "/CURRENTUSER\\tinstall for you only, without administrator rights (a setup that lets you choose)\\n"
     "/D=folder\\tthe target folder: always last, never quoted, may hold blanks\\n"
     "/wnd:N\\treport to the host window N instead of showing the progress\\n"
     "/?\\tthis list\\n\\n"
     "Exit codes:\\n"
     "0\\tinstalled\\n"
     "1\\tstopped by the person; nothing installed\\n"
     "2\\tstopped by the package's client library\\n"
     "8\\tfailed or refused; nothing installed\\n"
     "1618\\tanother setup of this product is running; nothing done\\n"
     "3010\\tinstalled; the computer must restart to complete it"},
    {tlSetupErrorLead, ""},
    {tlLanguages, ""},
    {tlScope, ""},
    {tlScopeCaption, "Who is it for"},
    {tlScopeQuestion, "For whom should <ProductName> be installed?"},
    {tlScopeUser, "For &me only (no administrator rights needed)"},
    {tlScopeMachine, "For &everyone who uses this computer"},
    {tlFolderOutsideProfile,
     "<ProductName> is installed for you only, so its folder must be inside your user profile, such as %s."},
};

}  // namespace

// Catches an entry added or dropped without its enum value, or the reverse, but not two entries
// swapped.
static_assert(sizeof kLines / sizeof kLines[0] == tlTextLineEnd - tlCancelQuestion, "one entry per added line");

// An iterable range over the whole table, in index order, for callers that walk every added line.
TTextLines TextLines() { return {kLines, kLines + sizeof kLines / sizeof kLines[0]}; }

// Lines below 22 (the ones every package carries) and tlTextLineEnd itself have no entry, so the
// result is null.
const TTextLineInfo* FindTextLine(int index) {
    if (index < tlCancelQuestion || index >= tlTextLineEnd) return nullptr;
    // Example: tlCodePage (30) gives kLines[8], which is correct only while the table keeps enum
    // order.
    return &kLines[static_cast<std::size_t>(index - tlCancelQuestion)];
}

std::string TextOrDefault(const std::vector<std::string>& lines, int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < lines.size() && !lines[static_cast<std::size_t>(index)].empty())
        return lines[static_cast<std::size_t>(index)];
    const TTextLineInfo* info = FindTextLine(index);
    return info ? info->Default : std::string();
}

// Same fallback for a text the caller has already fetched; an empty `given` is treated as absent.
std::string TextOrDefault(int index, const std::string& given) {
    if (!given.empty()) return given;
    const TTextLineInfo* info = FindTextLine(index);
    return info ? info->Default : std::string();
}

// Only the first "%s" is replaced. Example: "Removing %s..." with "Foo" gives "Removing Foo...". A
// text without "%s" comes back unchanged and `value` is dropped.
std::string FillName(const std::string& text, const std::string& value) {
    std::size_t at = text.find("%s");
    if (at == std::string::npos) return text;
    return text.substr(0, at) + value + text.substr(at + 2);
}

// Scanning always continues in `text` after the last mark, never in `out`, so a "%s" inside a
// value is not replaced again. Example: "%s in %s" with {"a%s"} gives "a%s in %s". Values beyond
// the last mark are ignored, and marks beyond the last value stay in the output.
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

// Example: "1252" gives 1252 and "65001" gives kUtf8CodePage through the same arithmetic. Text
// longer than five characters, any non-digit such as "-1" or " 1252", or all zeros gives -1. Five
// digits reach at most 99999, well inside int.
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

// The two ranges rely on the enum's order: the uninstall texts up to tlUninstallFailed, then
// tlUninstallQuestionCaption to tlUninstallMore. The licence buttons between those ranges are
// excluded, and tlSetupRunning is included on its own.
bool IsUninstallerText(int index) {
    return (index >= tlUninstallQuestion && index <= tlUninstallFailed) ||
           (index >= tlUninstallQuestionCaption && index <= tlUninstallMore) || index == tlSetupRunning;
}

}  // namespace ux
