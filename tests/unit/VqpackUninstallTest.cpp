/*
 * Exercises the uninstall side of the setup builder. It covers the text functions that add
 * registry lines to an INF file and check a product name, the project's [Uninstall] section, and
 * which uninstaller programs a built setup carries. It also covers the per-user manifest rewrite
 * and the split form in which a packed setup keeps its uninstaller. Most tests write test images
 * to disk, run the command-line tool through Vqpack, and open the output with TPackageFile or
 * TPeImage to see what went in. kKey is the registry path that every expected entry line starts
 * with.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "AppManifest.h"
#include "Commands.h"
#include "PeResources.h"
#include "SetupBuilder.h"
#include "VqpackRun.h"
#include "PackageReader.h"
#include "ProjectFile.h"
#include "TestFiles.h"
#include "UninstallEntry.h"
#include "VersionBlock.h"
#include "VqpackTestImage.h"
#include "base/Streams.h"
#include "storage/PackageHeader.h"
#include "storage/PackedEngine.h"

using namespace ux;
using namespace ux::vqpack;

namespace {

const char* const kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Davo";

using test::TRun;
using test::Vqpack;

// Sets VQPACK_UNINSTALLER for the tool run in-process. The tests pass "" to clear it after each
// build.
void SetUninstallerVariable(const std::string& value) {
#ifdef _WIN32
    _putenv_s("VQPACK_UNINSTALLER", value.c_str());
#else
    setenv("VQPACK_UNINSTALLER", value.c_str(), 1);
#endif
}

// Finds a packed file by name and inflates it whole into memory. A missing name fails the test and
// returns "", so the comparison after it fails too.
std::string Decoded(TPackageFile& pkg, const std::string& name) {
    for (std::size_t i = 0; i < pkg.Header().Files.size(); ++i)
        if (pkg.Header().Files[i].Name == name) {
            TMemoryStream out;
            pkg.Decode(static_cast<int>(i), out, "");
            return std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
        }
    ADD_FAILURE() << "no file " << name;
    return "";
}

}  // namespace

TEST(VqpackUninstall, EntryLinesJoinTheFirstMachineSectionOrEndTheFile) {
    const std::string one = std::string(kKey) + ":DisplayVersion=1.2\r\n";
    // Each case gives INF text before and after adding one DisplayVersion line for Davo. The
    // second case shows that the header is matched regardless of case and surrounding blanks, and
    // that only its first occurrence is used. A last line without an end gains CRLF before the new
    // section, and text with LF ends gets LF lines.
    const struct {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"no INF text: a new file with CRLF", "", "[HKEY_LOCAL_MACHINE]\r\n" + one},
        {"the section exists (other case, blanks): below its first header",
         "[HKEY_CURRENT_USER]\r\nA:B=1\r\n [hkey_local_machine] \r\nX:Y=2\r\n[HKEY_LOCAL_MACHINE]\r\n",
         "[HKEY_CURRENT_USER]\r\nA:B=1\r\n [hkey_local_machine] \r\n" + one + "X:Y=2\r\n[HKEY_LOCAL_MACHINE]\r\n"},
        {"no such section, last line without an end", "[HKEY_CURRENT_USER]\r\nA:B=1",
         "[HKEY_CURRENT_USER]\r\nA:B=1\r\n[HKEY_LOCAL_MACHINE]\r\n" + one},
        {"LF line ends are kept", "[HKEY_LOCAL_MACHINE]\nX:Y=2\n",
         "[HKEY_LOCAL_MACHINE]\n" + std::string(kKey) + ":DisplayVersion=1.2\nX:Y=2\n"},
        {"the header is the very last line", "[HKEY_LOCAL_MACHINE]", "[HKEY_LOCAL_MACHINE]\r\n" + one},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AddUninstallEntryLines(c.before, "Davo", {{"DisplayVersion", "1.2"}}), c.after);
    }
    // Returns "" for an acceptable name and a message otherwise. Both a colon and an equals sign
    // separate parts of the key:name=value lines above.
    EXPECT_EQ(CheckEntryProductName("Davo Tools 2"), "");
    EXPECT_NE(CheckEntryProductName("Davo: Tools"), "");
    EXPECT_NE(CheckEntryProductName("Davo=Tools"), "");
}

// The project's [Uninstall] keys reach the INF file the setup carries: the
// author's own, or one vqpack adds in the temporary folder.
TEST(VqpackUninstall, ProjectKeysBecomeLinesOfTheSetupInf) {
    TempDir dir;
    test::WriteFileBytes(dir.File("stub.exe"), test::MakeTestImage(test::TTestImageKind::ResourcesLast));
    test::WriteFileBytes(dir.File("uninst.exe"), test::MakeTestImage(test::TTestImageKind::ResourcesLast));
    test::WriteFileBytes(dir.File("a.txt"), std::string(3000, 'a'));
    test::WriteFileBytes(dir.File("setup.inf"), "[HKEY_CURRENT_USER]\r\nSoftware\\Davo:X=1\r\n");
    const std::string head =
        "[Package]\nRegisterUninstall=yes\nSILENT\n[Messages]\nProductName=Davo\n"
        "[Folders]\n0=<ProgramFilesDir>\\Davo\n[Files]\na.txt=a.txt\nFILES";
    const std::string entry =
        "[Uninstall]\nDisplayVersion=1.2\nPublisher=Davo Ltd\nDisplayIcon=<ProgramFilesDir>\\Davo\\a.txt\n"
        "NoModify=yes\nNoRepair=no\nURLInfoAbout=https://davo.example/\nHelpLink=https://davo.example/help\n";
    // Writes p.ini from head with the SILENT and FILES placeholders replaced; 6 and 5 are the
    // placeholders' lengths. The extra sections follow [Files].
    auto project = [&](const std::string& files, const std::string& more) {
        std::string t = head;
        t.replace(t.find("SILENT"), 6, "Silent=yes");
        t.replace(t.find("FILES"), 5, files);
        test::WriteFileBytes(dir.File("p.ini"), t + more);
        return dir.File("p.ini");
    };
    // Expected in the order of the [Uninstall] keys: yes and no become DWORD:1 and DWORD:0, and
    // other values pass as text.
    const std::string lines = std::string(kKey) + ":DisplayVersion=1.2\r\n" + kKey + ":Publisher=Davo Ltd\r\n" + kKey +
                              ":DisplayIcon=<ProgramFilesDir>\\Davo\\a.txt\r\n" + kKey + ":NoModify=DWORD:1\r\n" +
                              kKey + ":NoRepair=DWORD:0\r\n" + kKey + ":URLInfoAbout=https://davo.example/\r\n" + kKey +
                              ":HelpLink=https://davo.example/help\r\n";

    // The author's INF file gains the lines; the size is the files' in KB, rounded up.
    project("setup.inf=setup.inf\n", entry);
    {
        std::string text = test::ReadFileBytes(dir.File("p.ini"));
        // Inserts SetupInf=setup.inf after Silent=yes (10 characters), so the author's INF becomes
        // the setup's INF.
        text.replace(text.find("Silent=yes"), 10, "Silent=yes\nSetupInf=setup.inf");
        test::WriteFileBytes(dir.File("p.ini"), text);
    }
    TRun r = Vqpack({"build", dir.File("p.ini"), "-o", dir.File("s.exe"), "--stub", dir.File("stub.exe"),
                     "--uninstaller", dir.File("uninst.exe"), "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    {
        TPackageFile pkg(dir.File("s.exe"));
        EXPECT_EQ(pkg.Header().Files.size(), 2u);
        // The new section follows the author's text, then EstimatedSize. The files come to a
        // little over 3000 bytes, about 2.9 KB, which rounds up to 3.
        EXPECT_EQ(Decoded(pkg, "setup.inf"), "[HKEY_CURRENT_USER]\r\nSoftware\\Davo:X=1\r\n[HKEY_LOCAL_MACHINE]\r\n" +
                                                 lines + kKey + ":EstimatedSize=DWORD:3\r\n");
        EXPECT_TRUE(pkg.Uninstaller().Present);
    }

    // Without an INF file: one in the temporary folder, deleted by the setup.
    project("", entry + "EstimatedSize=512\n");
    r = Vqpack({"build", dir.File("p.ini"), "-o", dir.File("s.exe"), "--stub", dir.File("stub.exe"), "--uninstaller",
                dir.File("uninst.exe"), "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    {
        TPackageFile pkg(dir.File("s.exe"));
        const TPackageHeader& h = pkg.Header();
        ASSERT_EQ(h.Files.size(), 2u);
        // The temporary folder becomes folder 1, and the generated INF, file 1, is put in it.
        // pfDeleteTemp marks that the setup removes it.
        EXPECT_EQ(h.Setup.Folders, (std::vector<std::string>{"<ProgramFilesDir>\\Davo", "<TempDir>"}));
        EXPECT_EQ(h.Setup.TempFolderIndex, 1);
        EXPECT_TRUE(h.Flags & pfDeleteTemp);
        EXPECT_EQ(h.Setup.InfFileIndex, 1);
        EXPECT_EQ(h.Files[1].FolderIndex, 1u);
        EXPECT_EQ(Decoded(pkg, kEntryInfName),
                  "[HKEY_LOCAL_MACHINE]\r\n" + lines + kKey + ":EstimatedSize=DWORD:512\r\n");
    }

    // What cannot work is refused with its line.
    const struct {
        std::string text;
        const char* says;
    } bad[] = {
        {"[Messages]\nProductName=Davo\n[Files]\na.txt=a.txt\n[Uninstall]\nPublisher=x\n",
         "needs RegisterUninstall=yes"},
        {"[Package]\nRegisterUninstall=yes\nUninstallFolder=C:\\D\n[Messages]\nProductName=Davo: "
         "Two\n[Files]\na.txt=a.txt\n"
         "[Uninstall]\nPublisher=x\n",
         "holds a colon"},
        {"[Package]\nRegisterUninstall=yes\nUninstallFolder=C:\\D\n[Messages]\nProductName=Davo\n[Files]\na.txt=a.txt\n"
         "[Uninstall]\nContact=x\n",
         "unknown key"},
        {"[Package]\nRegisterUninstall=yes\nUninstallFolder=C:\\D\n[Messages]\nProductName=Davo\n[Files]\na.txt=a.txt\n"
         "[Uninstall]\nEstimatedSize=big\n",
         "must be a number"},
        {"[Package]\nRegisterUninstall=yes\nUninstallFolder=C:\\D\n[Messages]\nProductName=Davo\n[Files]\na.txt=a.txt\n"
         "[Uninstall]\nPublisher=dword:5\n",
         "cannot begin"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        try {
            // Each project must make ParseProject throw EProjectError whose message contains the
            // expected words; no build runs. Returning normally is a failure.
            ParseProject(c.text, dir.File("p.ini"));
            ADD_FAILURE() << "accepted";
        } catch (const EProjectError& e) {
            EXPECT_NE(e.What().find(c.says), std::string::npos) << e.what();
        }
    }
}

// The uninstaller travels only in setups that register uninstall; a build
// that needs it and has none fails before writing anything.
TEST(VqpackUninstall, UninstallerOnlyWhereUninstallIsRegistered) {
    TempDir dir;
    test::WriteFileBytes(dir.File("stub.exe"), test::MakeTestImage(test::TTestImageKind::ResourcesLast));
    test::WriteFileBytes(dir.File("uninst.exe"), test::MakeTestImage(test::TTestImageKind::ResourcesInside));
    test::WriteFileBytes(dir.File("a.txt"), "a");
    // Common project tail; each case puts its own [Package] section in front.
    const std::string base = "[Messages]\nProductName=Davo\n[Folders]\n0=C:\\Davo\n[Files]\na.txt=a.txt\n";
    const struct {
        const char* what;
        std::string package;
        bool withUninstaller;
        int code;
        bool carried;
        // Cases that carry no uninstaller keep this default, so list must report "UNINSTALLER
        // none".
        const char* listed = "UNINSTALLER none";
    } cases[] = {
        {"registers: carried, LZMA as the package", "[Package]\nRegisterUninstall=yes\n", true, 0, true,
         "(lzma), version none"},
        {"registers, classic format: carried as zlib", "[Package]\nRegisterUninstall=yes\nCompression=zlib\n", true, 0,
         true, "(zlib), version none"},
        {"does not register: not carried", "", true, 0, false},
        {"registers, no uninstaller anywhere: refused", "[Package]\nRegisterUninstall=yes\n", false, 1, false},
        {"does not register, no uninstaller: fine", "", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFileBytes(dir.File("p.ini"), c.package + base);
        // Removed first so a refused build is shown to write no file, rather than an earlier
        // output remaining.
        std::filesystem::remove(dir.File("s.exe"));
        std::vector<std::string> args = {"build",  dir.File("p.ini"),    "-o",     dir.File("s.exe"),
                                         "--stub", dir.File("stub.exe"), "--quiet"};
        if (c.withUninstaller) args.insert(args.end(), {"--uninstaller", dir.File("uninst.exe")});
        // No uninstaller from the environment or the build tree may stand in.
        SetUninstallerVariable(c.withUninstaller ? "" : dir.File("missing.exe"));
        TRun r = Vqpack(args);
        // Cleared again so later runs do not see the missing path.
        SetUninstallerVariable("");
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code != 0) {
            EXPECT_FALSE(std::filesystem::exists(dir.File("s.exe")));
            continue;
        }
        TPackageFile pkg(dir.File("s.exe"));
        EXPECT_EQ(pkg.Uninstaller().Present, c.carried);
        TRun list = Vqpack({"list", dir.File("s.exe")});
        // The test image has no version block.
        EXPECT_NE(list.out.find(c.listed), std::string::npos) << list.out;
        EXPECT_EQ(Vqpack({"verify", dir.File("s.exe")}).code, 0);  // the carried program inflates whole
    }
    // Not a program: named in the error.
    test::WriteFileBytes(dir.File("p.ini"), "[Package]\nRegisterUninstall=yes\n" + base);
    // a.txt is not a program image, so the build fails with code 1 and its error names the
    // Uninstaller.
    TRun r = Vqpack({"build", dir.File("p.ini"), "-o", dir.File("s.exe"), "--stub", dir.File("stub.exe"),
                     "--uninstaller", dir.File("a.txt"), "--quiet"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Uninstaller"), std::string::npos) << r.err;
}

TEST(VqpackUninstall, FileVersionIsReadFromAVersionBlock) {
    TVersionInfo info;
    info.FileVersion[0] = 3;
    info.FileVersion[1] = 1;
    info.FileVersion[2] = 4;
    info.FileVersion[3] = 15;
    std::uint16_t v[4] = {};
    // BuildVersionBlock and ReadFileVersionOf must round-trip all four parts, 3.1.4.15.
    ASSERT_TRUE(ReadFileVersionOf(BuildVersionBlock(info), v));
    EXPECT_EQ((std::vector<int>{v[0], v[1], v[2], v[3]}), (std::vector<int>{3, 1, 4, 15}));
    // 64 zero bytes are not a version block, so reading fails.
    EXPECT_FALSE(ReadFileVersionOf(std::string(64, '\0'), v));
}

// The per-user uninstaller is the same program run as the invoking user:
// only its manifest's level changes, read from the image's own resource
// (which the editor keeps as a region of the file until it is written).
TEST(VqpackUninstall, PerUserUninstallerRunsAsInvoker) {
    // The manifest is split around its level value so the cases differ only there.
    const std::string head = "<trustInfo><security><requestedPrivileges>\n  <requestedExecutionLevel level=\"";
    const std::string tail = "\" uiAccess=\"false\"/>\n</requestedPrivileges></security></trustInfo>";
    for (const char* level : {"requireAdministrator", "highestAvailable", "asInvoker"}) {
        SCOPED_TRACE(level);
        // Every level, asInvoker included, becomes asInvoker, and the rest of the text is
        // unchanged.
        EXPECT_EQ(AsInvokerManifest(head + level + tail), head + "asInvoker" + tail);
    }
    // A manifest without a requestedExecutionLevel cannot be rewritten.
    EXPECT_THROW(AsInvokerManifest("<assembly/>"), std::runtime_error);

    TempDir dir;
    test::WriteFileBytes(dir.File("plain.exe"), test::MakeTestImage(test::TTestImageKind::ResourcesInside));
    // The bare test image has no manifest resource, so no per-user copy can be made from it.
    EXPECT_THROW(MakeUserUninstaller(dir.File("plain.exe"), dir.File("user.exe")), EPeError);  // no manifest
    {
        TPeImage img(dir.File("plain.exe"));
        TResource m;
        m.Type = TResId::Number(rtManifest);
        m.Name = TResId::Number(1);
        m.Lang = 1033;
        m.Data = head + "requireAdministrator" + tail;
        // Adds an administrator manifest (type rtManifest, name 1, language 1033) and an unrelated
        // RCDATA entry that the copy must keep.
        img.Put(std::move(m));
        img.PutRcData("KEEP", "other resources stay");
        img.Write(dir.File("uninst.exe"));
    }
    // Read back, user.exe has the manifest changed to asInvoker and KEEP unchanged.
    MakeUserUninstaller(dir.File("uninst.exe"), dir.File("user.exe"));
    TPeImage user(dir.File("user.exe"));
    EXPECT_EQ(user.Find(TResId::Number(rtManifest), TResId::Number(1))->Bytes(), head + "asInvoker" + tail);
    EXPECT_EQ(user.Find(TResId::Number(rtRcData), TResId::Named("KEEP"))->Bytes(), "other resources stay");

    // Which uninstallers a setup carries: the shared one for the machine,
    // the per-user one for the user, both for a setup that asks.
    test::WriteFileBytes(dir.File("stub.exe"), test::MakeTestImage(test::TTestImageKind::ResourcesLast));
    test::WriteFileBytes(dir.File("a.txt"), "a");
    // Default scope carries only the machine uninstaller, Scope=user only the per-user one, and
    // Scope=ask both.
    const struct {
        const char* package;
        bool machine, perUser;
    } cases[] = {
        {"", true, false},
        {"Scope=user\nElevation=user\n", false, true},
        {"Scope=ask\nElevation=highest\n", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        test::WriteFileBytes(dir.File("p.ini"), std::string("[Package]\nRegisterUninstall=yes\n") + c.package +
                                                    "[Messages]\nProductName=Davo\n[Folders]\n0=C:\\Davo\n"
                                                    "[Files]\na.txt=a.txt\n");
        TRun r = Vqpack({"build", dir.File("p.ini"), "-o", dir.File("s.exe"), "--stub", dir.File("stub.exe"),
                         "--uninstaller", dir.File("uninst.exe"), "--quiet"});
        ASSERT_EQ(r.code, 0) << r.err;
        TPackageFile pkg(dir.File("s.exe"));
        EXPECT_EQ(pkg.Uninstaller().Present, c.machine);
        EXPECT_EQ(pkg.UserUninstaller().Present, c.perUser);
        // Verify must pass whichever uninstallers are carried.
        EXPECT_EQ(Vqpack({"verify", dir.File("s.exe")}).code, 0);
    }
}

// A packed setup carries no second program: its uninstaller is its own
// loader around its own engine, with the uninstaller's manifest and version
// block, carried without the engine's bytes and joined again on the way
// out. A setup whose engine is not the one it was made with, or a damaged
// form, is refused rather than joined into a wrong program.
TEST(VqpackUninstall, PackedSetupsUninstallerIsItsLoaderAroundTheSameEngine) {
    TempDir dir;
    // The requireAdministrator manifest that the machine uninstaller keeps and the per-user one
    // loses.
    const std::string manifest =
        "<trustInfo><security><requestedPrivileges>\n  <requestedExecutionLevel level=\"requireAdministrator\" "
        "uiAccess=\"false\"/>\n</requestedPrivileges></security></trustInfo>";
    TVersionInfo version;
    version.FileVersion[0] = 7;
    version.FileVersion[3] = 9;
    {
        test::WriteFileBytes(dir.File("plain.exe"), test::MakeTestImage(test::TTestImageKind::ResourcesInside));
        TPeImage img(dir.File("plain.exe"));
        TResource m;
        m.Type = TResId::Number(rtManifest);
        m.Name = TResId::Number(1);
        m.Lang = 1033;
        m.Data = manifest;
        img.Put(std::move(m));
        TResource v;
        v.Type = TResId::Number(rtVersion);
        v.Name = TResId::Number(1);
        v.Lang = 1033;
        v.Data = BuildVersionBlock(version);
        img.Put(std::move(v));
        img.Write(dir.File("uninst.exe"));
    }
    // A loader image and a lite engine image, so that --stub names a folder and the build is
    // packed.
    const std::string stubs = test::MakePackedStubs(dir.File("stubs"));
    test::WriteFileBytes(dir.File("a.txt"), "a");
    test::WriteFileBytes(dir.File("p.ini"), "[Package]\nRegisterUninstall=yes\nScope=ask\nElevation=highest\n"
                                            "[Messages]\nProductName=Davo\n[Folders]\n0=C:\\Davo\n"
                                            "[Files]\na.txt=a.txt\n");
    // No Stub= key: stubs from a folder with the loader make a packed setup.
    TRun r = Vqpack({"build", dir.File("p.ini"), "-o", dir.File("s.exe"), "--stub", stubs, "--uninstaller",
                     dir.File("uninst.exe"), "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    TPeImage setup(dir.File("s.exe"));
    const TResId rc = TResId::Number(rtRcData);
    // The setup's engine bytes, which each joined uninstaller must contain unchanged.
    const std::string engine = setup.Find(rc, TResId::Named(UX_ENGINE_RESOURCE))->Bytes();
    // No whole uninstaller program is stored under these names; only the split form under
    // UX_UNINSTALLER_RESOURCE is.
    EXPECT_EQ(setup.Find(rc, TResId::Named("UNINSTALLER")), nullptr);
    EXPECT_EQ(setup.Find(rc, TResId::Named("UNINSTALLER_USER")), nullptr);
    // Far smaller than a program with the engine in it.
    EXPECT_LT(setup.Find(rc, TResId::Named(UX_UNINSTALLER_RESOURCE))->Size(), engine.size());
    TPackageFile pkg(dir.File("s.exe"));
    for (const bool user : {false, true}) {
        SCOPED_TRACE(user ? "per-user" : "machine");
        const TCarriedLibrary& lib = user ? pkg.UserUninstaller() : pkg.Uninstaller();
        ASSERT_TRUE(lib.Present && lib.JoinsEngine);
        TMemoryStream out;
        // DecodeLibrary yields the whole program with the engine joined in. It is written to disk
        // so it can be opened as an image.
        pkg.DecodeLibrary(lib, out);
        test::WriteFileBytes(dir.File("joined.exe"),
                             std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize())));
        TPeImage joined(dir.File("joined.exe"));
        EXPECT_EQ(joined.Find(rc, TResId::Named(UX_ENGINE_RESOURCE))->Bytes(), engine);
        EXPECT_NE(joined.Find(rc, TResId::Named(UX_UNINSTALLER_MARK)), nullptr);
        // The joined program has the uninstaller mark and no VQ_STORAGE resource.
        EXPECT_EQ(joined.Find(rc, TResId::Named("VQ_STORAGE")), nullptr);
        const std::string level = joined.Find(TResId::Number(rtManifest), TResId::Number(1))->Bytes();
        // The machine copy keeps requireAdministrator; the per-user copy has asInvoker.
        EXPECT_NE(level.find(user ? "\"asInvoker\"" : "\"requireAdministrator\""), std::string::npos) << level;
        std::uint16_t v[4] = {};
        ASSERT_TRUE(ReadFileVersionOf(joined.Find(TResId::Number(rtVersion), TResId::Number(1))->Bytes(), v));
        EXPECT_EQ(v[0], 7);
        EXPECT_EQ(v[3], 9);
    }
    EXPECT_EQ(Vqpack({"verify", dir.File("s.exe")}).code, 0);

    // The form itself: what it refuses to make and to join.
    const std::string program = "MZ head " + engine + " tail";
    const std::string split = SplitUninstaller(program, engine);
    EXPECT_EQ(JoinUninstaller(split, engine), program);
    std::string otherEngine = engine;
    // Flips one bit in the middle, so the size matches but the contents do not.
    otherEngine[otherEngine.size() / 2] ^= 1;
    // Three damaged forms: cut to 20 bytes, first byte changed, and byte 7 raised to 0x7f. Each
    // must throw EReadError.
    std::string cutHeader = split.substr(0, 20), wrongMagic = split, farOffset = split;
    wrongMagic[0] = 'X';
    farOffset[7] = '\x7f';
    for (const std::string* bad : {&cutHeader, &wrongMagic, &farOffset})
        EXPECT_THROW(JoinUninstaller(*bad, engine), EReadError);
    EXPECT_THROW(JoinUninstaller(split, otherEngine), EReadError);  // the digest differs
    EXPECT_THROW(JoinUninstaller(split, engine + "x"), EReadError);  // the size differs
    // Splitting needs the engine exactly once in the program; absent or present twice, it throws
    // EWriteError.
    EXPECT_THROW(SplitUninstaller("MZ no engine here", engine), EWriteError);
    EXPECT_THROW(SplitUninstaller(program + engine, engine), EWriteError);  // twice: which one?
}
