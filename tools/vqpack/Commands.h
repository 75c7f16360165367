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
// of the running vqpack, used to find a stub beside it. Each command lives
// in its own unit (BuildCommand.h, ListCommand.h, ...); this one dispatches.
int RunVqpack(const std::vector<std::string>& args, const std::string& selfPath);

}  // namespace ux::vqpack
