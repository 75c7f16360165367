// The builder on a shared machine: what lies in the output folder, which
// files a build may write, what reaches the terminal, what errors say.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "Commands.h"
#include "VqpackRun.h"
#include "StgCommand.h"
#include "TempFiles.h"
#include "TestFiles.h"
#include "VqpackTestImage.h"
#include "base/Streams.h"
#include "storage/PackageHeader.h"
#include "storage/tssWriter.h"

using namespace ux;
using namespace ux::vqpack;
using ux::test::ReadFileBytes;
using ux::test::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

using test::TRun;
using test::Vqpack;

TRun Stg(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = RunStgCommand(args, out, err);
    return {code, out.str(), err.str()};
}

// A bare package stream of plain (stored) files; returns the path.
std::string WritePackage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files,
                         const std::string& messages = "Setup\r\nProduct\r\n") {
    TPackageHeader h;
    h.Messages = messages;
    for (const auto& [name, content] : files) {
        TFileInfo f;
        f.Name = name;
        f.DecodedSize = f.StoredSize = static_cast<std::uint32_t>(content.size());
        f.FolderIndex = 0xFFFFFFFFu;
        h.Files.push_back(f);
    }
    TFileStream s(path, os::fmCreate);
    WritePackageHeader(s, h);
    for (const auto& file : files) s.WriteBuffer(file.second.data(), static_cast<std::int32_t>(file.second.size()));
    return path;
}

std::string WriteStorage(const std::string& path, const std::vector<std::string>& names) {
    TStgWriter w(path, TStgWriterOptions{});
    for (const std::string& n : names) {
        TStgEntryOptions e;
        e.Name = n;
        w.AddEntry(e, "content of " + n);
    }
    w.Finish();
    return path;
}

// A project with two sources and a stub, built with -o or Output=.
struct Project {
    TempDir dir;
    std::string stub = dir.File("stub.exe"), ini = dir.File("p.ini");
    explicit Project(const std::string& packageKeys = "") {
        WriteFileBytes(stub, test::MakeTestImage(test::TTestImageKind::ResourcesInside));
        fs::create_directories(dir.File("src"));
        WriteFileBytes(dir.File("src/a.txt"), "source a");
        WriteFileBytes(dir.File("src/b.txt"), "source b");
        WriteFileBytes(ini, "[Package]\n" + packageKeys +
                                "[Messages]\nProductName=P\n[Folders]\n0=<ProgramFilesDir>\\P\n"
                                "[Files]\na.txt=src/a.txt\nb.txt=src/b.txt\n");
    }
    TRun Build(const std::string& out) {
        std::vector<std::string> args = {"build", ini, "--stub", stub, "--quiet"};
        if (!out.empty()) args.insert(args.end(), {"-o", out});
        return Vqpack(args);
    }
};

}  // namespace

TEST(VqpackSharedMachine, OutputNamingAnInputIsRefusedAndTheInputKept) {
    Project p;
    const std::string ini = ReadFileBytes(p.ini);
    // The same files under other spellings: compared as files, not as text.
    const struct {
        std::string out;
        std::string keeps;
    } cases[] = {
        {p.ini, p.ini},
        {p.dir.File("src/../src/a.txt"), p.dir.File("src/a.txt")},
        {p.dir.File("./src/b.txt"), p.dir.File("src/b.txt")},
        {p.stub, p.stub},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const std::string before = ReadFileBytes(c.keeps);
        TRun r = p.Build(c.out);
        EXPECT_EQ(r.code, exFailed);
        EXPECT_NE(r.err.find("would be overwritten"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileBytes(c.keeps), before);
    }
#ifndef _WIN32
    // A hard link is the same file under a name of its own; so is Output=.
    ASSERT_EQ(::link(p.dir.File("src/a.txt").c_str(), p.dir.File("alias.exe").c_str()), 0);
    TRun r = p.Build(p.dir.File("alias.exe"));
    EXPECT_EQ(r.code, exFailed) << r.err;
    EXPECT_EQ(ReadFileBytes(p.dir.File("src/a.txt")), "source a");
#endif
    Project viaKey("Output=p.ini\n");
    const std::string keyIni = ReadFileBytes(viaKey.ini);
    EXPECT_EQ(viaKey.Build("").code, exFailed);
    EXPECT_EQ(ReadFileBytes(viaKey.ini), keyIni);
    EXPECT_EQ(ReadFileBytes(p.ini), ini);
}

TEST(VqpackSharedMachine, ListAndErrorsEscapeControlCharacters) {
    TempDir dir;
    const std::string evil = "\x1b]0;owned\x07\x1b[2J.txt";
    std::string pkg = WritePackage(dir.File("esc.pkg"), {{evil, "x"}}, "Setup\x1b[31m\r\nProduct\r\n");
    TRun list = Vqpack({"list", pkg});
    EXPECT_EQ(list.code, exOk) << list.err;
    EXPECT_EQ(list.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(list.out.find('\x07'), std::string::npos);
    EXPECT_NE(list.out.find("\\x1b]0;owned\\x07\\x1b[2J.txt"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Setup\\x1b[31m"), std::string::npos);

    // The name is refused (a control character), and the refusal escapes it.
    TRun extract = Vqpack({"extract", pkg, "-d", dir.File("out")});
    EXPECT_EQ(extract.code, exFailed);
    EXPECT_EQ(extract.err.find('\x1b'), std::string::npos) << extract.err;
    EXPECT_NE(extract.err.find("\\x1b"), std::string::npos);

    std::string stg = WriteStorage(dir.File("esc.stg"), {"bell\x07.txt"});
    for (const char* cmd : {"list", "extract"}) {
        TRun r = Stg({cmd, stg, "-d", dir.File("stgout")});
        if (std::string(cmd) == "list") r = Stg({cmd, stg});
        EXPECT_EQ((r.out + r.err).find('\x07'), std::string::npos) << cmd;
        EXPECT_NE((r.out + r.err).find("bell\\x07.txt"), std::string::npos) << cmd;
    }
}

TEST(VqpackSharedMachine, StgExtractRefusesDevicesAndNamesWindowsWouldChange) {
    TempDir dir;
    for (const char* name : {"nul.txt", "AUX", "x. ", "COM\xB9", "com1.log"}) {
        SCOPED_TRACE(name);
        std::string stg = WriteStorage(dir.File("dev.stg"), {"fine.txt", name});
        TRun r = Stg({"extract", stg, "-d", dir.File("out")});
        EXPECT_EQ(r.code, exFailed);
        EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");  // nothing reported as extracted
        EXPECT_FALSE(fs::exists(dir.File("out/fine.txt")));
        EXPECT_FALSE(fs::exists(dir.File("out/x")));
    }
}

TEST(VqpackSharedMachine, TruncatedPackagesNameTheRegionAndOffset) {
    TempDir dir;
    std::string whole = ReadFileBytes(
        WritePackage(dir.File("whole.pkg"), {{"one.txt", "11111"}, {"two.txt", "22222"}}));
    // Flags, password block length and file count take 6 bytes; the first
    // record starts there.
    const struct {
        std::size_t keep;
        const char* command;
        const char* says;
    } cases[] = {
        {3, "list", "cut short in the header at offset 0"},
        {12, "list", "cut short in the file records at offset 6"},
        {50, "list", "cut short in the file records (record 2 of 2) at offset 32"},
        {whole.size() - 7, "extract", "cut short in the data of file 2 at offset"},
        {whole.size() - 7, "verify", "cut short in the data of file 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        WriteFileBytes(dir.File("cut.pkg"), whole.substr(0, c.keep));
        TRun r = Vqpack({c.command, dir.File("cut.pkg"), "-d", dir.File("out")});
        if (std::string(c.command) != "extract") r = Vqpack({c.command, dir.File("cut.pkg")});
        EXPECT_EQ(r.code, exFailed);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

#ifndef _WIN32

// Names of 241 to 255 characters are as good as any for `build`; the file
// written beside the target while it is decoded must not make them too
// long for the folder. (POSIX: on Windows the whole path of such a name
// is past MAX_PATH in any folder but a drive's root.)
TEST(VqpackSharedMachine, ExtractWritesTheLongestNamesBuildAccepts) {
    TempDir dir;
    for (std::size_t length : {241u, 250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".txt";
        std::string pkg = WritePackage(dir.File("long.pkg"), {{name, "long name"}});
        TRun r = Vqpack({"extract", pkg, "-d", dir.File("out")});
        EXPECT_EQ(r.code, exOk) << r.err;
        EXPECT_EQ(ReadFileBytes(dir.File("out/" + name)), "long name");
    }
}

// Someone who can write into DIR plants a file, or a hard link to a file of
// the person running vqpack, at the temporary name vqpack will pick (the
// names are fixed here; really they are random). vqpack picks another name,
// the planted name and what it points to keep their bytes, and the
// extraction succeeds.
TEST(VqpackSharedMachine, FileOrHardLinkAtTheTemporaryNameIsLeftAlone) {
    int next = 0;
    SetTempNameSourceForTests([&next] { return std::string(10, static_cast<char>('a' + next++ % 26)); });
    struct Restore {
        ~Restore() { SetTempNameSourceForTests(nullptr); }
    } restore;
    const struct {
        const char* what;
        bool hardLink;
        bool storage;
    } cases[] = {
        {"file, extract", false, false},
        {"hard link, extract", true, false},
        {"file, stg extract", false, true},
        {"hard link, stg extract", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        next = 0;
        TempDir dir;
        fs::create_directories(dir.File("out"));
        WriteFileBytes(dir.File("victim.txt"), "keep me");
        const std::string planted = dir.File("out/.vqpack-aaaaaaaaaa.part");
        if (c.hardLink) ASSERT_EQ(::link(dir.File("victim.txt").c_str(), planted.c_str()), 0);
        else WriteFileBytes(planted, "planted");
        TRun r = c.storage
                     ? Stg({"extract", WriteStorage(dir.File("x.stg"), {"entry.txt"}), "-d", dir.File("out")})
                     : Vqpack({"extract", WritePackage(dir.File("x.pkg"), {{"entry.txt", "content of entry.txt"}}),
                               "-d", dir.File("out")});
        EXPECT_EQ(r.code, exOk) << r.err;
        EXPECT_EQ(ReadFileBytes(dir.File("out/entry.txt")), "content of entry.txt");
        EXPECT_EQ(ReadFileBytes(dir.File("victim.txt")), "keep me");
        EXPECT_EQ(ReadFileBytes(planted), c.hardLink ? "keep me" : "planted");
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.File("out"))) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{".vqpack-aaaaaaaaaa.part", "entry.txt"}));
    }
}

// A build stopped by SIGTERM while the signing tool runs: the tool is
// ended, no temporary setup stays beside the output, nothing is in the
// temporary folder, and the key's password was never in a file or in the
// tool's environment.
TEST(VqpackSharedMachine, SigtermDuringSigningLeavesNoFileAndNoPassword) {
    Project p;
    const std::string tmp = p.dir.File("tmp"), mark = p.dir.File("mark");
    fs::create_directories(tmp);
    fs::create_directories(mark);
    WriteFileBytes(p.dir.File("cert.pem"), "certificate");
    WriteFileBytes(p.dir.File("key.pem"), "key");
    // Stands in for the signing tool: says where it is and what it got,
    // then waits to be stopped.
    const std::string tool = p.dir.File("fake-signer");
    WriteFileBytes(tool, "#!/bin/sh\nenv > '" + mark + "/env'\nprintf '%s\\n' \"$@\" > '" + mark +
                             "/args'\necho $$ > '" + mark + "/pid.tmp'\nmv '" + mark + "/pid.tmp' '" + mark +
                             "/pid'\nexec sleep 60\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    WriteFileBytes(p.ini, ReadFileBytes(p.ini) + "[Signing]\nCertificate=" + p.dir.File("cert.pem") +
                              "\nKey=" + p.dir.File("key.pem") + "\nPasswordEnv=VQ_TEST_KEY_PASSWORD\n");
    const std::vector<std::string> before = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(p.dir.Path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }();

    std::fflush(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::setenv("UX_OSSLSIGNCODE", tool.c_str(), 1);
        ::setenv("VQ_TEST_KEY_PASSWORD", "pw-9f3c1e", 1);
        InstallSignalCleanup();
        ::_exit(RunVqpack({"build", p.ini, "--stub", p.stub, "--quiet", "-o", p.dir.File("Setup.exe")}, ""));
    }
    bool started = false;
    for (int i = 0; i < 1000 && !started; ++i) {
        started = fs::exists(mark + "/pid");
        if (!started) ::usleep(10000);
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started) << "the signing tool never ran";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;

    const pid_t tool_pid = static_cast<pid_t>(std::stol(ReadFileBytes(mark + "/pid")));
    EXPECT_NE(::kill(tool_pid, 0), 0) << "the signing tool still runs";
    EXPECT_TRUE(fs::is_empty(tmp));
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(p.dir.Path())) after.push_back(e.path().filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadFileBytes(mark + "/env").find("pw-9f3c1e"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(mark + "/env").find("VQ_TEST_KEY_PASSWORD"), std::string::npos);
    for (const auto& e : fs::recursive_directory_iterator(p.dir.Path())) {
        if (e.is_regular_file()) {
            EXPECT_EQ(ReadFileBytes(e.path().string()).find("pw-9f3c1e"), std::string::npos) << e.path();
        }
    }
    // The password came through a pipe, not a file name.
    const std::string args = ReadFileBytes(mark + "/args");
    EXPECT_NE(args.find("-readpass\n/dev/fd/"), std::string::npos) << args;
}

TEST(VqpackSharedMachine, ExtractNeverWritesThroughLinksInsideTheFolder) {
    TempDir dir;
    fs::create_directories(dir.File("out"));
    fs::create_directories(dir.File("elsewhere"));
    WriteFileBytes(dir.File("victim.txt"), "keep me");
    fs::create_directory_symlink(dir.File("elsewhere"), dir.File("out/sub"));
    fs::create_symlink(dir.File("victim.txt"), dir.File("out/top.txt"));

    const struct { const char* name; } cases[] = {{"sub\\a.txt"}, {"sub/deeper/b.txt"}, {"top.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pkg = WritePackage(dir.File("links.pkg"), {{c.name, "attacker's bytes"}});
        TRun r = Vqpack({"extract", pkg, "-d", dir.File("out")});
        EXPECT_EQ(r.code, exFailed);
        EXPECT_NE(r.err.find("is a link"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::is_empty(dir.File("elsewhere")));
    EXPECT_EQ(ReadFileBytes(dir.File("victim.txt")), "keep me");
    EXPECT_TRUE(fs::is_symlink(dir.File("out/top.txt")));  // the link itself is left alone

    // The same for storage entries.
    fs::create_symlink(dir.File("victim.txt"), dir.File("out/entry.txt"));
    TRun r = Stg({"extract", WriteStorage(dir.File("links.stg"), {"entry.txt"}), "-d", dir.File("out")});
    EXPECT_EQ(r.code, exFailed);
    EXPECT_NE(r.err.find("is a link"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(dir.File("victim.txt")), "keep me");
}

TEST(VqpackSharedMachine, BuildOutputTakesTheUmaskMode) {
    for (mode_t mask : {022, 027, 002}) {
        SCOPED_TRACE(mask);
        Project p;
        mode_t old = ::umask(mask);
        TRun r = p.Build(p.dir.File("Setup.exe"));
        ::umask(old);
        ASSERT_EQ(r.code, exOk) << r.err;
        struct stat st {};
        ASSERT_EQ(::stat(p.dir.File("Setup.exe").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    }
}

TEST(VqpackSharedMachine, FifoIsNotARegularFileRatherThanNotFound) {
    TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TRun list = Vqpack({"list", fifo});
    EXPECT_EQ(list.code, exFailed);
    EXPECT_NE(list.err.find("not a regular file"), std::string::npos) << list.err;
    TRun stg = Stg({"list", fifo});
    EXPECT_NE(stg.err.find("not a regular file"), std::string::npos) << stg.err;
    TRun create = Stg({"create", dir.File("x.stg"), fifo});
    EXPECT_NE(create.err.find("not a regular file"), std::string::npos) << create.err;

    Project p;
    ASSERT_EQ(::mkfifo(p.dir.File("src/fifo.txt").c_str(), 0600), 0);
    WriteFileBytes(p.ini,
                   "[Messages]\nProductName=P\n[Folders]\n0=<ProgramFilesDir>\\P\n[Files]\nf.txt=src/fifo.txt\n");
    TRun build = p.Build(p.dir.File("Setup.exe"));
    EXPECT_EQ(build.code, exProject);
    EXPECT_NE(build.err.find("is not a regular file"), std::string::npos) << build.err;
}

// What `build` leaves in a folder besides the files it was given: only a
// whole setup, never its private work folder.
std::vector<std::string> WorkFoldersIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(".vqpack-", 0) == 0) names.push_back(e.path().filename().string());
    return names;
}

// The signing tool gets its files inside a folder of the build's own, beside
// the output and reachable by nobody else; the setup appears at the output
// only whole. A failed signing leaves neither a new setup nor the folder,
// and an older setup stays as it was.
TEST(VqpackSharedMachine, BuildSignsInAPrivateFolderAndLeavesNothingBehind) {
    const struct {
        const char* what;
        int exit;  // of the signing tool
    } cases[] = {{"signing succeeds", 0}, {"signing fails", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        const std::string mark = p.dir.File("mark");
        WriteFileBytes(p.dir.File("cert.pem"), "certificate");
        WriteFileBytes(p.dir.File("key.pem"), "key");
        // Stands in for the signing tool: notes the folder of its output and
        // that folder's mode, then copies or fails.
        const std::string tool = p.dir.File("fake-signer");
        const std::string script =
            "#!/bin/sh\n"
            "while [ $# -gt 0 ]; do case \"$1\" in -in) in=\"$2\";; -out) out=\"$2\";; esac; shift; done\n"
            "d=$(dirname \"$out\")\n"
            "echo \"$(cd \"$d\" && pwd -P) $(stat -c %a \"$d\") $(cd \"$(dirname \"$in\")\" && pwd -P)\" > '" +
            mark + "'\n" + (c.exit ? "echo 'no key today'; exit 1\n" : "cp \"$in\" \"$out\"\n");
        WriteFileBytes(tool, script);
        ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
        WriteFileBytes(p.ini, ReadFileBytes(p.ini) + "[Signing]\nCertificate=" + p.dir.File("cert.pem") +
                                  "\nKey=" + p.dir.File("key.pem") + "\n");
        fs::create_directories(p.dir.File("out"));
        const std::string out = p.dir.File("out/Setup.exe");
        WriteFileBytes(out, "older setup");
        ::setenv("UX_OSSLSIGNCODE", tool.c_str(), 1);
        TRun r = p.Build(out);
        ::unsetenv("UX_OSSLSIGNCODE");

        // "<folder> <mode> <folder of the input>": one folder, inside the
        // output's, private, and the input came from it too.
        std::istringstream seen(ReadFileBytes(mark));
        std::string folder, mode, inFolder;
        seen >> folder >> mode >> inFolder;
        EXPECT_EQ(fs::path(folder).parent_path(), fs::canonical(p.dir.File("out")));
        EXPECT_EQ(fs::path(folder).filename().string().rfind(".vqpack-", 0), 0u) << folder;
        EXPECT_EQ(mode, "700");
        EXPECT_EQ(inFolder, folder);
        if (c.exit == 0) {
            EXPECT_EQ(r.code, exOk) << r.err;
            EXPECT_EQ(ReadFileBytes(out).substr(0, 2), "MZ");
        } else {
            EXPECT_EQ(r.code, exFailed);
            EXPECT_NE(r.err.find("signing failed: no key today"), std::string::npos) << r.err;
            EXPECT_EQ(ReadFileBytes(out), "older setup");
        }
        EXPECT_TRUE(WorkFoldersIn(p.dir.File("out")).empty());
        EXPECT_FALSE(fs::exists(folder));
    }
}

// Someone who can write into the output's folder plants a link at the name
// the work folder would get (fixed here; really it is random): the build
// passes over it, writes nothing where it points, and leaves it alone.
TEST(VqpackSharedMachine, BuildPassesOverALinkAtTheWorkFolderName) {
    int calls = 0;
    SetTempNameSourceForTests([&calls] { return std::string(10, static_cast<char>('a' + calls++ % 26)); });
    struct Restore {
        ~Restore() { SetTempNameSourceForTests(nullptr); }
    } restore;
    const struct {
        const char* what;
        bool dangling;
    } cases[] = {{"link to someone's folder", false}, {"dangling link", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls = 0;
        Project p;
        fs::create_directories(p.dir.File("theirs"));
        const std::string planted = p.dir.File(".vqpack-aaaaaaaaaa");
        fs::create_directory_symlink(c.dangling ? p.dir.File("nowhere") : p.dir.File("theirs"), planted);
        TRun r = p.Build(p.dir.File("Setup.exe"));
        ASSERT_EQ(r.code, exOk) << r.err;
        EXPECT_EQ(ReadFileBytes(p.dir.File("Setup.exe")).substr(0, 2), "MZ");
        EXPECT_TRUE(fs::is_empty(p.dir.File("theirs")));
        EXPECT_FALSE(fs::exists(p.dir.File("nowhere")));
        EXPECT_TRUE(fs::is_symlink(planted));
        EXPECT_EQ(WorkFoldersIn(p.dir.Path()), std::vector<std::string>{".vqpack-aaaaaaaaaa"});
    }
}

// The output named relative to the current folder, or bare: the work
// folder goes into the same folder, and the rename lands where asked.
// Whatever fails, the work folder goes.
TEST(VqpackSharedMachine, BuildToARelativeOutput) {
    Project p;
    const fs::path before = fs::current_path();
    fs::current_path(p.dir.Path());
    struct Back {
        fs::path to;
        ~Back() { fs::current_path(to); }
    } back{before};
    for (const char* out : {"Setup.exe", "./Here.exe", "new/sub/Deep.exe", "new/../Up.exe"}) {
        SCOPED_TRACE(out);
        TRun r = p.Build(out);
        ASSERT_EQ(r.code, exOk) << r.err;
        EXPECT_EQ(ReadFileBytes(p.dir.File(out)).substr(0, 2), "MZ");
        EXPECT_TRUE(WorkFoldersIn(fs::path(p.dir.File(out)).parent_path().string()).empty());
    }
    // A folder at the output is no file to replace: the build fails late
    // (at the rename), the folder stays, and so does nothing else.
    fs::create_directories("Folder.exe");
    TRun r = p.Build("Folder.exe");
    EXPECT_EQ(r.code, exFailed);
    EXPECT_NE(r.err.find("Cannot create file \"Folder.exe\""), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory("Folder.exe"));
    EXPECT_TRUE(WorkFoldersIn(p.dir.Path()).empty());
}

// Someone else who can write into the output's folder swaps everything
// there that they can, over and over, for the whole build (signing
// included, which takes paths): each file for a link to a file of the
// builder's user, the work folder for a link to a folder of that user. The
// build writes through none of them, and what appears at the output is the
// whole setup. Run as root: the watcher is another user.
TEST(VqpackSharedMachine, AWatcherSwappingTheOutputFolderNeverRedirectsTheBuild) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user to be the watcher: run as root";
    const struct {
        const char* what;
        mode_t mode;
    } cases[] = {{"a shared folder with the sticky bit", 01777}, {"a folder open to all", 0777}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        ASSERT_EQ(::chmod(p.dir.Path().c_str(), 0755), 0);
        const std::string shared = p.dir.File("shared"), mine = p.dir.File("mine");
        fs::create_directories(shared);
        fs::create_directories(mine);
        ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
        ASSERT_EQ(::chmod(mine.c_str(), 0755), 0);
        const std::string victim = p.dir.File("mine/victim.txt");
        WriteFileBytes(victim, "the builder's own file");
        WriteFileBytes(p.dir.File("cert.pem"), "certificate");
        WriteFileBytes(p.dir.File("key.pem"), "key");
        // A slow signing tool, so that the watcher has its time.
        const std::string tool = p.dir.File("slow-signer");
        WriteFileBytes(tool,
                       "#!/bin/sh\n"
                       "while [ $# -gt 0 ]; do case \"$1\" in -in) in=\"$2\";; -out) out=\"$2\";; esac; shift; done\n"
                       "sleep 0.3; cp \"$in\" \"$out\"; sleep 0.2\n");
        ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
        WriteFileBytes(p.ini, ReadFileBytes(p.ini) + "[Signing]\nCertificate=" + p.dir.File("cert.pem") +
                                  "\nKey=" + p.dir.File("key.pem") + "\n");
        const std::string out = shared + "/Setup.exe";

        const pid_t watcher = ::fork();
        ASSERT_GE(watcher, 0);
        if (watcher == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            for (int round = 0;; ++round) {
                std::error_code ec;
                for (const auto& e : fs::directory_iterator(shared, ec)) {
                    const std::string name = e.path().filename().string(), path = e.path().string();
                    // What is already a link of the watcher's stays in place.
                    if (name.find(".aside") != std::string::npos || fs::is_symlink(e.path(), ec)) continue;
                    // Out of the way, then a link of the watcher's own in its place.
                    const std::string aside = path + ".aside" + std::to_string(round);
                    if (::rename(path.c_str(), aside.c_str()) != 0) continue;
                    const bool folder = name.rfind(".vqpack-", 0) == 0;
                    (void)::symlink(folder ? mine.c_str() : victim.c_str(), path.c_str());
                    // And into the work folder, for any file it can see there.
                    for (const auto& f : fs::directory_iterator(aside, ec)) {
                        const std::string inner = f.path().string();
                        ::unlink(inner.c_str());
                        (void)::symlink(victim.c_str(), inner.c_str());
                    }
                }
                ::usleep(200);
            }
        }
        ::setenv("UX_OSSLSIGNCODE", tool.c_str(), 1);
        TRun r = p.Build(out);
        ::unsetenv("UX_OSSLSIGNCODE");
        ::kill(watcher, SIGKILL);
        int status = 0;
        ::waitpid(watcher, &status, 0);

        EXPECT_EQ(ReadFileBytes(victim), "the builder's own file");
        std::vector<std::string> inMine;
        for (const auto& e : fs::directory_iterator(mine)) inMine.push_back(e.path().filename().string());
        EXPECT_EQ(inMine, std::vector<std::string>{"victim.txt"});
        if (c.mode & S_ISVTX) {
            // Nothing of the build's can be renamed by another user there.
            EXPECT_EQ(r.code, exOk) << r.err;
            EXPECT_FALSE(fs::is_symlink(out));
            EXPECT_EQ(ReadFileBytes(out).substr(0, 2), "MZ");
        } else {
            // Where anyone may rename the build's folder, there is no build.
            EXPECT_EQ(r.code, exFailed);
            EXPECT_NE(r.err.find("writable by all, without the sticky bit"), std::string::npos) << r.err;
        }
        EXPECT_TRUE(WorkFoldersIn(shared).empty());
    }
}

#endif
