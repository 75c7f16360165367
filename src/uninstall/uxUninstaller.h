#pragma once
// The removal engine (Windows only): carries out one product's uninstall
// data file in a fixed order, checks every line against the removal rules,
// acts only on what it opened without following a link, and collects what
// it had to leave behind.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/FunctionRef.h"
#include "uninstall/RemovalRules.h"
#include "uninstall/UninstallData.h"
#include "uninstall/UninstallReport.h"
#include "uninstall/UninstallSeal.h"
#include "uninstall/UninstallSystem.h"

namespace ux {

class TUninstaller {
public:
    TUninstaller(TUninstallData data, std::string dataFile, TProtectedFolders folders);

    // percent 0..100 and a text for the progress display.
    // Called during Execute only.
    using TProgress = FunctionRef<void(int percent, const std::string& text)>;

    // The whole removal. Never throws: every item that cannot be removed
    // becomes a problem, and the rest goes on.
    void Execute(const TProgress& progress = nullptr);
    // For a product whose data file has gone (its folder deleted by hand):
    // removes what is left of it, its entry in the list of installed
    // programs and its line in the shared index.
    void RemoveEntryOnly();

    // The product as the person knows it: the program name, or the data
    // file's name when the data file has none.
    std::string ProductName() const;
    int ExitCode() const { return UninstallExitCode(Problems); }

    TUninstallData Data;
    std::string DataFile;
    TProtectedFolders Protected;
    // The shared index that holds the product's icon line;
    // "<SystemDir>\uxUninst.dat" unless a test points elsewhere.
    std::string IndexFile;
    // The data file's seal (CheckSeal): only a sealed file may start a
    // program, load a COM server or remove a class key the setup created.
    bool Sealed = false;
    // The product's key below ...\Uninstall whose command names the data
    // file; "" when no entry names it.
    std::string OwnEntry;
    // A product installed for the current user only (its entry under
    // HKEY_CURRENT_USER, or this is the per-user uninstaller): its entry
    // and index are the user's, it has no shared counts, and the rules
    // refuse everything outside the user's profile and HKEY_CURRENT_USER
    // (Protected.OnlyInside is set by whoever sets this).
    bool User = false;

    std::vector<TProblem> Problems;
    std::vector<std::string> Notes;
    // Set when items failed: the data file and the entry stay for a
    // second run.
    bool EntryKept = false;

private:
    // The root of the product's entry: the user's for a per-user product.
    HKEY EntryRootKey() const { return User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }
    void UnregisterServers();
    void RemoveFiles();
    void RemoveFolders(bool afterDataFile);
    void RemoveRegistry();
    void RemoveRegistration();
    void UpdateSharedCounts();
    void StartAfterUninstall();

    bool Allowed(const std::string& path, bool isFile);
    // `rules`: the folders it must not touch (Protected unless given).
    void RemoveFile(const std::string& path, const TProtectedFolders* rules = nullptr);
    bool Schedule(const std::string& normal, const std::string& item);
    // True when the folder is gone (or was never there).
    bool RemoveFolder(const std::string& folder, bool quietWhenKept);
    void DeleteRegistryKey(const std::string& root, const std::string& key, const std::string& item);
    void Step(const std::string& text);
    void Tick();

    TProgress progress_;
    int done_ = 0, total_ = 1;
    std::string stepText_;
    // Normalised paths waiting for the restart, their case folded (FoldCase).
    std::set<std::string> scheduled_;
    // Folders that hold the data file: they can go only after it.
    std::vector<std::string> deferred_;
    // Shared files (SharedDLLs): the count each is left with, applied only
    // when the whole removal succeeded, so that a second run counts again
    // from the same figures. 0 removes the count.
    std::map<std::string, unsigned long> sharedCounts_;
    // An earlier run of this uninstall lowered the counts already (and was
    // stopped before it ended): they are taken as they stand.
    bool countsReleased_ = false;
    bool CountsReleased() const;
    void MarkCountsReleased();
    // Normalised, case-folded paths kept for another product: shared files
    // with a count left, and folders that hold only those.
    std::set<std::string> keptShared_;
    // The folders of shared files that went with this product, deepest
    // first: removed when empty, quietly.
    std::vector<std::string> sharedFolders_;
};

}  // namespace ux
