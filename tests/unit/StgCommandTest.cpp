/*
 * Runs the stg command-line tool in process through vqpack::RunStgCommand, capturing its exit code
 * and both output streams, and checks its create, list, verify and extract commands. As these
 * tests use them, code 0 is success, 1 a failed file operation, 2 a usage error, and 4 a missing
 * password. Inputs are made in a TempDir and compared byte for byte with the TestFiles helpers.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "StgCommand.h"
#include "TestFiles.h"
#include "base/OsApi.h"
#include "storage/Sha256.h"
#include "storage/tssWriter.h"

using namespace ux;
using ux::test::ReadFileBytes;
using ux::test::WriteFileBytes;

namespace {

struct StgRun {
    int code;
    std::string out, err;
};

// The args hold no program name, so the first element is the command.
StgRun Stg(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = vqpack::RunStgCommand(args, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace

TEST(StgCommand, CreateListVerifyExtractRoundTrip) {
    TempDir dir;
    std::string a = dir.File("alpha.txt"), b = dir.File("Beta File.bin");
    WriteFileBytes(a, std::string(20000, 'a') + "end");
    std::string noise;
    for (int i = 0; i < 5000; ++i) noise += static_cast<char>(i * 7919 % 251);
    WriteFileBytes(b, noise);
    // The loop runs once with default options and once with every storage attribute, a password
    // and version 257.
    for (std::vector<std::string> opts :
         {std::vector<std::string>{},
          {"--packed", "--scrambled", "--encrypted", "--password", "pw", "--version", "257"}}) {
        std::string stg = dir.File("out.stg");
        std::vector<std::string> create = {"create", stg, a, b};
        create.insert(create.end(), opts.begin(), opts.end());
        StgRun r = Stg(create);
        ASSERT_EQ(r.code, 0) << r.err;
        // The digest a manifest's SHA256= needs, of the file as written.
        EXPECT_NE(r.out.find("\nSHA256=" + Sha256OfFile(stg) + "\n"), std::string::npos) << r.out;
        // Only the second option set has more than three entries, so pw marks the password run.
        bool pw = opts.size() > 3;
        std::vector<std::string> auth = pw ? std::vector<std::string>{"--password", "pw"} : std::vector<std::string>{};
        // with appends the password options, when this run needs them, to each command.
        auto with = [&](std::vector<std::string> v) {
            v.insert(v.end(), auth.begin(), auth.end());
            return v;
        };
        r = Stg(with({"list", stg}));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("Beta File.bin"), std::string::npos);
        // 20003 is the size of alpha.txt: 20000 letters plus end.
        EXPECT_NE(r.out.find("20003"), std::string::npos);
        EXPECT_EQ(Stg(with({"verify", stg})).code, 0);
        std::string to = dir.File("x");
        r = Stg(with({"extract", stg, "-d", to}));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(ReadFileBytes(dir.File("x/alpha.txt")), ReadFileBytes(a));
        EXPECT_EQ(ReadFileBytes(dir.File("x/Beta File.bin")), noise);
        if (pw) {
            EXPECT_EQ(Stg({"list", stg}).code, 4);  // password missing
        }
    }
}

TEST(StgCommand, UsageErrorsAndHelp) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{}, 2},
        {{"--help"}, 0},
        {{"create", "--help"}, 0},
        {{"extract", "--help"}, 0},
        {{"frobnicate"}, 2},
        {{"create", dir.File("o.stg")}, 2},
        {{"create", dir.File("o.stg"), dir.File("in"), "--version", "300"}, 2},
        {{"create", dir.File("o.stg"), dir.File("in"), "--bogus"}, 2},
        {{"extract", dir.File("o.stg")}, 2},
        {{"list", dir.File("missing.stg")}, 1},
        {{"create", dir.File("o.stg"), dir.File("missing.txt")}, 1},
    };
    for (const Case& c : cases) {
        StgRun r = Stg(c.args);
        // On failure the message names the command and shows the tool's error text.
        EXPECT_EQ(r.code, c.code) << (c.args.empty() ? "" : c.args[0]) << " " << r.err;
    }
    // None of the failing create commands may leave o.stg behind, including the one rejected for
    // an option after its inputs.
    EXPECT_FALSE(os::FileExists(dir.File("o.stg")));
}

TEST(StgCommand, ExtractRefusesNamesThatLeaveTheFolder) {
    TempDir dir;
    // Each name would put a file outside the target folder or in a subfolder: a parent reference,
    // a path separator, a drive-relative name, or .. alone.
    for (const char* evil : {"../evil.txt", "sub/evil.txt", "..\\evil.txt", "C:evil.txt", ".."}) {
        SCOPED_TRACE(evil);
        std::string stg = dir.File("evil.stg");
        {
            // Each storage holds a harmless entry before the bad one, so the check below can tell
            // that nothing was written before the refusal.
            TStgWriter w(stg, TStgWriterOptions{});
            TStgEntryOptions e;
            e.Name = "fine.txt";
            w.AddEntry(e, "ok");
            e.Name = evil;
            w.AddEntry(e, "pwned");
            w.Finish();
        }
        std::string to = dir.File("out");
        StgRun r = Stg({"extract", stg, "-d", to});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("refused"), std::string::npos);
        EXPECT_FALSE(os::FileExists(dir.File("evil.txt")));
        EXPECT_FALSE(os::FileExists(dir.File("out/fine.txt")));  // refused before anything is written
    }
}

TEST(StgCommand, VerifyReportsDamagedEntry) {
    TempDir dir;
    std::string in = dir.File("in.txt"), stg = dir.File("d.stg");
    WriteFileBytes(in, std::string(10000, 'z'));
    ASSERT_EQ(Stg({"create", stg, in, "--packed"}).code, 0);
    std::string bytes = ReadFileBytes(stg);
    // The flipped byte lies past the 200-byte header, inside the packed entry, so verify must
    // report the damage with 1.
    bytes[200 + 18 + 4] ^= 0x5A;
    WriteFileBytes(stg, bytes);
    StgRun r = Stg({"verify", stg});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("damaged"), std::string::npos);
}
