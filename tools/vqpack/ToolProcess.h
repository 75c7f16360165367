#pragma once
// Runs an outside program (the code-signing tool) and collects what it
// prints. The program gets no terminal and an empty input: a tool that
// would ask for a password reads nothing and fails instead of waiting for
// a person at the keyboard.
#include <string>
#include <vector>

namespace ux::vqpack {

struct TToolResult {
    bool Started = false;  // false: the program could not be run at all
    int ExitCode = -1;
    std::string Output;  // standard output and error, interleaved
};

// `args[0]` is the program, found on PATH when it has no folder part.
TToolResult RunTool(const std::vector<std::string>& args);

// A file readable by this user only, removed when the object goes; for a
// secret handed to a tool by file name instead of on its command line.
class TPrivateFile {
public:
    explicit TPrivateFile(const std::string& contents);  // raises EFCreateError
    ~TPrivateFile();
    TPrivateFile(const TPrivateFile&) = delete;
    TPrivateFile& operator=(const TPrivateFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace ux::vqpack
