#include "uninstall/UninstallReport.h"

namespace ux {

std::string FinalNoticeText(const std::string& product, const std::vector<TProblem>& problems, std::size_t maxPerKind) {
    if (problems.empty()) return product + " was successfully removed from your computer.";
    static const struct {
        TProblemKind kind;
        const char* heading;
    } groups[] = {
        {TProblemKind::InUse, "In use, removed when the computer restarts:"},
        {TProblemKind::NotEmpty, "Folders not empty, kept:"},
        {TProblemKind::Refused, "Refused, never removed by the uninstaller:"},
        {TProblemKind::Failed, "Could not be removed:"},
    };
    std::string text = product + " was removed, but some items could not be removed.";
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
        if (total > shown) text += "\r\n    ... and " + std::to_string(total - shown) + " more";
    }
    return text;
}

}  // namespace ux
