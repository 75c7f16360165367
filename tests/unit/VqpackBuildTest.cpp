/*
 * Drives the vqpack tool end to end through Vqpack, which returns an exit code and captured
 * output, and calls the package writer, reader and decoders directly. Workspace prepares a stub
 * image, a source tree and a project file, and Build turns them into a setup. The tests then list,
 * verify and extract setups, damage bytes or craft packages by hand to see what verify and extract
 * refuse, and bound how much decoding a carried library or the packed engine may write. Parts
 * relying on zlib, setenv and sparse files run only off Windows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Commands.h"
#include "VqpackRun.h"
#include "PackageWriter.h"
#include "ProjectFile.h"
#include "PackageReader.h"
#include "PeResources.h"
#include "TestFiles.h"
#include "VqpackTestImage.h"
#include "base/Streams.h"
#include "storage/CarriedLibrary.h"
#include "storage/PackageHeader.h"
#include "storage/PackageStream.h"
#include "storage/PackedEngine.h"

#ifndef _WIN32
#include <zlib.h>
#endif

using namespace ux;
using namespace ux::vqpack;
namespace fs = std::filesystem;

namespace {

using test::TRun;
using test::Vqpack;

// A project with text that compresses, bytes that do not, an empty file
// and a file in a subfolder.
struct Workspace {
    // The temporary folder owns every file the workspace writes; stub and project hold the paths
    // of the stub image and the project file.
    TempDir dir;
    std::string stub, project;
    Workspace(const std::string& packageKeys) {
        stub = dir.File("stub.exe");
        test::WriteFileBytes(stub, test::MakeTestImage(test::TTestImageKind::ResourcesInside));
        std::string text;
        // The readme repeats 17 distinct lines and compresses well, while the 70001 noise bytes
        // keep the top byte of a linear congruential step and barely compress.
        for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 17) + " of a readme\n";
        std::string noise(70001, '\0');
        std::uint32_t x = 12345;
        for (char& c : noise) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        fs::create_directories(dir.File("src/docs"));
        test::WriteFileBytes(dir.File("src/readme.txt"), text);
        test::WriteFileBytes(dir.File("src/noise.bin"), noise);
        test::WriteFileBytes(dir.File("src/empty.txt"), "");
        test::WriteFileBytes(dir.File("src/docs/guide.txt"), text.substr(0, 999));
        project = dir.File("hello.ini");
        // The package keys sit right under [Package] and shift every later line number. "." takes
        // the whole src folder, and setup.inf is readme.txt again with folder index 1 and no
        // compression.
        test::WriteFileBytes(project, "[Package]\n" + packageKeys +
                                          "[Messages]\nProductName=Hello\n"
                                          "[Folders]\n0=<ProgramFilesDir>\\Hello\n1=<TempDir>\n"
                                          "[Files]\n.=src\\\nsetup.inf=src/readme.txt,1,none\n");
    }
    std::string Build(const std::string& out) {
        // --quiet keeps the build silent, so a failure shows up through the expectation with the
        // tool's error text.
        TRun r = Vqpack({"build", project, "-o", out, "--stub", stub, "--quiet"});
        EXPECT_EQ(r.code, 0) << r.err;
        return out;
    }
};

}  // namespace

TEST(VqpackBuild, RoundTripsWithAndWithoutPasswordStoredAndCompressed) {
    const struct {
        const char* keys;
        const char* password;
    } cases[] = {
        {"", nullptr},
        {"Compression=zlib\n", nullptr},
        {"Compression=none\n", nullptr},
        {"Password=Open Sesame\n", "Open Sesame"},
        {"Password=Open Sesame\nCompression=zlib\n", "Open Sesame"},
        {"Password=pw\nCompression=none\n", "pw"},
        {"Password=pw\nSolid=no\nDictionary=1\n", "pw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Workspace ws(c.keys);
        // The output lands in folders that do not exist yet, so the build has to create them.
        std::string setup = ws.Build(ws.dir.File("new/folder/Setup.exe"));

        TPackageFile pkg(setup);
        ASSERT_TRUE(pkg.IsSetup());
        const TPackageHeader& h = pkg.Header();
        // Five entries are expected: the four files of src and setup.inf.
        ASSERT_EQ(h.Files.size(), 5u);
        // The data bytes actually present must equal the total the header records.
        EXPECT_EQ(static_cast<std::uint64_t>(pkg.DataBytes()), pkg.RecordedDataBytes());
        bool compressed = std::string(c.keys).find("none") == std::string::npos;
        for (const TFileInfo& f : h.Files) {
            if (f.Name == "readme.txt") {
                EXPECT_EQ(f.Compressed != 0, compressed);
            }
            if (f.Name == "noise.bin" && std::string(c.keys).find("zlib") != std::string::npos) {
                EXPECT_EQ(f.Compressed, 0);  // zlib would make it larger
            }
            if (f.Name == "setup.inf") {
                EXPECT_EQ(f.FolderIndex, 1u);
            }
        }
        // The file from the subfolder is the first header entry.
        EXPECT_EQ(h.Files[0].Name, "docs\\guide.txt");
        // LZMA: the four files of the folder in one block (or a block each
        // when not solid), the INF file stored after it. zlib and none
        // write only the kinds an older reader knows.
        const std::string keys = c.keys;
        std::string kinds;
        // Each file's Compressed value becomes one digit in header order; digits above 1 are
        // expected only when the project sets no Compression key.
        for (const TFileInfo& f : h.Files) kinds += static_cast<char>('0' + f.Compressed);
        if (keys.find("Compression") != std::string::npos)
            EXPECT_EQ(kinds.find_first_not_of("01"), std::string::npos) << kinds;
        else EXPECT_EQ(kinds, keys.find("Solid=no") != std::string::npos ? "22220" : "23330");
        // pfPassword is set exactly when the project had a password.
        EXPECT_EQ((h.Flags & pfPassword) != 0, c.password != nullptr);

        TRun list = Vqpack({"list", setup});
        EXPECT_EQ(list.code, 0);
        EXPECT_NE(list.out.find("docs\\guide.txt"), std::string::npos);
        EXPECT_NE(list.out.find("Hello Setup"), std::string::npos);

        std::vector<std::string> pw;
        if (c.password) pw = {"--password", c.password};
        // with appends the password arguments, if there are any, to a command's arguments.
        auto with = [&](std::vector<std::string> a) {
            a.insert(a.end(), pw.begin(), pw.end());
            return a;
        };
        TRun verify = Vqpack(with({"verify", setup}));
        EXPECT_EQ(verify.code, 0) << verify.err;
        TRun extract = Vqpack(with({"extract", setup, "-d", ws.dir.File("out")}));
        ASSERT_EQ(extract.code, 0) << extract.err;
        // Extracted files, the empty one included, must match the sources byte for byte.
        for (const char* name : {"readme.txt", "noise.bin", "empty.txt", "docs/guide.txt"})
            EXPECT_EQ(test::ReadFileBytes(ws.dir.File(std::string("out/") + name)),
                      test::ReadFileBytes(ws.dir.File(std::string("src/") + name)))
                << name;
        EXPECT_EQ(test::ReadFileBytes(ws.dir.File("out/setup.inf")),
                  test::ReadFileBytes(ws.dir.File("src/readme.txt")));

        if (c.password) {
            // No password, a wrong one, or a prefix of the right one all give exPassword, and the
            // refused extraction writes nothing.
            EXPECT_EQ(Vqpack({"verify", setup}).code, exPassword);
            EXPECT_EQ(Vqpack({"verify", setup, "--password", "wrong"}).code, exPassword);
            EXPECT_EQ(Vqpack({"extract", setup, "-d", ws.dir.File("out2"), "--password", "Open"}).code, exPassword);
            EXPECT_FALSE(fs::exists(ws.dir.File("out2/readme.txt")));
        }
    }
}

TEST(VqpackBuild, SameInputsGiveTheSameBytes) {
    Workspace ws("Password=pw\n");
    // Two builds from the same inputs, password included, must be byte-identical.
    std::string a = test::ReadFileBytes(ws.Build(ws.dir.File("a.exe")));
    std::string b = test::ReadFileBytes(ws.Build(ws.dir.File("b.exe")));
    EXPECT_EQ(a, b);
    // The four bytes from offset 0x58 + 64, read little-endian, must equal the checksum computed
    // over the written file.
    EXPECT_EQ(TPeImage::ComputeChecksum(ws.dir.File("a.exe")),
              static_cast<std::uint32_t>(static_cast<std::uint8_t>(a[0x58 + 64]) |
                                         static_cast<std::uint8_t>(a[0x58 + 65]) << 8 |
                                         static_cast<std::uint8_t>(a[0x58 + 66]) << 16 |
                                         static_cast<std::uint32_t>(static_cast<std::uint8_t>(a[0x58 + 67])) << 24));
}

TEST(VqpackBuild, FailedBuildLeavesNoFile) {
    Workspace ws("");
    test::WriteFileBytes(ws.project,
                         "[Package]\nSilent=yes\nBogus=1\n[Messages]\nProductName=X\n[Files]\na=src/readme.txt\n");
    TRun r = Vqpack({"build", ws.project, "-o", ws.dir.File("bad.exe"), "--stub", ws.stub});
    // Bogus=1 is the project's third line, so the error names it as path:3.
    EXPECT_EQ(r.code, exProject);
    EXPECT_EQ(r.err, ws.project + ":3: error: unknown key \"Bogus\" in [Package]\n");

    // A stub that is not a PE: refused before any file is coded.
    test::WriteFileBytes(ws.project, "[Messages]\nProductName=X\n[Files]\na=src/readme.txt\n");
    test::WriteFileBytes(ws.dir.File("notpe.exe"), "plain text");
    r = Vqpack({"build", ws.project, "-o", ws.dir.File("bad.exe"), "--stub", ws.dir.File("notpe.exe")});
    // A stub that is not a PE fails with exFailed.
    EXPECT_EQ(r.code, exFailed);
    EXPECT_NE(r.err.find("not a 32-bit PE"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(ws.dir.File("bad.exe")));
    // After the failure no temporary file whose name starts with ".vqpack" may remain in the
    // folder.
    std::size_t leftovers = 0;
    for (const auto& e : fs::directory_iterator(ws.dir.Path()))
        leftovers += e.path().filename().string().rfind(".vqpack", 0) == 0;
    EXPECT_EQ(leftovers, 0u);
}

TEST(VqpackBuild, VerifyAndExtractCatchDamageAndEscapingNames) {
    // One zlib record per file, so that the damage hits one file's bytes.
    Workspace ws("Compression=zlib\n");
    std::string setup = ws.Build(ws.dir.File("Setup.exe"));
    // Flip a byte inside the stored bytes of readme.txt.
    std::int64_t at;
    {
        TPackageFile pkg(setup);
        // The damaged byte's absolute offset is the package offset plus the data start, plus the
        // stored sizes of every file before readme.txt, plus half of readme's own.
        at = pkg.PackageOffset() + pkg.DataStart();
        for (const TFileInfo& f : pkg.Header().Files) {
            if (f.Name == "readme.txt") {
                at += f.StoredSize / 2;
                break;
            }
            at += f.StoredSize;
        }
    }
    std::string bytes = test::ReadFileBytes(setup);
    // An XOR with 0x55 changes the byte whatever its value was.
    bytes[static_cast<std::size_t>(at)] ^= 0x55;
    test::WriteFileBytes(ws.dir.File("damaged.exe"), bytes);
    TRun r = Vqpack({"verify", ws.dir.File("damaged.exe")});
    EXPECT_EQ(r.code, exFailed);
    EXPECT_NE(r.err.find("\"readme.txt\""), std::string::npos) << r.err;
    // Only the damaged file is named in the error.
    EXPECT_EQ(r.err.find("\"noise.bin\""), std::string::npos) << r.err;

    // A bare package stream whose file name climbs out of the folder.
    TPackageHeader h;
    h.Messages = "x\r\n";
    // A hand-made header holds one file of three bytes whose name leads out of the destination
    // folder.
    TFileInfo evil;
    evil.Name = "..\\evil.txt";
    evil.DecodedSize = evil.StoredSize = 3;
    h.Files = {evil};
    {
        TFileStream s(ws.dir.File("evil.pkg"), os::fmCreate);
        WritePackageHeader(s, h);
        s.WriteBuffer("bad", 3);
    }
    // Extract must refuse with "would leave", write nothing above the destination and not even
    // create x/y.
    r = Vqpack({"extract", ws.dir.File("evil.pkg"), "-d", ws.dir.File("x/y")});
    EXPECT_EQ(r.code, exFailed);
    EXPECT_NE(r.err.find("would leave"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(ws.dir.File("x/evil.txt")));
    EXPECT_FALSE(fs::exists(ws.dir.File("x/y")));
}

TEST(VqpackBuild, ExtractAndVerifyStopAtTheRecordedSizeAndKeepOlderFiles) {
    struct {
        TempDir dir;
    } ws;
    // 64 MiB of zeros (about 64 KiB stored) under a record of 10 bytes,
    // after a sound file.
    const std::string zeros(64u << 20, '\0');
    TPackageHeader h;
    h.Messages = "x\r\n";
    std::string data;
    // Each file is encoded on its own. The second one's recorded size is then cut to 10, so its
    // stored bytes decode to far more than its header allows.
    for (const char* name : {"good.txt", "bomb.txt"}) {
        const std::string content = std::string(name) == "good.txt" ? std::string("good") : zeros;
        TReadOnlyMemoryStream in(content.data(), static_cast<std::int64_t>(content.size()));
        TMemoryStream out;
        TFileInfo info;
        info.Name = name;
        info.FolderIndex = 0xFFFFFFFFu;
        EncodePackageFile(in, out, "", true, info);
        data.append(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
        h.Files.push_back(info);
    }
    h.Files[1].DecodedSize = 10;
    {
        TFileStream s(ws.dir.File("bomb.pkg"), os::fmCreate);
        WritePackageHeader(s, h);
        s.WriteBuffer(data.data(), static_cast<std::int32_t>(data.size()));
    }
    fs::create_directories(ws.dir.File("out"));
    test::WriteFileBytes(ws.dir.File("out/bomb.txt"), "older");
    // out/bomb.txt already holds "older", and the failed extraction must leave it untouched.
    TRun r = Vqpack({"extract", ws.dir.File("bomb.pkg"), "-d", ws.dir.File("out")});
    EXPECT_EQ(r.code, exFailed);
    EXPECT_NE(r.err.find("\"bomb.txt\""), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadFileBytes(ws.dir.File("out/good.txt")), "good");
    EXPECT_EQ(test::ReadFileBytes(ws.dir.File("out/bomb.txt")), "older");
    std::vector<std::string> left;
    // Only the two names may remain, so no partial or temporary file of the bomb is left behind.
    for (const auto& e : fs::directory_iterator(ws.dir.File("out"))) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bomb.txt", "good.txt"}));

    r = Vqpack({"verify", ws.dir.File("bomb.pkg")});
    EXPECT_EQ(r.code, exFailed);
    EXPECT_NE(r.err.find("\"bomb.txt\": \"bomb.txt\" decodes to more than the 10 bytes"), std::string::npos) << r.err;
}

#ifndef _WIN32
// A setup whose carried library or uninstaller is a small zlib stream of
// 1 GiB: listing and verifying stop at the ceiling for carried libraries,
// with nothing larger written anywhere.
TEST(VqpackBuild, ACarriedLibraryBombStopsAtTheCeiling) {
    // 1 GiB of zeros, run-length deflated: about 1 MiB.
    std::string bomb;
    {
        z_stream z{};
        // The stream is set up with level 9, a window of 15, memory level 8 and the Z_RLE
        // strategy.
        ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_RLE), Z_OK);
        const std::string zeros(1 << 20, '\0');
        std::string out(1 << 16, '\0');
        // Rounds 0 to 1023 each feed a MiB of zeros; round 1024 feeds nothing and finishes the
        // stream.
        for (int i = 0; i <= 1024; ++i) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            z.avail_in = i < 1024 ? static_cast<uInt>(zeros.size()) : 0;
            int flush = i < 1024 ? Z_NO_FLUSH : Z_FINISH;
            // Output is drained in 64 KiB pieces until deflate leaves room in the buffer, meaning
            // it has nothing more to give this round.
            do {
                z.next_out = reinterpret_cast<Bytef*>(out.data());
                z.avail_out = static_cast<uInt>(out.size());
                deflate(&z, flush);
                bomb.append(out.data(), out.size() - z.avail_out);
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
    }
    // The coded bomb must stay under 2 MiB.
    ASSERT_LT(bomb.size(), 2u << 20);
    for (const char* resource : {"CLIENT_DLL", "UNINSTALLER"}) {
        SCOPED_TRACE(resource);
        Workspace ws("");
        const std::string setup = ws.dir.File("Bomb.exe");
        {
            // The bomb replaces the named resource in a freshly built setup, written out as
            // Bomb.exe.
            TPeImage image(ws.Build(ws.dir.File("Setup.exe")));
            image.PutRcData(resource, bomb);
            image.Write(setup);
        }
        TPackageFile pkg(setup);
        const TCarriedLibrary& lib = std::string(resource) == "CLIENT_DLL" ? pkg.ClientLibrary() : pkg.Uninstaller();
        TNullStream sink;
        // Decoding stops with EReadError, having written no more than kMaxCarriedLibrarySize to
        // the sink.
        EXPECT_THROW(pkg.DecodeLibrary(lib, sink), EReadError);
        EXPECT_LE(sink.Written(), kMaxCarriedLibrarySize);

        TRun r = Vqpack({"verify", setup});
        EXPECT_EQ(r.code, exFailed);
        EXPECT_NE(r.err.find(std::string(resource) + ": it inflates to more than 16777216 bytes"), std::string::npos)
            << r.err;
        // list unpacks the uninstaller to read its version: that file, too,
        // stops at the ceiling and is gone afterwards.
        const std::string tmp = ws.dir.File("tmp");
        fs::create_directories(tmp);
        // list unpacks into TMPDIR, so the test points TMPDIR at an empty folder and restores or
        // removes the old value before checking anything.
        const char* oldTmp = std::getenv("TMPDIR");
        const std::string saved = oldTmp ? oldTmp : "";
        setenv("TMPDIR", tmp.c_str(), 1);
        r = Vqpack({"list", setup});
        if (oldTmp) setenv("TMPDIR", saved.c_str(), 1);
        else unsetenv("TMPDIR");
        EXPECT_EQ(r.code, exOk) << r.err;
        // list still succeeds, and the folder it unpacked into is empty afterwards.
        EXPECT_TRUE(fs::is_empty(tmp));
    }
}
#endif

// The carried programs (uninstaller, libraries) in both codings: each
// decodes to its bytes, and what a reader cannot vouch for (damage, a cut,
// more than the limit) raises instead of passing as a program.
TEST(VqpackBuild, CarriedLibrariesDecodeInBothCodingsAndDamageRaises) {
    TempDir dir;
    std::string program = test::MakeTestImage(test::TTestImageKind::ResourcesInside);
    // Text padding brings the program to at least 300000 bytes, so it compresses to under half its
    // size.
    for (int i = 0; program.size() < 300000; ++i) program += "code and data of a carried program " + std::to_string(i);
    const std::string path = dir.File("carried.dll");
    test::WriteFileBytes(path, program);
    // decode copies the coded bytes into a memory stream, rewinds it and decodes with the given
    // limit. On any exception it records how many bytes had been written, then rethrows.
    auto decode = [](const std::string& coded, std::int64_t limit, std::int64_t* written = nullptr) {
        TMemoryStream in;
        in.WriteBuffer(coded.data(), static_cast<std::int32_t>(coded.size()));
        in.Seek(0, soFromBeginning);
        TMemoryStream out;
        try {
            DecodeCarriedLibrary(in, in.GetSize(), out, limit);
        } catch (...) {
            if (written) *written = out.GetSize();
            throw;
        }
        return std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
    };
    for (bool lzma : {false, true}) {
        SCOPED_TRACE(lzma ? "lzma" : "zlib");
        const std::string coded = PackLibrary(path, lzma, 64u << 20);
        // CarriedLibraryCoding names the coding from the coded bytes alone.
        EXPECT_STREQ(CarriedLibraryCoding(coded.data(), static_cast<std::int64_t>(coded.size())),
                     lzma ? "lzma" : "zlib");
        EXPECT_LT(coded.size(), program.size() / 2);
        EXPECT_EQ(decode(coded, kMaxCarriedLibrarySize), program);

        std::int64_t written = -1;
        // A limit one byte below the program size must raise, with no more than that limit
        // written.
        const std::int64_t limit = static_cast<std::int64_t>(program.size()) - 1;
        EXPECT_THROW(decode(coded, limit, &written), EReadError);
        EXPECT_LE(written, limit);

        std::string damaged = coded;
        // Eight bytes in the middle are flipped, and a second copy loses its last ten bytes; both
        // must raise.
        for (std::size_t k = coded.size() / 2; k < coded.size() / 2 + 8; ++k) damaged[k] ^= 0x5A;
        EXPECT_ANY_THROW(decode(damaged, kMaxCarriedLibrarySize));
        EXPECT_ANY_THROW(decode(coded.substr(0, coded.size() - 10), kMaxCarriedLibrarySize));
    }
    // An LZMA header that claims more than a carried program may have is
    // refused before anything is decoded.
    std::string bomb = PackLibrary(path, true, 64u << 20);
    // Eight bytes after the first nine are overwritten with 2^30 in little-endian order, and
    // decoding must refuse before writing a single byte.
    for (int i = 0; i < 8; ++i) bomb[4 + 5 + i] = static_cast<char>((std::uint64_t{1} << 30) >> (8 * i));
    std::int64_t written = -1;
    EXPECT_THROW(decode(bomb, kMaxCarriedLibrarySize, &written), EReadError);
    EXPECT_EQ(written, 0);
}

TEST(VqpackBuild, UsageErrorsAndHelp) {
    // A missing command, an unknown command, missing arguments and an unknown option all give
    // exUsage. --help on each command exits 0 and prints its usage together with the exit codes.
    EXPECT_EQ(Vqpack({}).code, exUsage);
    EXPECT_EQ(Vqpack({"frobnicate"}).code, exUsage);
    EXPECT_EQ(Vqpack({"build"}).code, exUsage);
    EXPECT_EQ(Vqpack({"extract", "x.exe"}).code, exUsage);
    EXPECT_EQ(Vqpack({"list", "a", "--bogus"}).code, exUsage);
    for (const char* cmd : {"build", "list", "extract", "verify"}) {
        TRun r = Vqpack({cmd, "--help"});
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.out.find(std::string("vqpack ") + cmd), std::string::npos);
        EXPECT_NE(r.out.find("Exit codes"), std::string::npos);
    }
}

TEST(VqpackBuild, RefusesWhatTheFormatOrA32BitStubCannotHold) {
    Workspace ws("Compression=zlib\n");
    TPackageProject p = LoadProject(ws.project);
    {
        TFileStream out(ws.dir.File("limited.pkg"), os::fmCreate);
        try {
            // A limit of 20000 bytes must raise EWriteError naming noise.bin, with the output
            // stopped at no more than the limit.
            WritePackageStream(p, out, {}, 20000);
            ADD_FAILURE() << "a package over the limit was written";
        } catch (const EWriteError& e) {
            EXPECT_NE(std::string(e.what()).find("exceeds 20000 bytes"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("noise.bin"), std::string::npos) << e.what();
        }
        EXPECT_LE(out.GetSize(), 20000);  // stopped at the limit, not after the file
    }
    // A client library the stub would refuse to decode (over 16 MiB, sparse)
    // fails the build instead of making a setup that cannot start.
    {
        // A sparse client library of 16 MiB plus one byte fails the build with exProject and
        // leaves no output.
        Workspace big("ClientLibrary=big.dll\n");
        test::WriteFileBytes(big.dir.File("big.dll"), "");
        fs::resize_file(big.dir.File("big.dll"), (16u << 20) + 1);
        TRun r = Vqpack({"build", big.project, "-o", big.dir.File("Big.exe"), "--stub", big.stub, "--quiet"});
        EXPECT_EQ(r.code, exProject);
        EXPECT_NE(r.err.find("a carried library may have 16777216"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(big.dir.File("Big.exe")));
    }
#ifndef _WIN32
    // A file over 4 GiB (sparse: no disk used) is refused when the project
    // is read, at its line.
    fs::resize_file(ws.dir.File("src/empty.txt"), (std::uintmax_t{1} << 32) + 1);
    try {
        LoadProject(ws.project);
        ADD_FAILURE() << "a file over 4 GiB was accepted";
    } catch (const EProjectError& e) {
        EXPECT_EQ(e.Line(), 9);  // [Files] after the one key of the workspace
        EXPECT_NE(e.What().find("at most 4294967295 bytes"), std::string::npos) << e.what();
    }
#endif
}

// Off a terminal the build prints its summary and nothing else: no
// progress line to clutter a CI log; --quiet prints nothing at all.
TEST(VqpackBuild, NoProgressLineOffATerminal) {
    Workspace ws("");
    // Off a terminal and without --quiet, the output begins with "Built ".
    TRun r = Vqpack({"build", ws.project, "-o", ws.dir.File("s.exe"), "--stub", ws.stub});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Built ", 0), 0u) << r.out;
    // A project that never chose its compression hears of the default once.
    const std::string note = "Note: solid LZMA; Compression=zlib keeps the classic format\n";
    ASSERT_GE(r.out.size(), note.size());
    EXPECT_EQ(r.out.substr(r.out.size() - note.size()), note);
    // The note ends the output and appears only once.
    EXPECT_EQ(r.out.find("Note:"), r.out.size() - note.size());
    r = Vqpack({"build", ws.project, "-o", ws.dir.File("s.exe"), "--stub", ws.stub, "--quiet"});
    EXPECT_EQ(r.out + r.err, "");
    // A project that sets Compression gets no note.
    Workspace chosen("Compression=zlib\n");
    r = Vqpack({"build", chosen.project, "-o", chosen.dir.File("s.exe"), "--stub", chosen.stub});
    EXPECT_EQ(r.out.find("Note:"), std::string::npos) << r.out;
}

// An .ico file of the given images (width, height byte as in the
// directory, bytes).
static std::string IconFile(const std::vector<std::pair<int, std::string>>& images) {
    // put16 and put32 write their values little-endian.
    auto put16 = [](std::string& b, unsigned v) { b += static_cast<char>(v & 0xFF), b += static_cast<char>(v >> 8); };
    auto put32 = [&](std::string& b, std::uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); };
    std::string ico, data;
    // The header is reserved 0, type 1 and the image count. Each 16-byte entry then gives the
    // width and height bytes, two zero bytes, 1 and 32, the image size and its offset. The offset
    // is the header plus the whole directory (6 + 16 per image) plus the images before it.
    put16(ico, 0), put16(ico, 1), put16(ico, static_cast<unsigned>(images.size()));
    for (const auto& [size, bytes] : images) {
        // Under the icon format a size byte of 0 stands for 256 pixels.
        ico += static_cast<char>(size & 0xFF), ico += static_cast<char>(size & 0xFF), ico += '\0', ico += '\0';
        put16(ico, 1), put16(ico, 32);
        put32(ico, static_cast<std::uint32_t>(bytes.size()));
        put32(ico, static_cast<std::uint32_t>(6 + 16 * images.size() + data.size()));
        data += bytes;
    }
    return ico + data;
}

TEST(VqpackBuild, PackedEngineCarriesOnlyTheIconSizesItsWindowsShowAndVerifyChecksIt) {
    Workspace ws("Stub=packed\nIcon=app.ico\n");
    const std::string small = "16 px image bytes", middle = "48 px image bytes", large = "\x89PNG 256 px image bytes";
    // Three images are given, of 16, 48 and 0 (that is, 256) px.
    test::WriteFileBytes(ws.dir.File("app.ico"), IconFile({{16, small}, {48, middle}, {0, large}}));
    const std::string stubs = test::MakePackedStubs(ws.dir.File("stubs"));
    const std::string out = ws.dir.File("packed.exe");
    TRun r = Vqpack({"build", ws.project, "-o", out, "--stub", stubs, "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string setup = test::ReadFileBytes(out);
    const TResId rc = TResId::Number(rtRcData);
    // The engine is decoded from its named RCDATA resource in the built setup.
    const std::string engine = DecodePackedEngine(TPeImage(out).Find(rc, TResId::Named(UX_ENGINE_RESOURCE))->Bytes());
    // Explorer shows the loader's icon: all of it. The engine's windows
    // never show more than 48 px.
    for (const std::string& image : {small, middle, large}) EXPECT_NE(setup.find(image), std::string::npos) << image;
    EXPECT_NE(engine.find(small), std::string::npos);
    EXPECT_NE(engine.find(middle), std::string::npos);
    // The engine keeps the 16 and 48 px images and drops the larger one, while the setup file
    // itself holds all three.
    EXPECT_EQ(engine.find(large), std::string::npos);
    // An icon of large images only stays whole.
    EXPECT_EQ(IconUpTo(IconFile({{0, large}, {64, middle}}), 48), IconFile({{0, large}, {64, middle}}));

    // verify decodes the engine: sound, then a setup whose engine no
    // longer matches its digest is not.
    r = Vqpack({"verify", out});
    EXPECT_EQ(r.code, 0) << r.err;
    TPeImage image(out);
    std::string damaged = image.Find(rc, TResId::Named(UX_ENGINE_RESOURCE))->Bytes();
    damaged[8] ^= 1;
    // One bit at byte 8 of the coded engine is flipped and written back; verify must then fail and
    // name the packed engine.
    image.PutRcData(UX_ENGINE_RESOURCE, damaged);
    image.Write(ws.dir.File("damaged.exe"));
    r = Vqpack({"verify", ws.dir.File("damaged.exe")});
    EXPECT_EQ(r.code, exFailed);
    EXPECT_NE(r.err.find("packed engine"), std::string::npos) << r.err;
}

TEST(VqpackBuild, PackedSetupIsTheLoaderWithTheElevationCarryingTheEngineAsInvoker) {
    Workspace ws("Stub=packed\nElevation=admin\n");
    const std::string stubs = test::MakePackedStubs(ws.dir.File("stubs"));
    const std::string out = ws.dir.File("packed.exe");
    TRun r = Vqpack({"build", ws.project, "-o", out, "--stub", stubs, "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;

    TPeImage setup(out);
    const TResId rc = TResId::Number(rtRcData);
    // The loader carries the package storage; the decoded engine, checked below, carries none.
    ASSERT_NE(setup.Find(rc, TResId::Named("VQ_STORAGE")), nullptr);
    const TResource* coded = setup.Find(rc, TResId::Named(UX_ENGINE_RESOURCE));
    ASSERT_NE(coded, nullptr);
    const std::string manifest = setup.Find(TResId::Number(rtManifest), TResId::Number(1))->Bytes();
    // The loader's manifest asks for administrator rights, while the engine's manifest runs
    // asInvoker.
    EXPECT_NE(manifest.find("requireAdministrator"), std::string::npos);
    // The loader shows no dialogs: no common controls to load.
    EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos);

    const std::string enginePath = ws.dir.File("engine.exe");
    test::WriteFileBytes(enginePath, DecodePackedEngine(coded->Bytes()));
    TPeImage engine(enginePath);
    const std::string engineManifest = engine.Find(TResId::Number(rtManifest), TResId::Number(1))->Bytes();
    EXPECT_NE(engineManifest.find("\"asInvoker\""), std::string::npos);
    EXPECT_EQ(engine.Find(rc, TResId::Named("VQ_STORAGE")), nullptr);

    // One changed byte of the coded engine: the digest no longer matches.
    std::string damaged = coded->Bytes();
    damaged[8] ^= 1;
    // A single flipped bit makes DecodePackedEngine raise EReadError.
    EXPECT_THROW(DecodePackedEngine(damaged), EReadError);

    // Without a loader in the folder the build says so and writes nothing.
    fs::remove(ws.dir.File("stubs/uxSetupLoader.exe"));
    // With the loader gone from the stubs folder, the build fails naming uxSetupLoader.exe and
    // writes no output.
    r = Vqpack({"build", ws.project, "-o", ws.dir.File("none.exe"), "--stub", stubs, "--quiet"});
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("uxSetupLoader.exe"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(ws.dir.File("none.exe")));
}
