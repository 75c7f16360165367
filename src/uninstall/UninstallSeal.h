#pragma once
// The seal of a data file: when the setup saves the data file it stores the
// file's SHA-256 in the product's entry of the list of installed programs,
// a key under HKEY_LOCAL_MACHINE that only whoever could install the
// product may write. The uninstaller finds that entry by the command it
// registers, which names the data file; never through a line of the data
// file itself, since an edited file could point anywhere.
#include <string>
#include <vector>

namespace ux {

// One entry of the list of installed programs, as far as the seal needs it.
struct TUninstallEntry {
    std::string Name;  // the key's name below ...\Uninstall
    std::string UninstallString;
    std::string SilentUninstall;
    std::string Digest;  // the data file's SHA-256 as the setup stored it; "" for older setups
    // The digest of a data file the setup was saving when it stopped (the
    // file may be the new one or still the old one): it seals the file too.
    std::string NextDigest;
    // The entry is the current user's (HKEY_CURRENT_USER), written by a
    // setup for that user only: the user could have written its seal.
    bool User = false;
};

enum class TSealState {
    NoEntry,   // no entry names this data file (it was removed, or the file is not a product's)
    Unsealed,  // an entry names it, without a digest: an older setup wrote it
    Intact,    // the digest matches
    Broken,    // the digest does not match: the file was changed after the setup wrote it
};

struct TSealCheck {
    TSealState State = TSealState::NoEntry;
    std::string Entry;  // the entry that names the data file
    bool User = false;  // that entry is the current user's
};

// True when the command line (UninstallString or SilentUninstall) runs the
// uninstaller on a data file spelt as one of `dataFile`'s names (the path
// as given, its long form...; compared in one spelling, case ignored).
bool CommandNamesDataFile(const std::string& command, const std::vector<std::string>& dataFile);

// Judges the data file whose SHA-256 is `digest` (hex) against the entries.
// When several entries name it, a broken seal wins over an intact one, an
// intact one over none; of two alike, the first (the machine's entries are
// listed before the user's).
TSealCheck CheckSeal(const std::vector<TUninstallEntry>& entries, const std::vector<std::string>& dataFile,
                     const std::string& digest);

}  // namespace ux
