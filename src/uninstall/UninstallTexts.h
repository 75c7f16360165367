#pragma once
// Every text the uninstaller shows a person or writes to its log, in one
// place, so that a translation replaces them here and nowhere else.
// "%s" stands for the product name where a text has it.
#include <string>

namespace ux::texts {

// The text with each "%s" replaced by the next argument, in order.
inline std::string Fill(const char* text, const std::string& a, const std::string& b = std::string()) {
    std::string out = text;
    const std::string* args[] = {&a, &b};
    std::size_t at = 0;
    for (const std::string* arg : args) {
        at = out.find("%s", at);
        if (at == std::string::npos) break;
        out.replace(at, 2, *arg);
        at += arg->size();
    }
    return out;
}

// The question and the window captions.
inline constexpr const char* kQuestion = "Do you want to completely remove %s and all of its components?";
inline constexpr const char* kQuestionCaption = "Uninstall %s";
inline constexpr const char* kProgressCaption = "Removing %s";
inline constexpr const char* kCaption = "%s Uninstall";  // the final notice
inline constexpr const char* kYes = "&Yes";
inline constexpr const char* kNo = "&No";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kErrorCaption = "Error";
inline constexpr const char* kWorking = "Removing %s...";

// The progress steps.
inline constexpr const char* kStepServers = "Unregistering components...";
inline constexpr const char* kStepFiles = "Removing files...";
inline constexpr const char* kStepFolders = "Removing folders...";
inline constexpr const char* kStepRegistry = "Removing registry entries...";
inline constexpr const char* kStepEntry = "Removing the product's entry...";

// The final notice.
inline constexpr const char* kRemoved = "%s was successfully removed from your computer.";
inline constexpr const char* kRemovedRestart =
    "%s was removed. Some files are in use; they are removed when the computer restarts.";
inline constexpr const char* kRemovedPartly = "%s was removed, but some items could not be removed.";
inline constexpr const char* kEntryKept =
    "%s stays in the list of installed programs, so that it can be removed again once the items above are free.";
inline constexpr const char* kHeadingInUse = "In use, removed when the computer restarts:";
inline constexpr const char* kHeadingNotEmpty = "Folders not empty, kept:";
inline constexpr const char* kHeadingRefused = "Refused, never removed by the uninstaller:";
inline constexpr const char* kHeadingFailed = "Could not be removed:";
inline constexpr const char* kHeadingDamaged = "Damaged lines of the uninstall data file, skipped:";
inline constexpr const char* kHeadingNotes = "Notes:";
inline constexpr const char* kMore = "... and %s more";

// The seal of the data file.
inline constexpr const char* kChanged = "The uninstall data file was changed after the setup wrote it";
inline constexpr const char* kUnsealed =
    "The uninstall data file carries no seal of the setup (an older setup wrote it): only the refusal rules "
    "guard it, so no program was started after the removal and no COM server was unregistered.";
inline constexpr const char* kNotUnregistered = "its COM registration is left: the data file carries no seal";
inline constexpr const char* kNotStarted = "not started: the data file carries no seal";
inline constexpr const char* kDataFileGone =
    "The uninstall data file \"%s\" is gone, and with it the list of what %s installed; only its entry in "
    "the list of installed programs was left, and it was removed.";
inline constexpr const char* kSharedKept = "still used by another program";

// Reasons a run cannot start.
inline constexpr const char* kCannotStart = "The uninstaller cannot start: ";
inline constexpr const char* kCannotRead = "The uninstaller cannot read the uninstall data file";
inline constexpr const char* kNotDataFile =
    "is not an uninstall data file: it lacks the sections a setup writes together ([General] with its three "
    "lines and [UninstallKey]).";
inline constexpr const char* kDeviceName = "names a device, not an uninstall data file.";
inline constexpr const char* kNothingRemoved = "Nothing was removed.";
inline constexpr const char* kStopped = "The uninstaller stopped: ";

}  // namespace ux::texts
