#pragma once
// The component layer of the setup: before the setup INF file runs, the
// shared components the package names are brought onto the machine by the
// component manager (local copies, download, instructions page).
#include <string>

#include "driver/uxSetupExtractSL.h"

namespace ux {

class TVQExtractorSLComp : public TVQExtractorSL {
public:
    // True when the package names no components or every one of them is
    // present now; false (the setup is aborted) otherwise. The components'
    // files join the setup's installed files, their downloads its
    // temporary files.
    ~TVQExtractorSLComp() override;
    bool InstallComponents() override;
    bool HasComponentSetup() const override { return true; }
    // Handed to the manager: a downloaded file is deleted with the setup's
    // temporary files.
    void AddTempFile(const std::string& path);
};

}  // namespace ux
