/*
 * Decides whether the product's entry in the list of installed programs vouches for this data
 * file. CommandNamesDataFile finds the entries whose uninstall command runs on the file. CheckSeal
 * then compares each one's stored digest with the file's digest and keeps the gravest outcome.
 */
#include "uninstall/UninstallSeal.h"

#include "storage/Sha256.h"
#include "uninstall/RemovalRules.h"
#include "uninstall/UninstallCommandLine.h"

namespace ux {

bool CommandNamesDataFile(const std::string& command, const std::vector<std::string>& dataFile) {
    if (command.empty()) return false;
    const TUninstallArgs args = ParseUninstallCommandLine(command);
    // A command that ParseUninstallCommandLine rejects names no data file.
    if (!args.Valid) return false;
    for (const std::string& name : dataFile)
        if (SamePath(args.DataFile, name)) return true;
    return false;
}

TSealCheck CheckSeal(const std::vector<TUninstallEntry>& entries, const std::vector<std::string>& dataFile,
                     const std::string& digest) {
    TSealCheck result;
    // The ranks order the outcomes: Broken 3, Intact 2, Unsealed 1, NoEntry 0. Because the
    // comparison below is strict, the first entry of a rank stays when a later one ties.
    auto rank = [](TSealState s) {
        return s == TSealState::Broken ? 3 : s == TSealState::Intact ? 2 : s == TSealState::Unsealed ? 1 : 0;
    };
    for (const TUninstallEntry& e : entries) {
        if (!CommandNamesDataFile(e.UninstallString, dataFile) && !CommandNamesDataFile(e.SilentUninstall, dataFile))
            continue;
        // A digest seals only when it is well-formed hex and equal to the file's. A non-empty
        // digest that is not hex therefore counts as Broken, not Unsealed.
        auto seals = [&digest](const std::string& d) { return IsSha256Hex(d) && SameSha256(d, digest); };
        // Example: Digest that does not match but NextDigest that matches gives Intact; both empty
        // gives Unsealed; any other non-empty pair gives Broken.
        TSealState state = seals(e.Digest) || seals(e.NextDigest)     ? TSealState::Intact
                           : e.Digest.empty() && e.NextDigest.empty() ? TSealState::Unsealed
                                                                      : TSealState::Broken;
        if (rank(state) > rank(result.State)) result = {state, e.Name, e.User};
    }
    return result;
}

}  // namespace ux
