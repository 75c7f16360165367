#pragma once
// The vqpack command line: build, list, extract, verify (and stg when the
// storage-file command is present).
#include <string>
#include <vector>

namespace ux::vqpack {

// Exit codes of every command.
enum TExitCode : int {
    exOk = 0,
    exFailed = 1,    // damaged package, a file that fails to decode, I/O error
    exUsage = 2,     // bad command line
    exProject = 3,   // error in the project file
    exPassword = 4,  // password missing or wrong
};

// Runs one command line (without the program name). `selfPath` is the path
// of the running vqpack, used to find a stub beside it.
int RunVqpack(const std::vector<std::string>& args, const std::string& selfPath);

// Where `build` looks for the stub when --stub is not given: VQPACK_STUB,
// uxSetupStub.exe beside vqpack, then the build tree. Empty when none exists.
std::string FindStub(const std::string& selfPath);

// Where `build` looks for the uninstaller when --uninstaller is not given:
// VQPACK_UNINSTALLER, uxUninst.exe beside the stub, beside vqpack, then the
// build tree. Empty when none exists.
std::string FindUninstaller(const std::string& stubPath, const std::string& selfPath);

}  // namespace ux::vqpack
