#pragma once
// [Uninstall]: the product's entry in the list of installed programs,
// carried as registry lines of the setup INF file (one is made when the
// package has none).
#include <string>

#include "ProjectSections.h"

namespace ux::vqpack {

class TProjectUninstall : public TSectionReader {
public:
    using TSectionReader::TSectionReader;

    void Read(const TSection& s);
    // Puts the values of [Uninstall] into the setup INF file (one is made,
    // for the temporary folder, when the package has none).
    // setupInfLine is where SetupInf= stood (for an error about that file).
    void Carry(int setupInfLine);

private:
    int uninstallSectionLine_ = 0;
    bool estimatedSizeGiven_ = false;
};

}  // namespace ux::vqpack
