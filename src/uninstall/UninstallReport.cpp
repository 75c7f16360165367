#include "uninstall/UninstallReport.h"

#include "storage/PackageTexts.h"

namespace ux {

std::string FinalNoticeText(const std::string& product, const std::vector<TProblem>& problems, std::size_t maxPerKind,
                            const std::function<std::string(int)>& wording) {
    auto say = [&wording](int line) { return wording ? wording(line) : TextOrDefault(line, std::string()); };
    if (problems.empty()) return FillName(say(tlUninstallDone), product);
    static const struct {
        TProblemKind kind;
        int heading;
    } groups[] = {
        {TProblemKind::InUse, tlUninstallInUse},
        {TProblemKind::NotEmpty, tlUninstallNotEmpty},
        {TProblemKind::Refused, tlUninstallRefused},
        {TProblemKind::Failed, tlUninstallFailed},
    };
    std::string text = FillName(say(tlUninstallPartly), product);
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
        text += "\r\n\r\n" + say(group.heading) + lines;
        if (total > shown) text += "\r\n    ... and " + std::to_string(total - shown) + " more";
    }
    return text;
}

}  // namespace ux
