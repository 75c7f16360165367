#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "ToolProcess.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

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

TEST(VqpackToolProcess, PrivateFileHoldsTheSecretAndGoesAway) {
    std::string path;
    {
        TPrivateFile f("s3cret");
        path = f.Path();
        EXPECT_EQ(test::ReadFileBytes(path), "s3cret");
#ifndef _WIN32
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}
