#pragma once
// The setup extractor: the setup fields of the header, the folder list, and
// the whole setup run around the extraction. Steps that later layers fill
// in (client library, licence dialog, setup INF, uninstall registration,
// components) are virtual and count as done here.
#include <string>

#include "driver/vqExtract.h"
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

// Hooks of a client library, in the order of its exports.
enum class TClientHook {
    BeforeExecute,
    AfterExecute,
    BeforeTerminate,
    BeforeGetPassword,
    AfterGetPassword,
    BeforeAcceptLicense,
    AfterAcceptLicense,
    BeforeGetTargetFolder,
    AfterGetTargetFolder,
    BeforeExtractFiles,
    AfterExtractFiles,
    BeforeExecuteCommand,
    AfterExecuteCommand,
    BeforeDeleteTempFiles,
    AfterDeleteTempFiles,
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
    bool ReadHeader(TStream& stream) override;
    bool ShowWelcome() override;
    bool GetTargetFolder() override;
    bool Execute() override;

    // ---- steps of the setup, in slot order ----
    virtual bool ExecuteCommand();
    virtual bool DeleteTempFiles();
    virtual bool CheckAccessRights();
    virtual bool AcceptLicense();
    virtual bool ProcessSetupInf();
    virtual bool PrepareUninstall();
    virtual bool RemoveExistingProducts();
    virtual bool InstallComponents();

    virtual void CopySetupProgram();
    virtual void RunComponentFiles();

    TVQHeaderSL& SetupHeader() { return static_cast<TVQHeaderSL&>(Header()); }

    TStringList TempFiles;
    TStringList Sources, Targets;  // replacement files and the locked files they replace
    TStringList RunList;
    TStringList ExtractedFiles;
    // Recorded for uninstall: created folders and written files.
    TStringList UninstallFolders, UninstallFiles;
    std::string UninstallDataPath;
    std::string DialogsLibraryPath;
    HMODULE DialogsLibrary = nullptr;
    std::string ClientLibraryPath;
    // Text shared with the client library's hooks.
    std::string ClientBuffer;

protected:
    // ---- client library (none yet: every hook counts as true) ----
    virtual bool LoadClientLibrary(const std::string& path);
    virtual bool ClientLibraryLoaded() const;
    virtual bool CallClientHook(TClientHook hook, std::string& buffer);
    // False skips the file; the hook may change the path.
    virtual bool ClientExtractedFileName(std::string& path);
    // Write access to the system folders and keys.
    virtual bool CheckWriteAccess();

    // ---- prompts ----
    virtual void ShowNotify(const std::string& caption, const std::string& text, const std::string& okText);
    virtual bool AskConfirm(const std::string& caption, const std::string& text, const std::string& yesText,
                            const std::string& noText);
    virtual bool ShowLicense(const std::string& text);

    // ---- installation steps filled in by later layers ----
    virtual std::string GetUninstallCommand(const std::string& productName);
    virtual bool RunSetupInf(const std::string& path, bool allUsers);
    virtual void SaveUninstall(const std::string& dataPath);

    // Calls a hook with ClientBuffer; a false answer ends the run at once.
    void Hook(TClientHook hook);
    std::string ExpandTexts(const std::string& text) const;
};

}  // namespace ux
