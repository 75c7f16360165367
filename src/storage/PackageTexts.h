#pragma once
// The message lines after the ones every package carries: texts that the
// stub and the uninstaller once had fixed, each with its English default.
// A package that lacks a line, or leaves it empty, gets the default, so an
// older package shows what it always showed. Texts use the "\n" escape for
// line breaks; "%s" stands for the one name or path a text names (filled
// in as plain text, never as a format).
#include <string>
#include <vector>

namespace ux {

enum TTextLine : int {
    // Not a text: the ANSI code page the package's texts are written in,
    // as a decimal number ("1252"); empty in packages that do not say.
    tlCodePage = 30,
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
    tlTextLineEnd
};

struct TTextLineInfo {
    int Index;
    const char* Name;     // key in a project's [Messages]
    const char* Default;  // English, with "\n" escapes
    const char* Use;      // one line for listings and docs
};

// Every added line, in index order.
const std::vector<TTextLineInfo>& TextLines();
// The entry of line `index`, or null when it is none of them.
const TTextLineInfo* FindTextLine(int index);
// Line `index` of a package's message lines, or its default when the
// package lacks it or leaves it empty.
std::string TextOrDefault(const std::vector<std::string>& lines, int index);
// The same for a line already looked up ("" when the package lacks it).
std::string TextOrDefault(int index, const std::string& given);
// `text` with its first "%s" replaced by `value`, taken as it is.
std::string FillName(const std::string& text, const std::string& value);

// The lines the uninstaller shows: written into the product's uninstall
// data file, which is all the shared uninstaller reads.
bool IsUninstallerText(int index);

}  // namespace ux
