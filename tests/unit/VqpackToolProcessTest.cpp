#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "ToolProcess.h"

using namespace ux;
using namespace ux::vqpack;

// The signing tool is run through RunTool on both systems: its output, both
// streams, and its exit code come back; an argument with blanks and quotes
// arrives as one argument; a program that does not exist is told apart.
TEST(VqpackToolProcess, RunsAProgramAndCollectsWhatItSays) {
#ifdef _WIN32
    TToolResult r = RunTool({"cmd", "/c", "echo out& echo err 1>&2& exit 3"});
#else
    TToolResult r = RunTool({"sh", "-c", "echo out; echo err >&2; printf '[%s]' \"$1\"; exit 3", "sh", "a \"b\" c"});
    EXPECT_NE(r.Output.find("[a \"b\" c]"), std::string::npos) << r.Output;
#endif
    EXPECT_TRUE(r.Started);
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_NE(r.Output.find("out"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("err"), std::string::npos) << r.Output;

    r = RunTool({"vqpack-no-such-program-anywhere"});
    EXPECT_FALSE(r.Started);
}

// The key's password reaches the tool through a pipe it opens by name and
// reads once; the variable that holds it is not in the tool's environment.
TEST(VqpackToolProcess, SecretReachesTheToolThroughAPipeAndNotItsEnvironment) {
#ifdef _WIN32
    _putenv("VQ_TEST_HIDDEN=s3cret");
    TSecretPipe secret("s3cret");
    TToolResult r = RunTool({"cmd", "/c", "type " + secret.Path() + "& echo.& set VQ_TEST_HIDDEN"}, {"VQ_TEST_HIDDEN"});
    _putenv("VQ_TEST_HIDDEN=");
#else
    setenv("VQ_TEST_HIDDEN", "s3cret", 1);
    TSecretPipe secret("s3cret");
    EXPECT_EQ(secret.Path().compare(0, 8, "/dev/fd/"), 0) << secret.Path();
    TToolResult r = RunTool({"sh", "-c", "cat \"$1\"; echo; echo \"[${VQ_TEST_HIDDEN-unset}]\"", "sh", secret.Path()},
                            {"VQ_TEST_HIDDEN"});
    unsetenv("VQ_TEST_HIDDEN");
    EXPECT_NE(r.Output.find("[unset]"), std::string::npos) << r.Output;
#endif
    ASSERT_TRUE(r.Started);
    EXPECT_EQ(r.Output.find("s3cret"), 0u) << r.Output;
    EXPECT_EQ(r.Output.find("s3cret", 1), std::string::npos) << r.Output;
    EXPECT_FALSE(std::filesystem::exists(secret.Path()) && std::filesystem::is_regular_file(secret.Path()));
}
