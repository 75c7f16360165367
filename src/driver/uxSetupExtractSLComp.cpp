// win32-only
#include "driver/uxSetupExtractSLComp.h"

#include "compsetup/DownloadManager.h"
#include "install/tsUtils.h"
#include "install/vqUtils.h"

namespace ux {

TVQExtractorSLComp::~TVQExtractorSLComp() {
    // A download still running after an abort outlives this setup.
    CompSetupManager().Detach();
}

void TVQExtractorSLComp::AddTempFile(const std::string& path) { TempFiles.Add(path); }

bool TVQExtractorSLComp::InstallComponents() {
    const TSetupFields& setup = SetupHeader().Setup;
    if (setup.ComponentNames.empty()) return true;
    TCompSetupManager& manager = CompSetupManager();
    CompInstalledFiles = &ExtractedFiles;
    manager.Sources = &Sources;
    manager.Targets = &Targets;
    manager.ProductName = GetMessageText(1);
    CompTexts.clear();
    for (int i = 0; i < MessageTexts.Count(); ++i) CompTexts.push_back(MessageTexts[i]);
    // The component storage files' names are in the package's code page.
    CompCodePage = PackageCodePage;
    manager.OnFileCreated = [this](const std::string& path) { AddTempFile(path); };
    manager.Journal = &Journal;
    try {
        // The manifest is read from memory: a file in the temporary folder
        // could be rewritten by another process between its writing and
        // its reading (an OnDone.Command of someone else's).
        std::string text;
        for (const std::string& line : setup.ManifestLines) text += line + "\r\n";
        if (!manager.LoadComponentsFromText(text, setup.ComponentNames)) return false;
        // Downloads go to the setup's own folder, where nobody else can put
        // a file or a link under their names beforehand; made only when a
        // download starts.
        manager.DownloadFolderSource = [this] { return PrivateFolder(); };
        manager.Execute();
    } catch (const Exception& e) {
        // A malformed manifest (a version that is no number, say) fails the
        // setup like any other component failure: its clean-up runs and a
        // silent run exits with a failure code instead of 0.
        if (SilentMode) {
            try {
                LogEvent(0, "Component Setup Message Code 258", e.Message());
            } catch (const ESilentAbort&) {
            }
        }
        return false;
    }
    return manager.Status == 0;
}

}  // namespace ux
