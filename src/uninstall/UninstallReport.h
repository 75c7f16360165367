#pragma once
// What the uninstaller tells at the end: that the product is gone, or
// what it had to leave behind and why.
#include <functional>
#include <string>
#include <vector>

namespace ux {

enum class TProblemKind {
    InUse,     // a file in use: deleted when the computer restarts
    NotEmpty,  // a folder that still holds something: kept
    Refused,   // a line the uninstaller never carries out (protected, damaged)
    Failed,    // the system refused the removal
};

struct TProblem {
    TProblemKind Kind;
    std::string Item;    // path, registry key or data-file line
    std::string Reason;  // may be empty
};

// "<product> was successfully removed from your computer." when nothing
// was left; otherwise the list of what was left, grouped by kind, with at
// most maxPerKind items of each kind (0: all) and a count of the rest.
// Lines end in CR LF.
// `text(line)` gives the product's wording of the added message lines
// (storage/PackageTexts.h); without it the English defaults are used.
std::string FinalNoticeText(const std::string& product, const std::vector<TProblem>& problems, std::size_t maxPerKind,
                            const std::function<std::string(int)>& text = nullptr);

}  // namespace ux
