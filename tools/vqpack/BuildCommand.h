#pragma once
// "vqpack build": a setup executable from a project file, with the progress
// line, the summary and the signing flags.
#include <string>
#include <vector>

namespace ux::vqpack {

// args are the words after "build"; selfPath is the running vqpack's path,
// to find a stub and an uninstaller beside it. Returns one of vqpack's exit
// codes; raises TUsageError for a bad command line.
int RunBuildCommand(const std::vector<std::string>& args, const std::string& selfPath);

// Where `build` looks for the stub when --stub is not given: VQPACK_STUB,
// uxSetupStub.exe beside vqpack, then the build tree. Empty when none exists.
std::string FindStub(const std::string& selfPath);

// Where `build` looks for the uninstaller when --uninstaller is not given:
// VQPACK_UNINSTALLER, uxUninst.exe beside the stub, beside vqpack, then the
// build tree. Empty when none exists.
std::string FindUninstaller(const std::string& stubPath, const std::string& selfPath);

}  // namespace ux::vqpack
