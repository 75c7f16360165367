#pragma once
// The setup extractor: the setup fields of the header, the folder list, and
// the whole setup run around the extraction: access check, client library
// hooks, licence, uninstall registration, removal of earlier products, the
// setup INF file, the package command and the clean-up. The Internet
// components are the component layer's step (InstallComponents).
#include <string>

#include "driver/uxSetupClientDll.h"
#include "driver/vqExtract.h"
#include "install/utsINFFiles.h"
#include "install/uxProductLock.h"
#include "install/uxSetupUninstInt.h"
#include "storage/FileFlags.h"
#include "storage/PackageHeader.h"

namespace ux {

// The header with the setup fields that follow the file records.
class TVQHeaderSL : public TVQHeader {
public:
    void WriteExtra(TStream& writer) override;
    // Reads the setup fields; each folder of the list goes through
    // ExpandMacros.
    void ReadExtra(TStream& stream) override;
    void ClearFiles() override;

    TSetupFields Setup;
};

class TVQExtractorSL : public TVQExtractor {
public:
    TVQExtractorSL();
    ~TVQExtractorSL() override;

    // ---- overridden steps ----
    bool PrepareFile(std::string& path, TFileInfo& info) override;
    void BeforeWriteFile(std::string& path) override;
    void AfterWriteFile(const std::string& path, TFileInfo& info) override;
    TVQHeader* CreateHeader() override;
    std::string GetFilePath(int index) override;
    std::string RootFolderOf(const TFileInfo& info) override;
    bool ReadHeader(TStream& stream) override;
    bool ShowWelcome() override;
    bool GetTargetFolder() override;
    bool Execute() override;
    bool AcceptSwitches() override;
    bool LockProduct() override;
    // For the engine without zlib's inflater (only it calls this): false,
    // after saying so, when the package holds zlib-coded data (a file
    // record, a carried library), which that engine cannot read.
    bool AcceptsCodings();

    // ---- steps of the setup, in slot order ----
    virtual bool ExecuteCommand();
    virtual bool DeleteTempFiles();
    virtual bool CheckAccessRights();
    virtual bool AcceptLicense();
    virtual bool ProcessSetupInf();
    virtual bool PrepareUninstall();
    virtual bool RemoveExistingProducts();
    virtual bool InstallComponents();
    // False in a stub built without the component setup (the smaller stub
    // vqpack uses for packages that name no components).
    virtual bool HasComponentSetup() const { return false; }

    virtual void CopySetupProgram();
    // Removes an earlier product with its own silent command, for an
    // unattended upgrade; false (logged) when it cannot be removed.
    virtual bool RemoveProductSilently(const std::string& name);
    // The longest wait for an earlier product's entry to go after its
    // uninstaller has ended (some start a copy of themselves and return).
    unsigned RemoveWaitMs = 10 * 60 * 1000;
    // Puts the uninstaller the setup carries (RCDATA "UNINSTALLER") into the
    // system folder when it is missing there or older. False when the
    // system then has no uninstaller at all; cause then says why.
    virtual bool InstallUninstaller(std::string& cause);
    virtual void RunComponentFiles();

    TVQHeaderSL& SetupHeader() { return static_cast<TVQHeaderSL&>(Header()); }

    TClientDll ClientDll;
    TUninstallINF Uninstall;
    TSetupInfFile InfFile;  // its uninstall writer is Uninstall

    TStringList TempFiles;
    TStringList RunList;
    TStringList ExtractedFiles;
    std::string UninstallDataPath;
    std::string DialogsLibraryPath;
    HMODULE DialogsLibrary = nullptr;
    std::string ClientLibraryPath;
    // The private folder the libraries are unpacked into and components
    // are downloaded to; removed at the end with what the setup put there.
    std::string LibraryFolder;
    // LibraryFolder, made on first use: a folder of the setup's own, with
    // a name nobody can know in advance. Raises EOSError.
    const std::string& PrivateFolder();

protected:
    // The setup fields' texts too; then the folders' macros are expanded.
    void ConvertTexts(unsigned codePage) override;
    // The steps of Execute, which adds what a crash of the client library
    // needs.
    bool ExecuteSteps();
    // Calls a hook of the client library; a false answer ends the run at
    // once (ESilentAbort), a crash raises EClientCrash.
    void Hook(TClientHook hook);
    std::string ExpandTexts(const std::string& text) const;
    // The folder the folder page proposes: where the product is installed
    // already (InstalledFolder), else the current target.
    std::string ProposedFolder() const;
    // Where the product is installed already, as its uninstall entry
    // records it (the setup's own value, else InstallLocation), in its one
    // spelling; "" when it has no entry or folder, or when the folder
    // fails the checks a /D= folder must pass (`why` then says which).
    std::string InstalledFolder(std::string& why) const;
    // Without /D= or the client library's choice, a product installed
    // already is installed where it is: TargetFolder becomes that folder.
    // True when it did (logged either way).
    bool ReadBackFolder();
    // Where the target folder came from, for the log.
    std::string FolderOrigin();
    // The table of the package's file flags (empty without one).
    const TFileFlags* FlagsOf(const TFileInfo& info);
    // True (with why) when the flags of the file being extracted keep the
    // file already at path.
    bool KeepsExisting(const TFileInfo& info, const std::string& path, std::string& why);
    // After a file with flags is written: keep leaves it out of the
    // uninstall record; ifnewer gives it the time the comparison needs.
    // False when the file is not to be recorded for removal.
    bool AfterFlaggedFile(const std::string& path, const TFileInfo& info);
    // Once the target folder is known: "<TargetDir>" gets its value, and
    // the fields that hold it are expanded now.
    void TargetFolderKnown();
    // Creates the target folder, in the undo and (when its files are
    // recorded) in the uninstall data.
    void MakeTargetFolder();
    // Files that go to the target folder count as a folder marked for
    // uninstall when the package registers uninstall.
    bool RecordsTargetFiles();
    // A fault the setup survives long enough to clean up: a fatal log entry
    // in a silent run (the exit code becomes 8), an error box otherwise.
    // ownWords: the text is the setup's own English cause (InOwnWords),
    // not one of the package's lines.
    void ReportFault(const char* codeText, const std::string& text, unsigned boxIcon = MB_ICONERROR,
                     bool ownWords = true);
    // False, after saying so, when a file's path would pass what this
    // system takes (its programs and the shell could not reach the file).
    bool PathsFitSystem();
    // True when a /D= folder changes where something goes: a file of the
    // package lands in the target folder, or a path names <TargetDir>.
    bool UsesTargetFolder();
    // The product's texts that the uninstaller shows, for its data file.
    void CollectUninstallTexts();
    // For whom this run installs (the package's Scope line, /ALLUSERS or
    // /CURRENTUSER, the page that asks): sets the scope of every record.
    // False when the run stops (a refused switch, the page cancelled).
    bool ChooseScope();
    // A per-user run's folder when the package names none inside the
    // user's profile: "<sh:Local AppData>\Programs\<product's folder>".
    std::string UserProductFolder();

private:
    // PrepareFile skipped the file being extracted (the client library
    // said so): nothing of it is recorded.
    bool skipped_ = false;
    // PrepareFile kept the file already there (the package's flags said
    // so): nothing is written or recorded, the log says why.
    bool keptExisting_ = false;
    std::string keptWhy_;
    // The per-file flags of a package with the additions, one per record.
    std::vector<TFileFlags> fileFlags_;
    std::size_t recordHint_ = 0;
    // The target folder came from the product's uninstall entry.
    bool folderReadBack_ = false;
    // This run installs for the current user only.
    bool userScope_ = false;
    // Held from before the welcome question until the files and entries
    // are settled.
    TProductLock productLock_;
};

}  // namespace ux
