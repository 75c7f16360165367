#pragma once
// [Package]: the build's settings (output, password, coding, libraries,
// icon, elevation) and the setup's behaviour, which becomes the option bits
// and setup fields once every section is read; and [RemoveProducts].
#include <set>
#include <string>

#include "ProjectFolders.h"
#include "ProjectSections.h"
#include "ProjectTexts.h"

namespace ux::vqpack {

class TProjectOptions : public TSectionReader {
public:
    TProjectOptions(const std::string& file, TPackageProject& project, TProjectFolders& folders)
        : TSectionReader(file, project), folders_(folders) {}

    // [Package], after TProjectTexts::Language has read its code page.
    void Read(const TSection& s);
    // [RemoveProducts]: one product's uninstall command per line.
    void RemoveProducts(const TSection& s);

    // Once every section and the file list are read: the option bits, with
    // the warnings of settings that build but may surprise (AppendFolderName
    // goes into its message line here).
    void SetOptionBits(TProjectTexts& texts);
    // Setup fields with defaults that follow other keys.
    void SetSetupFields();

    // Keys other readers finish with.
    const std::string& SetupInf() const { return setupInf_; }
    int SetupInfLine() const { return setupInfLine_; }
    const std::string& LicenseFile() const { return licenseFile_; }
    int LicenseLine() const { return licenseLine_; }
    bool Numbered() const { return numbered_ != 0; }
    int NumberedLine() const { return numberedLine_; }
    const std::string& ManifestFile() const { return manifestFile_; }

private:
    TProjectFolders& folders_;
    // Settings whose defaults depend on other keys; -1 = not given.
    int runCommand_ = -1, deleteTemp_ = -1, stampTimes_ = -1, finalMessage_ = -1;
    int askFolder_ = 0, numbered_ = 0, waitCommand_ = 0, silent_ = 0, registerUninstall_ = 0;
    bool fileTimeGiven_ = false;
    std::string setupInf_, licenseFile_, manifestFile_, copySetupTo_, copySetupKey_;
    int setupInfLine_ = 0, licenseLine_ = 0, numberedLine_ = 0;
    int runCommandLine_ = 0, copyLine_ = 0, uninstallLine_ = 0, passwordLine_ = 0;
    int askFolderLine_ = 0, uninstallFolderLine_ = 0, uninstallFoldersLine_ = 0;
    std::set<std::size_t> uninstallNamed_;  // the folders UninstallFolders names
    bool folderPage_ = true;
    std::string appendFolderName_;
    int appendLine_ = 0;
    int scopeLine_ = 0, elevationLine_ = 0;

    // A library the stub loads: it must be a 32-bit PE image.
    std::string Library(const TValue& v, const std::string& what);
    std::string Icon(const TValue& v);
    void UninstallFolders(const TValue& v);
};

}  // namespace ux::vqpack
