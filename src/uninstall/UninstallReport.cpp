#include "uninstall/UninstallReport.h"

#include "uninstall/UninstallTexts.h"

namespace ux {

int UninstallExitCode(const std::vector<TProblem>& problems) {
    bool restart = false;
    for (const TProblem& p : problems) {
        if (p.Kind != TProblemKind::InUse) return kExitItemsLeft;
        restart = true;
    }
    return restart ? kExitRestartPending : kExitRemoved;
}

bool KeepsRegistration(const std::vector<TProblem>& problems) {
    for (const TProblem& p : problems)
        if (p.Kind == TProblemKind::Failed) return true;
    return false;
}

std::string FinalNoticeText(const std::string& product, const std::vector<TProblem>& problems, std::size_t maxPerKind,
                            const std::vector<std::string>& notes, bool entryKept) {
    const int code = UninstallExitCode(problems);
    std::string text = texts::Fill(code == kExitRemoved          ? texts::kRemoved
                                   : code == kExitRestartPending ? texts::kRemovedRestart
                                                                 : texts::kRemovedPartly,
                                   product);
    static const struct {
        TProblemKind kind;
        const char* heading;
    } groups[] = {
        {TProblemKind::InUse, texts::kHeadingInUse},     {TProblemKind::NotEmpty, texts::kHeadingNotEmpty},
        {TProblemKind::Refused, texts::kHeadingRefused}, {TProblemKind::Failed, texts::kHeadingFailed},
        {TProblemKind::Damaged, texts::kHeadingDamaged},
    };
    for (const auto& group : groups) {
        std::size_t shown = 0, total = 0;
        std::string lines;
        for (const TProblem& p : problems) {
            if (p.Kind != group.kind) continue;
            ++total;
            if (maxPerKind != 0 && shown >= maxPerKind) continue;
            ++shown;
            lines += "\r\n    " + p.Item + (p.Reason.empty() ? "" : " (" + p.Reason + ")");
        }
        if (total == 0) continue;
        text += "\r\n\r\n" + std::string(group.heading) + lines;
        if (total > shown) text += "\r\n    " + texts::Fill(texts::kMore, std::to_string(total - shown));
    }
    if (entryKept) text += "\r\n\r\n" + texts::Fill(texts::kEntryKept, product);
    if (!notes.empty()) {
        text += "\r\n\r\n" + std::string(texts::kHeadingNotes);
        for (const std::string& note : notes) text += "\r\n    " + note;
    }
    return text;
}

}  // namespace ux
