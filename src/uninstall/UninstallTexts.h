/*
 * Holds every English text of the uninstaller as a constant, together with the two helpers that
 * turn one into what is shown. Say looks up the product's wording for a message line in the map
 * that ProductTexts returns and falls back to the English constant passed with it. Fill then puts
 * its arguments into the "%s" places, in order. The map starts empty, so any Say before the data
 * file's texts are stored gives English. Callers such as FinalNoticeText run Say first and Fill on
 * its result, so a translated text must keep its "%s" places in the English order.
 */
#pragma once
// Every text the uninstaller shows a person or writes to its log, in one
// place, so that a translation replaces them here and nowhere else.
// "%s" stands for the product name where a text has it.
#include <map>
#include <string>

namespace ux::texts {

// The product's own wording (its data file's [Texts], by message line of
// storage/PackageTexts.h), set once the data file is read; empty until then.
inline std::map<int, std::string>& ProductTexts() {
    // A function-local static: one map for the whole process, built on the first call and shared
    // by every Say.
    static std::map<int, std::string> lines;
    return lines;
}
// The product's wording of a text, or the English one here.
inline std::string Say(int line, const char* english) {
    auto it = ProductTexts().find(line);
    // An entry that is present but empty counts as missing, so a blank line in [Texts] keeps the
    // English text instead of showing nothing.
    return it != ProductTexts().end() && !it->second.empty() ? it->second : std::string(english);
}

// The text with each "%s" replaced by the next argument, in order.
inline std::string Fill(const std::string& text, const std::string& a, const std::string& b = std::string()) {
    std::string out = text;
    const std::string* args[] = {&a, &b};
    // Each search starts after the text just put in, so a "%s" inside an argument is never
    // replaced in turn. Example: Fill("Uninstall %s", "A%sB") finds "%s" at 10, gives "Uninstall
    // A%sB", then searches from 14 and finds none.
    std::size_t at = 0;
    for (const std::string* arg : args) {
        at = out.find("%s", at);
        // With fewer places than arguments the rest are dropped. With two places and no second
        // argument, the second place becomes empty. A third "%s" and any after it stay as they
        // are.
        if (at == std::string::npos) break;
        out.replace(at, 2, *arg);
        at += arg->size();
    }
    return out;
}

// The question and the window captions.
inline constexpr const char* kQuestion = "Do you want to completely remove %s and all of its components?";
// The captions take the product name through Fill, as the texts do.
inline constexpr const char* kQuestionCaption = "Uninstall %s";
inline constexpr const char* kProgressCaption = "Removing %s";
inline constexpr const char* kCaption = "%s Uninstall";  // the final notice
// The "&" marks the letter that a Windows dialog underlines and takes as the key for that button.
inline constexpr const char* kYes = "&Yes";
inline constexpr const char* kNo = "&No";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kErrorCaption = "Error";
inline constexpr const char* kWorking = "Removing %s...";

// The progress steps.
inline constexpr const char* kStepServers = "Unregistering components...";
// Each step text is complete; none has a place to fill.
inline constexpr const char* kStepFiles = "Removing files...";
inline constexpr const char* kStepFolders = "Removing folders...";
inline constexpr const char* kStepRegistry = "Removing registry entries...";
inline constexpr const char* kStepEntry = "Removing the product's entry...";

// The final notice.
inline constexpr const char* kRemoved = "%s was successfully removed from your computer.";
inline constexpr const char* kRemovedRestart =
    "%s was removed. Some files are in use; they are removed when the computer restarts.";
inline constexpr const char* kRemovedPartly = "%s was removed, but some items could not be removed.";
// FinalNoticeText adds this when entryKept is set.
inline constexpr const char* kEntryKept =
    "%s stays in the list of installed programs, so that it can be removed again once the items above are free.";
// The headings of FinalNoticeText's groups, in the order they are shown. Each appears only when at
// least one problem of its kind is there.
inline constexpr const char* kHeadingInUse = "In use, removed when the computer restarts:";
inline constexpr const char* kHeadingNotEmpty = "Folders not empty, kept:";
inline constexpr const char* kHeadingRefused = "Refused, never removed by the uninstaller:";
inline constexpr const char* kHeadingFailed = "Could not be removed:";
inline constexpr const char* kHeadingDamaged = "Damaged lines of the uninstall data file, skipped:";
inline constexpr const char* kHeadingNotes = "Notes:";
// Here "%s" is the number of items of a group that were not shown, not the product name.
inline constexpr const char* kMore = "... and %s more";

// The seal of the data file.
inline constexpr const char* kChanged = "The uninstall data file was changed after the setup wrote it";
// Its last clause states, for the whole run, what kNotUnregistered and kNotStarted say item by
// item.
inline constexpr const char* kUnsealed =
    "The uninstall data file carries no seal of the setup (an older setup wrote it): only the refusal rules "
    "guard it, so no program was started after the removal and no COM server was unregistered.";
inline constexpr const char* kNotUnregistered = "its COM registration is left: the data file carries no seal";
inline constexpr const char* kNotStarted = "not started: the data file carries no seal";
// This text has two places. Fill puts its first argument into the quotes and its second at the
// product name, so the path has to be passed first.
inline constexpr const char* kDataFileGone =
    "The uninstall data file \"%s\" is gone, and with it the list of what %s installed; only its entry in "
    "the list of installed programs was left, and it was removed.";
inline constexpr const char* kSharedKept = "still used by another program";

// Reasons a run cannot start.
inline constexpr const char* kCannotStart = "The uninstaller cannot start: ";
inline constexpr const char* kCannotRead = "The uninstaller cannot read the uninstall data file";
// This text, kDeviceName and kTakenBack begin in lower case: each ends a sentence whose start
// comes before it.
inline constexpr const char* kNotDataFile =
    "is not an uninstall data file: it lacks the sections a setup writes together ([General] with its three "
    "lines and [UninstallKey]).";
inline constexpr const char* kDeviceName = "names a device, not an uninstall data file.";
inline constexpr const char* kNothingRemoved = "Nothing was removed.";
inline constexpr const char* kTheFile = "The file";
inline constexpr const char* kTakenBack =
    "its setup was stopped before it ended and has been taken back: the product is not installed.";
// ReadUninstallDataFile reports this for a file larger than kMaxUninstallDataSize, 16 MiB.
inline constexpr const char* kTooLarge = "The file is far larger than an uninstall data file.";
inline constexpr const char* kUsage = "Usage: uxUninst.exe [/silent] \"<uninstall data file>\"";
// The "%s" is the switch as it was given, not the product name.
inline constexpr const char* kUnknownSwitch = "Unknown switch \"%s\".";
inline constexpr const char* kSilentTwice = "The switch \"/silent\" is given more than once.";
inline constexpr const char* kSilentLate = "The switch \"/silent\" must come before the data file.";
inline constexpr const char* kNoDataFile = "No uninstall data file is given.";
inline constexpr const char* kTooManyArguments = "Too many arguments: only one uninstall data file may be given.";
inline constexpr const char* kStopped = "The uninstaller stopped: ";

// Why an item was refused or left (after the item, in brackets), and why a
// line of the data file could not be read.
inline constexpr const char* kWhyDevice = "a device name";
inline constexpr const char* kWhyNotAbsolute = "not a plain absolute path";
inline constexpr const char* kWhyDriveRoot = "a drive root";
inline constexpr const char* kProductBusy = "The setup of %s is already running.";
inline constexpr const char* kWhyNetwork = "a network path";
inline constexpr const char* kWhySystemFolder = "a folder of the system";
inline constexpr const char* kWhyRootFile = "a file in a drive root";
inline constexpr const char* kWhyRegistryRoot = "a registry root";
inline constexpr const char* kWhySharedKey = "a registry key shared by many programs";
inline constexpr const char* kWhySystemKey = "a registry key of the system";
inline constexpr const char* kWhyOtherEntry = "another product's entry in the list of installed programs";
inline constexpr const char* kWhySystemClass = "a class of the system";
inline constexpr const char* kWhyUnsealedClass =
    "a key of the classes in a data file without a seal (a sealed data file may remove it)";
inline constexpr const char* kWhyUnsealedPolicy =
    "a key or value of policies in a data file without a seal (a sealed data file may remove it)";
inline constexpr const char* kWhyTopKey = "a registry key directly below a root";
inline constexpr const char* kWhyDamagedValueName = "a damaged value name";
inline constexpr const char* kWhyRootValue = "a value of a registry root";
inline constexpr const char* kWhySystemValue = "a registry value of the system";
inline constexpr const char* kWhyOtherEntryValue =
    "a value of another product's entry in the list of installed programs";
inline constexpr const char* kWhyNotAnEntry = "not an entry of the list of installed programs";
inline constexpr const char* kWhyOutsideProfile = "outside your profile, which is all a product of yours may use";
inline constexpr const char* kWhyNotUserHive = "not in your part of the registry, which is all a product of yours may use";
inline constexpr const char* kWhyUnconfirmed = "its place on the disk could not be confirmed";
inline constexpr const char* kWhyComFailed = "its COM registration could not be removed";
inline constexpr const char* kWhyFolderAsFile = "a folder, listed as a file";
inline constexpr const char* kWhyFileAsFolder = "a file, listed as a folder";
inline constexpr const char* kWhyKept = "the system kept it";
inline constexpr const char* kWhyThroughLink = "reached through a registry link";
inline constexpr const char* kWhyRegistryLink = "a registry link, or reached through one";
inline constexpr const char* kWhyNotStarted = "the program to run after uninstall could not be started";
// SystemProtectedFolders attaches these three reasons to the trees it protects: the Windows
// folders, another user's profile, and that user's shell folders.
inline constexpr const char* kWhyWindows = "in the Windows folder";
inline constexpr const char* kWhyOtherProfile = "in another user's profile";
inline constexpr const char* kWhyOtherShellFolder = "a shell folder of another user";
// The kDamaged texts fill the middle part of a Malformed line of TUninstallData.
inline constexpr const char* kDamagedControl = "control characters";
inline constexpr const char* kDamagedHeader = "section header without \"]\"";
inline constexpr const char* kDamagedOutside = "outside any section";
inline constexpr const char* kDamagedNoEquals = "no \"=\"";
// Names the two forms that TRegistryEntry holds: "KEY=*" sets WholeKey, and "KEY=VALUE" fills
// Value.
inline constexpr const char* kDamagedRegistryLine = "not KEY=* or KEY=VALUE";
inline constexpr const char* kDamagedEntryLine = "not KEY=*";
inline constexpr const char* kWhyUnsealedClassValue =
    "a value of a class that the data file does not show as the product's own (a sealed data file may remove it)";
inline constexpr const char* kWhyDamagedKey =
    "not a registry key of the local machine, the current user or the classes";
inline constexpr const char* kWhyHolds = "holds a folder of the system";
// Ends in a space so that the link's target can be put after it.
inline constexpr const char* kWhyLinkTo = "a link to ";
// Both start with ", " so they can follow a key's name. kNamedValue's "%s" is the value's name;
// kDefaultValue stands for the empty name that TRegistryEntry uses for the default value.
inline constexpr const char* kDefaultValue = ", default value";
inline constexpr const char* kNamedValue = ", value \"%s\"";

}  // namespace ux::texts
