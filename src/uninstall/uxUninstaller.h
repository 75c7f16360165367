#pragma once
// The removal engine (Windows only): carries out one product's uninstall
// data file in a fixed order, checks every line against the removal rules,
// and collects what it had to leave behind.
#include <functional>
#include <string>
#include <vector>

#include "uninstall/RemovalRules.h"
#include "uninstall/UninstallData.h"
#include "uninstall/UninstallReport.h"

namespace ux {

class TUninstaller {
public:
    TUninstaller(TUninstallData data, std::string dataFile, TProtectedFolders folders);

    // percent 0..100 and a text for the progress display.
    using TProgress = std::function<void(int percent, const std::string& text)>;

    // The whole removal. Never throws: every item that cannot be removed
    // becomes a problem, and the rest goes on.
    void Execute(const TProgress& progress = nullptr);

    // The product as the person knows it: the program name, or the data
    // file's name when the data file has none.
    std::string ProductName() const;
    // A text of the product's package (the data file's [Texts]), or its
    // English default.
    std::string Text(int line) const;

    TUninstallData Data;
    std::string DataFile;
    TProtectedFolders Protected;
    // The shared index that holds the product's icon line;
    // "<SystemDir>\uxUninst.dat" unless a test points elsewhere.
    std::string IndexFile;
    std::vector<TProblem> Problems;

private:
    void UnregisterServers();
    void RemoveFiles();
    void RemoveFolders();
    void RemoveRegistry();
    void RemoveRegistration();
    void StartAfterUninstall();

    bool Allowed(const std::string& path);
    void RemoveFile(const std::string& path);
    void RemoveFolderIfEmpty(const std::string& folder);
    void Step(const std::string& text);
    void Tick();

    TProgress progress_;
    int done_ = 0, total_ = 1;
    std::string stepText_;
};

// The folders of this system that are never removed: the Windows folder
// (with all it holds), Program Files and Common Files (both views), the
// profiles and their root, and every shell folder of the user and of all
// users.
TProtectedFolders SystemProtectedFolders();

}  // namespace ux
