#pragma once
// The components a setup offers: [Components] (their names), inline
// [Component:Name] sections and a ComponentManifest= file, which together
// make the manifest the setup carries.
#include <string>
#include <vector>

#include "ProjectSections.h"
#include "ProjectTexts.h"

namespace ux::vqpack {

class TProjectComponents : public TSectionReader {
public:
    TProjectComponents(const std::string& file, TPackageProject& project, TProjectTexts& texts)
        : TSectionReader(file, project), texts_(texts) {}

    // [Components]: one name a line; without it the inline sections name them.
    void Names(const TSection& s);
    // [Component:Name]: the component's manifest lines. Storage= names
    // its storage file on this system; the manifest gets its digest
    // (SHA256=), not the path.
    void Inline(const TSection& s);
    // Once every section is read: the manifest from the file (when
    // [Package] names one) and the inline sections, checked.
    void Finish(const std::string& manifestFile);

private:
    TProjectTexts& texts_;
    bool componentsGiven_ = false;
    std::vector<std::string> inlineManifest_, inlineNames_;

    // A component fetched from the web without a digest is installed
    // unchecked: worth a warning, not a failure (older manifests).
    void CheckComponentDigests();
};

}  // namespace ux::vqpack
