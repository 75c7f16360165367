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

// `args[0]` is the program, found on PATH when it has no folder part. The
// variables named in `hidden` are left out of its environment (a key's
// password must not be readable in the tool's environment). While it runs,
// a signal that ends the builder ends the tool first.
TToolResult RunTool(const std::vector<std::string>& args, const std::vector<std::string>& hidden = {});

// A secret handed to a tool by a name that is no file on disk: a pipe
// holding the secret, which the tool opens by Path() and reads to its end.
// Nothing is written anywhere, so nothing is left when the builder is
// killed. One reading only.
class TSecretPipe {
public:
    explicit TSecretPipe(const std::string& secret);  // raises EFCreateError
    ~TSecretPipe();
    TSecretPipe(const TSecretPipe&) = delete;
    TSecretPipe& operator=(const TSecretPipe&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
#ifdef _WIN32
    void* pipe_ = nullptr;
    void* thread_ = nullptr;
    std::string secret_;
    static unsigned long __stdcall Serve(void* self);
#else
    int fd_ = -1;
#endif
};

}  // namespace ux::vqpack
