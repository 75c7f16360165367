/*
 * Dispatches one vqpack command line to the runner named by its first word, answering help and
 * version itself. It also maps what escapes a runner to an exit code: a TUsageError is printed
 * with a pointer to --help and gives exUsage, and any other std::exception prints its text and
 * gives exFailed.
 */
#include "Commands.h"

#include <cstdio>

#include "BuildCommand.h"
#include "CommandLine.h"
#include "ExtractCommand.h"
#include "ListCommand.h"
#include "VerifyCommand.h"

#include "StgCommand.h"
// Defined unconditionally, so the stg line of kMainHelp and its dispatch are always compiled in.
#define VQ_HAVE_STG 1

namespace ux::vqpack {

namespace {

const char* const kMainHelp =
    "vqpack - builds setup executables and lists, verifies and extracts their packages\n"
    "\n"
    "Usage: vqpack COMMAND [ARGS]   (vqpack COMMAND --help for details)\n"
    "\n"
    "Commands:\n"
    "  build PROJECT [-o OUT] [--stub PATH] [--uninstaller PATH] [--quiet]\n"
    "                                                   build (and sign) a setup from a project file\n"
    "  list SETUP                                       show options, folders, files, messages\n"
    "  extract SETUP -d DIR [--password P] [--by-folder] decode every file into DIR\n"
    "  verify SETUP [--password P] [--ca FILE]          check every file and the signature\n"
#ifdef VQ_HAVE_STG
    "  stg ...                                          create, list and extract storage files\n"
#endif
    "\n"
    "SETUP is a setup executable or a bare package stream.\n"
    "\n"
    "Exit codes: 0 success, 1 failure (damaged package, a file that does not decode,\n"
    "I/O error), 2 bad command line, 3 error in the project file, 4 password missing\n"
    "or wrong.\n";

}  // namespace

int RunVqpack(const std::vector<std::string>& args, const std::string& selfPath) {
    // No command at all is a usage error: the help goes to stderr, not stdout.
    if (args.empty()) {
        std::fputs(kMainHelp, stderr);
        return exUsage;
    }
    const std::string& cmd = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());  // the command's own words
    try {
        if (cmd == "--help" || cmd == "-h" || cmd == "help") {
            // "help extract" reruns as "extract --help", so each command prints its own help; an
            // unknown word there gives the unknown-command error.
            if (args.size() > 1) return RunVqpack({args[1], "--help"}, selfPath);
            std::fputs(kMainHelp, stdout);
            return exOk;
        }
        if (cmd == "--version") {
            std::puts("vqpack 1.0.0");
            return exOk;
        }
        if (cmd == "build") return RunBuildCommand(rest, selfPath);
        if (cmd == "list") return RunListCommand(rest);
        if (cmd == "extract") return RunExtractCommand(rest);
        if (cmd == "verify") return RunVerifyCommand(rest);
#ifdef VQ_HAVE_STG
        if (cmd == "stg") return RunStgCommand(rest);
#endif
        throw TUsageError{"unknown command \"" + cmd + "\""};
    } catch (const TUsageError& e) {
        Error(e.What + " (vqpack --help)");
        return exUsage;
    } catch (const std::exception& e) {
        Error(e.what());
        return exFailed;
    }
}

}  // namespace ux::vqpack
