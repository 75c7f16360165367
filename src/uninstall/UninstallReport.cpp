/*
 * Turns the list of problems that a removal run collected into its exit code, into the choice of
 * whether the product stays registered, and into the final notice. FinalNoticeText calls
 * UninstallExitCode, so the headline and the exit code always agree. Every text comes through
 * texts::Say, so the product's [Texts] wording replaces the English wherever it has a line.
 */
#include "uninstall/UninstallReport.h"

#include "storage/PackageTexts.h"
#include "uninstall/UninstallTexts.h"

namespace ux {

int UninstallExitCode(const std::vector<TProblem>& problems) {
    bool restart = false;
    for (const TProblem& p : problems) {
        // A folder kept for what the customer put there was removed as far
        // as the setup's record goes: every recorded item inside it went
        // (or is reported on its own). Deployment tools must not see a
        // failure for the customer's own files.
        if (p.Kind == TProblemKind::NotEmpty) continue;
        // Any problem other than NotEmpty or InUse decides the code at once. Example: {InUse,
        // NotEmpty} gives 3010, {InUse, Failed} gives 2, and an empty list gives 0.
        if (p.Kind != TProblemKind::InUse) return kExitItemsLeft;
        restart = true;
    }
    return restart ? kExitRestartPending : kExitRemoved;
}

bool KeepsRegistration(const std::vector<TProblem>& problems) {
    // Only Failed holds the entry back; InUse, NotEmpty, Refused and Damaged never do.
    for (const TProblem& p : problems)
        if (p.Kind == TProblemKind::Failed) return true;
    return false;
}

std::string FinalNoticeText(const std::string& product, const std::vector<TProblem>& problems, std::size_t maxPerKind,
                            const std::vector<std::string>& notes, bool entryKept) {
    const int code = UninstallExitCode(problems);
    // The headline follows the exit code. A run with only NotEmpty problems still gets the
    // "successfully removed" line, and its kept folders are listed below it.
    std::string text = texts::Fill(code == kExitRemoved ? texts::Say(tlUninstallDone, texts::kRemoved)
                                   : code == kExitRestartPending
                                       ? texts::Say(tlUninstallRemovedRestart, texts::kRemovedRestart)
                                       : texts::Say(tlUninstallPartly, texts::kRemovedPartly),
                                   product);
    // Not static: the headings are the product's wording of this run.
    const struct {
        TProblemKind kind;
        std::string heading;
    } groups[] = {
        {TProblemKind::InUse, texts::Say(tlUninstallInUse, texts::kHeadingInUse)},
        {TProblemKind::NotEmpty, texts::Say(tlUninstallNotEmpty, texts::kHeadingNotEmpty)},
        {TProblemKind::Refused, texts::Say(tlUninstallRefused, texts::kHeadingRefused)},
        {TProblemKind::Failed, texts::Say(tlUninstallFailed, texts::kHeadingFailed)},
        {TProblemKind::Damaged, texts::Say(tlUninstallDamaged, texts::kHeadingDamaged)},
    };
    // The groups are shown in the order of the array, not in the order the problems came in.
    for (const auto& group : groups) {
        std::size_t shown = 0, total = 0;
        std::string lines;
        for (const TProblem& p : problems) {
            if (p.Kind != group.kind) continue;
            ++total;
            // An item over the cap is still counted, so the "more" line can tell how many were
            // hidden. Example: maxPerKind 2 and 5 InUse items show 2 lines, then "... and 3 more".
            if (maxPerKind != 0 && shown >= maxPerKind) continue;
            ++shown;
            lines += "\r\n    " + p.Item + (p.Reason.empty() ? "" : " (" + p.Reason + ")");
        }
        // A kind with no problems gets no heading at all.
        if (total == 0) continue;
        text += "\r\n\r\n" + group.heading + lines;
        if (total > shown)
            text += "\r\n    " + texts::Fill(texts::Say(tlUninstallMore, texts::kMore), std::to_string(total - shown));
    }
    // The entry note comes after every group and before the notes.
    if (entryKept) text += "\r\n\r\n" + texts::Fill(texts::Say(tlUninstallEntryKept, texts::kEntryKept), product);
    if (!notes.empty()) {
        text += "\r\n\r\n" + texts::Say(tlUninstallNotes, texts::kHeadingNotes);
        for (const std::string& note : notes) text += "\r\n    " + note;
    }
    return text;
}

}  // namespace ux
