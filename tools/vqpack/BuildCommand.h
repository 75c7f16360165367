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

// The stubs a package may use, best first: the smaller uxSetupStubLite.exe
// (no component setup) only for a package that names no components.
std::vector<std::string> StubNames(bool components);
// Where `build` looks for the stub when --stub is not given: VQPACK_STUB,
// the stubs beside vqpack, then the build tree. Empty when none exists.
std::string FindStub(const std::string& selfPath, bool components);
// The stub a package uses from a folder of stubs; empty when it has none.
std::string StubInFolder(const std::string& folder, bool components);

// Where `build` looks for the uninstaller when --uninstaller is not given:
// VQPACK_UNINSTALLER, uxUninst.exe beside the stub, beside vqpack, then the
// build tree. Empty when none exists.
std::string FindUninstaller(const std::string& stubPath, const std::string& selfPath);

}  // namespace ux::vqpack
