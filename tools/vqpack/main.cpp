// vqpack: the package builder's command line.
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include "base/WideText.h"  // <windows.h> first

#include <shellapi.h>
#endif

#include "Commands.h"
#include "Paths.h"
#include "TempFiles.h"

namespace {

// The arguments in UTF-8. On Windows they are read from the wide command
// line: the narrow argv holds the system's code page, which may lack the
// characters of a name.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> args;
        for (int i = 1; i < count; ++i) args.push_back(ux::Utf8(wide[i]));
        LocalFree(wide);
        return args;
    }
#endif
    return std::vector<std::string>(argv + 1, argv + argc);
}

// Path of the running program, to find a stub beside it.
std::string SelfPath(const char* argv0) {
#ifdef _WIN32
    std::string self = ux::ModuleFileName(nullptr);
    if (!self.empty()) return self;
#else
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return ux::vqpack::PathText(self);
#endif
    return argv0 ? argv0 : "";
}

}  // namespace

int main(int argc, char** argv) {
    // A build stopped by Ctrl+C or a CI job's SIGTERM leaves no temporary
    // file behind (a half-made setup, a signing tool's output).
    ux::vqpack::InstallSignalCleanup();
    return ux::vqpack::RunVqpack(Arguments(argc, argv), SelfPath(argc > 0 ? argv[0] : nullptr));
}
