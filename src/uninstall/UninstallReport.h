#pragma once
// What the uninstaller tells at the end: that the product is gone, or
// what it had to leave behind and why, and the exit code that says the same.
#include <string>
#include <vector>

namespace ux {

enum class TProblemKind {
    InUse,     // a file (or the folder that holds it) in use: deleted when the computer restarts
    NotEmpty,  // a folder that still holds what the setup did not record (the customer's): kept
    Refused,   // a line the uninstaller never carries out (protected)
    Failed,    // the system refused the removal
    Damaged,   // a line of the data file that could not be read
};

struct TProblem {
    TProblemKind Kind;
    std::string Item;    // path, registry key or data-file line
    std::string Reason;  // may be empty
};

// Exit codes, one table for the setup and the uninstaller.
inline constexpr int kExitRemoved = 0;            // everything is gone
inline constexpr int kExitDeclined = 1;           // the person answered No; nothing was removed
inline constexpr int kExitItemsLeft = 2;          // removed, but items were left or failed
inline constexpr int kExitFailed = 8;             // could not start or refused the data file; nothing was removed
inline constexpr int kExitRestartPending = 3010;  // removed; files in use go at the next start
inline constexpr int kExitBusy = 1618;            // the product's setup or uninstaller runs; nothing was removed

// 0 when every recorded item went, 3010 when only files (and the folders
// that hold them) wait for the restart, 2 otherwise. Folders kept because
// they hold the customer's files count as removed.
int UninstallExitCode(const std::vector<TProblem>& problems);

// True when an item failed in a way that a second run may mend (a file
// held open that could not even be scheduled, a key the registry would not
// delete): the product then stays registered with its data file, so that
// it can be removed again. Refused lines and folders that hold someone's
// files would be the same on every run and do not hold the entry back.
bool KeepsRegistration(const std::vector<TProblem>& problems);

// The notice: "<product> was successfully removed from your computer." when
// nothing was left; otherwise what was left, grouped by kind under a
// heading each, with at most maxPerKind items of each kind (0: all) and a
// count of the rest. Notes follow under their own heading; entryKept adds
// that the product is still registered. Lines end in CR LF.
std::string FinalNoticeText(const std::string& product, const std::vector<TProblem>& problems, std::size_t maxPerKind,
                            const std::vector<std::string>& notes = {}, bool entryKept = false);

}  // namespace ux
