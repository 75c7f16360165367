#pragma once
// Builds a setup executable: the package stream of a project put into a
// copy of the stub as the RCDATA resource VQ_STORAGE, with the DIALOGS and
// CLIENT_DLL libraries, the author's icon and version block, and the
// application manifest.
#include <string>

#include "PackageWriter.h"
#include "ProjectFile.h"

namespace ux::vqpack {

// Writes the setup to `outPath` through a temporary file in the same
// folder, renamed at the end: when anything fails, no new file is left
// behind (an older file of that name stays as it was). Raises the errors of
// the steps (EPeError for a stub that is not a 32-bit PE, stream errors).
TBuildSummary BuildSetup(const TPackageProject& project, const std::string& stubPath, const std::string& outPath,
                         const TProgressFn& progress = {});

// Puts a package stream held in a file into a copy of the stub; the other
// resources follow the project. Used by BuildSetup.
void WriteSetupImage(const TPackageProject& project, const std::string& stubPath, const std::string& packagePath,
                     const std::string& outPath);

}  // namespace ux::vqpack
