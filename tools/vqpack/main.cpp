// vqpack: the package builder's command line.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Commands.h"
#include "TempFiles.h"

namespace {

// Path of the running program, to find a stub beside it.
std::string SelfPath(const char* argv0) {
#ifdef _WIN32
    if (_pgmptr && *_pgmptr) return _pgmptr;  // the C runtime's full path of the program
#else
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.string();
#endif
    return argv0 ? argv0 : "";
}

}  // namespace

int main(int argc, char** argv) {
    // A build stopped by Ctrl+C or a CI job's SIGTERM leaves no temporary
    // file behind (a half-made setup, a signing tool's output).
    ux::vqpack::InstallSignalCleanup();
    std::vector<std::string> args(argv + 1, argv + argc);
    return ux::vqpack::RunVqpack(args, SelfPath(argc > 0 ? argv[0] : nullptr));
}
