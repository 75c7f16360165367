/*
 * Tests ParseProject, which turns the text of a project file into a TPackageProject: flags, setup
 * fields, message lines, the list of files, warnings, and EProjectError failures that carry a line
 * number. Each test builds a ProjectDir, whose constructor writes known source files into a fresh
 * TempDir. It then parses text as if it were p.ini in that folder, so relative sources resolve
 * there. Messages are checked by index or through the tl* constants, some of them read back with
 * JoinMessages or ParseFileFlags. CheckStoredName and ParseFileTime are also checked directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "MessageLines.h"
#include "ProjectFile.h"
#include "TestFiles.h"
#include "VqpackTestImage.h"
#include "storage/FileFlags.h"
#include "storage/PackageHeader.h"
#include "storage/PackageTexts.h"
#include "storage/Sha256.h"

using namespace ux;
using namespace ux::vqpack;

namespace {

// A project folder with a few source files and a tree.
struct ProjectDir {
    // Each ProjectDir has its own folder, so cases in a loop do not see each other's files.
    TempDir dir;
    ProjectDir() {
        namespace fs = std::filesystem;
        test::WriteFileBytes(dir.File("a.txt"), "alpha");
        test::WriteFileBytes(dir.File("b.bin"), "beta");
        // tree\*.dll matches only two.dll, and tree\**\*.txt matches one.txt, sub\three.txt and
        // sub\deeper\four.txt; the expected file lists below rely on this.
        fs::create_directories(dir.File("tree/sub/deeper"));
        test::WriteFileBytes(dir.File("tree/one.txt"), "1");
        test::WriteFileBytes(dir.File("tree/two.dll"), "2");
        test::WriteFileBytes(dir.File("tree/sub/three.txt"), "3");
        test::WriteFileBytes(dir.File("tree/sub/deeper/four.txt"), "4");
    }
    // p.ini is never written. Its path only anchors relative sources and the default output, which
    // becomes p.exe beside it.
    TPackageProject Parse(const std::string& text) { return ParseProject(text, dir.File("p.ini")); }
};

// The smallest project that parses: a product name, folder 0, and one file in it.
const char* const kMinimal =
    "[Messages]\n"
    "ProductName=Hello\n"
    "[Folders]\n"
    "0=<ProgramFilesDir>\\Hello\n"
    "[Files]\n"
    "a.txt=a.txt\n";

}  // namespace

TEST(VqpackProject, MinimalProjectGetsSoundDefaults) {
    ProjectDir pd;
    TPackageProject p = pd.Parse(kMinimal);
    // Messages holds one entry for every known line, whether or not the project gave it.
    ASSERT_EQ(p.Messages.size(), static_cast<std::size_t>(kAllMessageLines));
    // SetupName defaults to the product name followed by " Setup".
    EXPECT_EQ(p.Messages[0], "Hello Setup");
    EXPECT_EQ(p.Messages[1], "Hello");
    EXPECT_EQ(p.Messages[3], MessageLine(3).Default);  // the stub fills in its placeholders
    EXPECT_EQ(p.Messages[4], "Installing Hello, please wait...");
    EXPECT_NE(p.Messages[3].find("\\n"), std::string::npos);  // the two-character escape stays
    for (int n : {5, 6, 8, 9, 10, 11, 12, 13, 14, 15}) EXPECT_FALSE(p.Messages[n].empty()) << n;
    ASSERT_EQ(p.Files.size(), 1u);
    EXPECT_EQ(p.Files[0].Folder, 0);
    EXPECT_TRUE(p.Files[0].Compress);
    EXPECT_EQ(p.Files[0].Coding, TCoding::Lzma);
    EXPECT_FALSE(p.CodingGiven);  // the builder notes the default
    EXPECT_TRUE(p.Solid);
    EXPECT_EQ(p.DictionaryMB, 64u);
    EXPECT_EQ(p.Flags, pfAdditions);  // every package of ours says it has them
    EXPECT_EQ(p.Setup.RunFolderIndex, -1);
    EXPECT_EQ(p.Output, pd.dir.File("p.exe"));
    EXPECT_EQ(p.Elevation, TElevation::Admin);
    // JoinMessages ends each line with CRLF.
    EXPECT_EQ(JoinMessages(p.Messages).substr(0, 13), "Hello Setup\r\n");
    // No added line says anything but the code page (UTF-8): the lines
    // end with it.
    std::string joined = JoinMessages(p.Messages);
    EXPECT_EQ(std::count(joined.begin(), joined.end(), '\n'), tlCodePage + 1);
    EXPECT_EQ(p.Messages[tlCodePage], "65001");
    EXPECT_TRUE(p.Warnings.empty());

    // Builds, but probably not what the author meant.
    TPackageProject w = pd.Parse(
        "[Package]\nSilent=yes\nPassword=x\n[Messages]\nProductName=Hello\n[Files]\na.txt=a.txt\n");
    ASSERT_EQ(w.Warnings.size(), 2u);
    EXPECT_NE(w.Warnings[0].find(":3: a silent setup with a password"), std::string::npos) << w.Warnings[0];
    EXPECT_NE(w.Warnings[1].find(":7: \"a.txt\" goes to the target folder"), std::string::npos) << w.Warnings[1];
}

TEST(VqpackProject, EveryOptionReachesItsBitOrField) {
    ProjectDir pd;
    // Mixed CRLF and LF endings; both become the two-character escape seen in Messages[20].
    test::WriteFileBytes(pd.dir.File("lic.txt"), "Line one\r\nLine two\n");
    // A real 32-bit PE, because ClientLibrary and Dialogs are checked as modules (the errors test
    // shows a.txt refused).
    test::WriteFileBytes(pd.dir.File("client.dll"), test::MakeTestImage(test::TTestImageKind::NoResources));
    TPackageProject p = pd.Parse(
        "[Package]\n"
        "Output=out/Setup.exe\n"
        "Password=secret ; an inline comment\n"
        "Compression=none\n"
        "Silent=yes\n"
        "AskTargetFolder=yes\n"
        "AppendFolderName=Hello\n"
        "FixedTargetFolder=<ProgramFilesDir>\\Hello\n"
        "NumberedSubfolder=yes\n"
        "TempFolder=1\n"
        "Command=<ProgramFilesDir>\\Hello\\a.txt\n"
        "CommandParameters=\"/x ; not a comment\"\n"
        "WaitForCommand=yes\n"
        "ClientLibrary=client.dll\n"
        "Dialogs=client.dll\n"
        "RegisterUninstall=yes\n"
        "UninstallFolders=0, 1\n"
        "UninstallIcon=icon.ico\n"
        "AfterUninstallProgram=p.exe\n"
        "AfterUninstallParameters=/q\n"
        "ShowFinalMessage=no\n"
        "SetupInf=inf/setup.inf\n"
        "FileTime=2000-01-01 12:00\n"
        "CopySetupTo=<ProgramFilesDir>\\<ProductName>\\setup.exe\n"
        "CopySetupRegKey=Software\\<ProductName>\n"
        "CheckAccess=yes\n"
        "AskAllUsers=true\n"
        "RunFolder=1\n"
        "DeleteAfterRun=on\n"
        "Elevation=highest\n"
        "LicenseFile=lic.txt\n"
        "[Messages]\n"
        "ProductName=Hello\n"
        "SetupName=<ProductName> Installer\n"
        "SubfolderFormat=Copy %d of <ProductName>\n"
        "Line7=seven\n"
        "[Folders]\n"
        "1=<TempDir>\n"
        "0=<ProgramFilesDir>\\Hello\n"
        "[RemoveProducts]\n"
        "Old <ProductName>\n"
        "[Files]\n"
        "a.txt=a.txt,0,zlib\n"
        "inf\\setup.inf=b.bin,1\n"
        "bin=tree\\*.dll,target\n"
        ".=tree\\**\\*.txt\n"
        "[Version]\n"
        "FileVersion=1.2.3\n"
        "CompanyName=Acme\n"
        "[Component:Runtime]\n"
        "Description=The runtime\n"
        "FileCount=0\n");
    // Compression=none sets no bit; it shows only in the per-file Compress values below.
    EXPECT_EQ(p.Flags, pfPassword | pfRunCommand | pfFixedFolder | pfNumberedSubfolder | pfAskFolder | pfDeleteTemp |
                           pfWaitCommand | pfDialogsLib | pfClientLib | pfRegisterUninstall | pfNoFinalMessage |
                           pfSilent | pfFolderPage | pfAdditions);
    EXPECT_EQ(p.Messages[tlAppendFolderName], "Hello");
    // The added lines are written up to the last one given (the code
    // page), and the lines before them with them.
    std::string joined = JoinMessages(p.Messages);
    EXPECT_EQ(std::count(joined.begin(), joined.end(), '\n'), tlCodePage + 1);
    EXPECT_EQ(p.Password, "secret");
    // Output is resolved against the project folder and normalised.
    EXPECT_EQ(p.Output, (std::filesystem::path(pd.dir.Path()) / "out" / "Setup.exe").lexically_normal().string());
    const TSetupFields& s = p.Setup;
    EXPECT_EQ(s.TempFolderIndex, 1);
    // The quotes stop the semicolon from starting a comment, and they are removed.
    EXPECT_EQ(s.CommandParameters, "/x ; not a comment");
    // Folders are stored by their number, not in the order they were listed.
    EXPECT_EQ(s.Folders, (std::vector<std::string>{"<ProgramFilesDir>\\Hello", "<TempDir>"}));
    // "0, 1" sets bits 0 and 1; a space after the comma is allowed.
    EXPECT_EQ(s.UninstallFolderMask, (1u << 0) | (1u << 1));
    EXPECT_EQ(s.UninstallFolder, "<TargetDir>");                                 // the folder asked for
    EXPECT_EQ(s.RemoveProducts, std::vector<std::string>{"Old <ProductName>"});  // the stub replaces it
    EXPECT_TRUE(s.StampFileTimes);
    // Noon adds 0.5 to the day count, which uses the same scale as ParseFileTime, where 1900-01-01
    // is 2.0.
    EXPECT_DOUBLE_EQ(s.FileTime, 36526.5);
    EXPECT_TRUE(s.CopySetup);
    EXPECT_EQ(s.CopySetupRegKey, "Software\\<ProductName>");
    EXPECT_TRUE(s.CheckAccess);
    EXPECT_TRUE(s.AskAllUsers);
    EXPECT_EQ(s.RunFolderIndex, 1);
    EXPECT_TRUE(s.DeleteAfterRun);
    EXPECT_EQ(s.ComponentNames, std::vector<std::string>{"Runtime"});
    EXPECT_EQ(s.ManifestLines, (std::vector<std::string>{"[Runtime]", "Description=The runtime", "FileCount=0"}));
    EXPECT_EQ(p.Elevation, TElevation::Highest);
    // <ProductName> is replaced in SetupName and SubfolderFormat, while RemoveProducts keeps it as
    // written.
    EXPECT_EQ(p.Messages[0], "Hello Installer");
    EXPECT_EQ(p.Messages[7], "seven");
    EXPECT_EQ(p.Messages[21], "Copy %d of Hello");
    EXPECT_EQ(p.Messages[20], "Line one\\nLine two\\n");

    // Files: explicit, a wildcard under a prefix, a recursive tree; sorted.
    std::vector<std::string> names;
    // Each file becomes name@folder plus z (compressed) or s (stored); folder -1 comes from the
    // target keyword.
    for (const TProjectFile& f : p.Files)
        names.push_back(f.Name + "@" + std::to_string(f.Folder) + (f.Compress ? "z" : "s"));
    // With Compression=none only a.txt, which names zlib, is compressed. "." puts the tree's files
    // at the root, and "bin" prefixes the wildcard match.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt@0z", "inf\\setup.inf@1s", "bin\\two.dll@-1s", "one.txt@0s",
                                               "sub\\deeper\\four.txt@0s", "sub\\three.txt@0s"}));
    // InfFileIndex is the position of inf\setup.inf in the list above.
    EXPECT_EQ(s.InfFileIndex, 1);

    ASSERT_TRUE(p.HasVersion);
    // The third part of 1.2.3.
    EXPECT_EQ(p.Version.FileVersion[2], 3);
    bool company = false;
    for (const auto& [k, v] : p.Version.Strings) company |= k == "CompanyName" && v == "Acme";
    EXPECT_TRUE(company);
}

TEST(VqpackProject, ErrorsNameTheLineAndTheFault) {
    const struct {
        const char* text;
        int line;
        // CancelQuestion and Line22 collide because a name and a number can reach the same
        // message; setupcompleted shows that names match without regard to case. 2023-02-29 fails
        // because 2023 has no such day.
        const char* says;
    } cases[] = {
        {"[Package]\nSilent=yes\nColour=blue\n", 3, "unknown key \"Colour\""},
        {"[Colours]\n", 1, "unknown section"},
        {"Output=x\n", 1, "before the first [section]"},
        {"[Package]\nSilent=maybe\n", 2, "yes or no"},
        {"[Messages]\nProductName=X\n[Files]\na.txt=missing.txt\n", 4, "not found"},
        {"[Messages]\nProductName=X\n[Folders]\n0=C:\\\n[Files]\na.txt=a.txt,3\n", 6, "folder 3 is out of range"},
        {"[Package]\nRunFolder=4\n[Messages]\nProductName=X\n[Files]\na.txt=a.txt\n", 2, "out of range"},
        {"[Messages]\nProductName=X\n[Folders]\n0=a\n2=b\n[Files]\na.txt=a.txt\n", 5, "folder 1 is missing"},
        {"[Messages]\nProductName=X\n[Files]\n..\\evil.txt=a.txt\n", 4, "would leave its folder"},
        {"[Messages]\nProductName=X\n[Files]\n\\abs.txt=a.txt\n", 4, "absolute"},
        {"[Messages]\nProductName=X\n[Files]\nC:evil.txt=a.txt\n", 4, "drive"},
        {"[Messages]\nProductName=X\n[Files]\nx.txt=a.txt\nx.txt=b.bin\n", 5, "given twice"},
        {"[Messages]\nProductName=X\n[Files]\nx.txt=a.txt\nX.TXT=b.bin\n", 5, "differ only by letter case"},
        {"[Messages]\nProductName=X\n[Files]\nbin=tree\\*.exe\n", 4, "no files match"},
        {"[Messages]\nProductName=X\n[Files]\na.txt\n", 4, "expected key=value"},
        {"[Messages]\nProductName=X\nGreeting=hi\n", 3, "unknown message"},
        // Added lines, from either part of their one table, by name or number.
        {"[Messages]\nProductName=X\nCancelQuestion=a\nLine22=b\n", 4, "message CancelQuestion given twice"},
        {"[Messages]\nProductName=X\nLine36=a\nsetupcompleted=b\n", 4, "message SetupCompleted given twice"},
        {"[Package]\nNumberedSubfolder=yes\n[Messages]\nProductName=X\nSubfolderFormat=Copy %s\n[Files]\na.txt=a.txt\n",
         5, "SubfolderFormat"},
        {"[Package]\nNumberedSubfolder=yes\n[Messages]\nProductName=X\nSubfolderFormat=Copy\n[Files]\na.txt=a.txt\n", 5,
         "exactly one %d"},
        {"[Package]\nRunCommand=yes\n[Messages]\nProductName=X\n[Files]\na.txt=a.txt\n", 2, "needs Command"},
        {"[Package]\nSetupInf=setup.inf\n[Messages]\nProductName=X\n[Files]\na.txt=a.txt\n", 2, "not in [Files]"},
        {"[Package]\nFileTime=2023-02-29\n", 2, "FileTime"},
        {"[Package]\nCompression=bzip2\n", 2, "lzma, zlib or none"},
        {"[Package]\nDictionary=0\n", 2, "Dictionary"},
        {"[Package]\nDictionary=129\n", 2, "Dictionary"},
        {"[Package]\nSolid=maybe\n", 2, "yes or no"},
        {"[Package]\nCopySetupTo=x\n[Messages]\nProductName=X\n[Files]\na.txt=a.txt\n", 2, "give both"},
        {"[Package]\nPassword=\"unterminated\n", 2, "closing quote"},
        {"[Files]\na.txt=a.txt\n", 0, "ProductName is missing"},
        {"[Messages]\nProductName=X\n", 0, "no files"},
        {"[Version]\nFileVersion=1.2.x\n", 2, "FileVersion"},
        {"[Package]\nClientLibrary=a.txt\n", 2, "not a 32-bit PE"},
        {"[Package]\nIcon=b.bin\n", 2, "not an icon file"},
        // No folder is known yet where these are used.
        {"[Package]\nFixedTargetFolder=<TargetDir>\\x\n", 2, "cannot use <TargetDir>"},
        {"[Package]\nCopySetupTo=<TargetDir>\\s.exe\n", 2, "cannot use <TargetDir>"},
        {"[RemoveProducts]\nOld\n<TargetDir>\n", 3, "cannot use <TargetDir>"},
        {"[Package]\nAppendFolderName=a\\b\n[Messages]\nProductName=X\n[Files]\na.txt=a.txt\n", 2, "one folder name"},
        {"[Package]\nAppendFolderName=..\n[Messages]\nProductName=X\n[Files]\na.txt=a.txt\n", 2, "one folder name"},
        {"[Package]\nAppendFolderName=X\n[Messages]\nProductName=X\nAppendFolderName=Y\n[Files]\na.txt=a.txt\n", 2,
         "not both"},
        // File flags: one of the two replacing rules, each flag once, and
        // the table is vqpack's to write.
        {"[Messages]\nProductName=X\n[Files]\na.txt=a.txt,target,onlyifnew,ifnewer\n", 4, "give one of them"},
        {"[Messages]\nProductName=X\n[Files]\na.txt=a.txt,keep,keep\n", 4, "given twice"},
        {"[Messages]\nProductName=X\nFileFlags=0:n::\n[Files]\na.txt=a.txt\n", 3, "set in [Files]"},
    };
    // A fresh ProjectDir per case, so a.txt and b.bin always exist and nothing carries over.
    for (const auto& c : cases) {
        ProjectDir pd;
        try {
            pd.Parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EProjectError& e) {
            // Line() must match exactly, What() must contain the phrase, and what() must stay on
            // one line.
            EXPECT_EQ(e.Line(), c.line) << c.text << " -> " << e.what();
            EXPECT_NE(e.What().find(c.says), std::string::npos) << c.text << " -> " << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
    }
}

TEST(VqpackProject, WarnsOfFoldersNoProductShouldOwn) {
    const struct {
        const char* package;
        std::string folder0;
        const char* says;  // "" = no warning
    } cases[] = {
        {"AskTargetFolder=yes\nRegisterUninstall=yes\nUninstallFolders=0\n", "<ProgramFilesDir>\\Hello",
         ":2: the setup asks for a folder and registers uninstall, but has no AppendFolderName"},
        {"AskTargetFolder=yes\nAppendFolderName=Hello\nRegisterUninstall=yes\nUninstallFolders=0\n",
         "<ProgramFilesDir>\\Hello", ""},
        {"RegisterUninstall=yes\nUninstallFolders=0\n", "<TempDir>\\Hello",
         "data file would lie in the temporary folder"},
        {"RegisterUninstall=yes\nUninstallFolder=C:\\\nUninstallFolders=0\n", "C:\\Hello",
         ":3: the uninstall data file would lie in a drive root"},
        {"RegisterUninstall=yes\nUninstallFolder=<ProgramFilesDir>\\Hello\nUninstallFolders=0\n", "<WindowsDir>\\Hello",
         "folder 0 (<WindowsDir>\\Hello) is registered for uninstall and lies in the Windows folder"},
        {"RegisterUninstall=yes\nUninstallFolder=<ProgramFilesDir>\\Hello\n", "<WindowsDir>", ""},  // not registered
        {"Command=<TargetDir>\\a.txt\n", "C:\\Hello", "<TargetDir> is used, but the setup has no target folder"},
        {"AskTargetFolder=yes\nCommand=<TargetDir>\\a.txt\n", "C:\\Hello", ""},
        // A file past what the setup's calls can open, when the folder is
        // known; a folder with macros has no length yet.
        {"", "C:\\" + std::string(251, 'd'), ":7: C:\\ddd"},
        {"", "C:\\" + std::string(250, 'd'), ""},
        {"", "<ProgramFilesDir>\\" + std::string(245, 'd'), ""},
    };
    for (const auto& c : cases) {
        ProjectDir pd;
        TPackageProject p = pd.Parse(std::string("[Package]\n") + c.package +
                                     "[Messages]\nProductName=Hello\n[Folders]\n0=" + c.folder0 +
                                     "\n[Files]\na.txt=a.txt,0\n");
        std::string all;
        for (const std::string& w : p.Warnings) all += w + "\n";
        if (*c.says) EXPECT_NE(all.find(c.says), std::string::npos) << c.package << "\n" << all;
        else EXPECT_TRUE(p.Warnings.empty()) << c.package << "\n" << all;
    }
}

// Without UninstallFolder= the data file goes where the product goes: into
// the chosen folder wherever the customer can choose it, but only where the
// setup knows a folder without /D= too (else <TargetDir> would stay as it
// is); a folder nobody can change keeps the fixed default.
TEST(VqpackProject, UninstallFolderDefaultFollowsAChosenFolder) {
    const struct {
        const char* package;
        const char* file;  // the [Files] line
        const char* expected;
    } cases[] = {
        {"AskTargetFolder=yes\n", "a.txt=a.txt,0", "<TargetDir>"},
        {"AskTargetFolder=yes\nFolderPage=no\n", "a.txt=a.txt,0", "<TargetDir>"},
        {"AskTargetFolder=yes\nCodePage=1252\n", "a.txt=a.txt,0", "<TargetDir>"},  // classic texts, same bit
        {"FixedTargetFolder=C:\\Fixed\n", "a.txt=a.txt,target", "<TargetDir>"},    // /D= moves it
        {"Silent=yes\nAskTargetFolder=yes\nFixedTargetFolder=C:\\Fixed\n", "a.txt=a.txt,0", "<TargetDir>"},
        {"FixedTargetFolder=C:\\Fixed\n", "a.txt=a.txt,0", "C:\\Fixed"},  // nothing can move
        {"", "a.txt=a.txt,0", "<ProgramFilesDir>\\Hello"},
        // No folder without /D=: a silent run does not ask.
        {"Silent=yes\nAskTargetFolder=yes\n", "a.txt=a.txt,target", "<ProgramFilesDir>\\Hello"},
        {"", "a.txt=a.txt,target", "<ProgramFilesDir>\\Hello"},
        {"AskTargetFolder=yes\nUninstallFolder=C:\\Mine\n", "a.txt=a.txt,0", "C:\\Mine"},  // a value stays
    };
    // Every project registers uninstall with folder 0 set to <ProgramFilesDir>\Hello, so that
    // value is expected wherever no chosen folder applies.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.package) + c.file);
        ProjectDir pd;
        TPackageProject p = pd.Parse(std::string("[Package]\nRegisterUninstall=yes\n") + c.package +
                                     "[Messages]\nProductName=Hello\n[Folders]\n0=<ProgramFilesDir>\\Hello\n"
                                     "[Files]\n" +
                                     c.file + "\n");
        EXPECT_EQ(p.Setup.UninstallFolder, c.expected);
        // pfAdditions is set whichever rule picked the folder.
        EXPECT_TRUE(p.Flags & pfAdditions);
    }
}

TEST(VqpackProject, MessageLinesTheStubCannotHoldAreRefused) {
    ProjectDir pd;
    // 70000 characters in a single message line, more than the stub can hold.
    std::string big(70000, 'x');
    test::WriteFileBytes(pd.dir.File("big.txt"), big);
    EXPECT_THROW(pd.Parse(std::string(kMinimal) + "[Package]\nLicenseFile=big.txt\n"), EProjectError);
    // A control character inside a line is refused too.
    test::WriteFileBytes(pd.dir.File("ctl.txt"), std::string("a\x01z"));
    EXPECT_THROW(pd.Parse(std::string(kMinimal) + "[Package]\nLicenseFile=ctl.txt\n"), EProjectError);
}

TEST(VqpackProject, StoredNamesAndDates) {
    const struct {
        const char* name;
        bool ok;
    } names[] = {
        {"a.txt", true},     {"sub\\file.txt", true}, {"sub/file.txt", true}, {"with space.txt", true},
        {"", false},         {"\\a", false},          {"/a", false},          {"c:a", false},
        {"a\\..\\b", false}, {"..", false},           {"a\\\\b", false},      {".\\a", false},
        {"a.", false},       {"a?b", false},          {"nul.txt", false},     {"COM1", false},
    };
    // An empty result means the name is accepted. The refused names are empty, rooted,
    // drive-relative, climbing with "..", holding an empty or "." part, ending in a dot, holding a
    // wildcard character, or a reserved device name. Both slash kinds separate folders.
    for (const auto& n : names) EXPECT_EQ(CheckStoredName(n.name).empty(), n.ok) << n.name;

    double d = 0;
    EXPECT_TRUE(ParseFileTime("1900-01-01", d));
    // Days are counted so that 1900-01-01 is 2.0, with the time of day as a fraction: 06:00 adds
    // 0.25.
    EXPECT_DOUBLE_EQ(d, 2.0);
    EXPECT_TRUE(ParseFileTime("2024-02-29T06:00:00", d));
    EXPECT_DOUBLE_EQ(d, 45351.25);
    // Month 13, a day 2023 does not have, plain text, hour 25 and trailing characters are all
    // refused.
    for (const char* bad : {"2024-13-01", "2023-02-29", "yesterday", "2024-01-01 25:00", "2024-01-01 10:00:00x"})
        EXPECT_FALSE(ParseFileTime(bad, d)) << bad;
}

// Storage= puts the storage file's digest into the manifest; a given SHA256
// must agree with it; a web component without a digest is a warning.
TEST(VqpackProject, ComponentDigests) {
    ProjectDir p;
    const std::string other = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";  // of "abc"
    // The digest of b.bin, whose content is "beta".
    const std::string digest = Sha256OfFile(p.dir.File("b.bin"));
    TPackageProject pr = p.Parse(std::string(kMinimal) +
                                 "[Component:Runtime]\nWebAddress=http://h/rt.stg\nStorage=b.bin\n"
                                 "[Component:Fonts]\nWebAddress=http://h/fonts.stg\n"
                                 "[Component:Local]\nLocalAddress=<TempDir>\\l.stg\n");
    const auto& m = pr.Setup.ManifestLines;
    // Storage=b.bin becomes a SHA256 line in the manifest.
    EXPECT_NE(std::find(m.begin(), m.end(), "SHA256=" + digest), m.end());
    for (const std::string& l : m) EXPECT_EQ(l.find("Storage"), std::string::npos) << l;  // builder-only key
    // Only Fonts warns: Runtime gets its digest from Storage, and Local has a local address rather
    // than a web one.
    ASSERT_EQ(pr.Warnings.size(), 1u);
    EXPECT_NE(pr.Warnings[0].find("\"Fonts\" is downloaded (WebAddress) but has no SHA256"), std::string::npos);

    const struct {
        std::string component;
        const char* error;
    } bad[] = {
        {"Storage=b.bin\nSHA256=" + other + "\n", "SHA256 differs from the digest of the storage file"},
        {"SHA256=12ab\n", "SHA256 must be 64 hex digits"},
        {"Storage=missing.stg\n", "storage file \"missing.stg\" not found"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.error);
        try {
            p.Parse(std::string(kMinimal) + "[Component:Runtime]\n" + c.component);
            ADD_FAILURE() << "accepted";
        } catch (const EProjectError& e) {
            EXPECT_NE(e.What().find(c.error), std::string::npos) << e.What();
        }
    }
    // The digest given by hand, in capitals, agrees with Storage=.
    std::string upper = digest;
    // Hex digits are compared without regard to case.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_NO_THROW(p.Parse(std::string(kMinimal) + "[Component:Runtime]\nStorage=b.bin\nSHA256=" + upper + "\n"));
}

// [Signing] keys reach the options, paths resolved against the project.
TEST(VqpackProject, SigningKeys) {
    ProjectDir p;
    TPackageProject pr = p.Parse(std::string(kMinimal) +
                                 "[Signing]\nCertificate=a.txt\nKey=b.bin\nPasswordEnv=PW\nDescription=Hello\n"
                                 "URL=https://h\nTimestampServer=http://ts\n");
    // Paths are resolved against the project folder; the other keys are copied as given.
    EXPECT_EQ(pr.Signing.Certificate, p.dir.File("a.txt"));
    EXPECT_EQ(pr.Signing.Key, p.dir.File("b.bin"));
    EXPECT_EQ(pr.Signing.PasswordEnv, "PW");
    EXPECT_EQ(pr.Signing.Description, "Hello");
    EXPECT_EQ(pr.Signing.Url, "https://h");
    EXPECT_EQ(pr.Signing.TimestampUrl, "http://ts");
    // Without a [Signing] section, signing stays off.
    EXPECT_FALSE(p.Parse(kMinimal).Signing.Enabled());
}

// Folder numbers that differ by 32 share a bit of the package: a folder
// the project does not name for uninstall would be recorded anyway.
TEST(VqpackProject, WarnsOfAFolderThatSharesAnUninstallBit) {
    std::string folders;
    // Folders 0 to 33, so that folders 32 and 33 exist to share bits with folders 0 and 1.
    for (int i = 0; i < 34; ++i) folders += std::to_string(i) + "=C:\\F" + std::to_string(i) + "\n";
    for (const auto& [named, says] : std::vector<std::pair<std::string, std::string>>{
             {"0", "folder 32 (C:\\F32) is recorded for uninstall too: it shares its bit with folder 0"},
             {"33", "folder 1 (C:\\F1) is recorded for uninstall too: it shares its bit with folder 33"},
             {"0,32", ""}}) {
        ProjectDir pd;
        TPackageProject p = pd.Parse("[Package]\nRegisterUninstall=yes\nUninstallFolders=" + named +
                                     "\n[Messages]\nProductName=Hello\n[Folders]\n" + folders +
                                     "[Files]\na.txt=a.txt,0\n");
        std::string all;
        for (const std::string& w : p.Warnings) all += w + "\n";
        if (says.empty()) EXPECT_TRUE(p.Warnings.empty()) << named << "\n" << all;
        else EXPECT_NE(all.find(":3: " + says), std::string::npos) << named << "\n" << all;
    }
}

TEST(VqpackProject, FileFlagsGoIntoTheirTable) {
    ProjectDir pd;
    // Not a module, so ifnewer has to compare the file's time instead of a version.
    test::WriteFileBytes(pd.dir.File("lib.dll"), "not a module");
    // A source with a comma keeps it: only trailing flag words are flags.
    test::WriteFileBytes(pd.dir.File("x,keep.txt"), "x");
    TPackageProject p = pd.Parse(
        "[Messages]\nProductName=Hello\n[Files]\n"
        "a.txt=a.txt\n"
        "settings.ini=b.bin,target,zlib,onlyifnew,KEEP\n"
        "lib.dll=lib.dll,ifnewer\n"
        "x.txt=x,keep.txt\n");
    ASSERT_EQ(p.Files.size(), 4u);
    EXPECT_EQ(p.Files[0].FileFlags, 0);
    // Flag words are matched without regard to case and may mix with target and zlib.
    EXPECT_EQ(p.Files[1].FileFlags, ffOnlyIfNew | ffKeep);
    EXPECT_EQ(p.Files[1].Coding, TCoding::Zlib);
    EXPECT_EQ(p.Files[1].Folder, -1);
    EXPECT_EQ(p.Files[2].FileFlags, ffIfNewer);
    EXPECT_EQ(p.Files[3].FileFlags, 0);
    EXPECT_EQ(p.Files[3].Source, pd.dir.File("x,keep.txt"));
    // The flags travel in the tlFileFlags message line; ParseFileFlags reads it back with one
    // entry per file.
    const std::vector<TFileFlags> table = ParseFileFlags(p.Messages[tlFileFlags], p.Files.size());
    EXPECT_EQ(table[1].Flags, ffOnlyIfNew | ffKeep);
    EXPECT_EQ(table[1].FileTime, 0u);  // only ifnewer compares times
    EXPECT_EQ(table[2].Flags, ffIfNewer);
    EXPECT_FALSE(table[2].HasVersion);  // no module: compared by its time
    // File times count 100-nanosecond ticks, and the constant is the count at 1970, so any file
    // written since lies above it.
    EXPECT_GT(table[2].FileTime, 116444736000000000ull);  // after 1970
    // 10,000,000 ticks make one second.
    EXPECT_EQ(table[2].FileTime % 10000000ull, 0u);        // whole seconds, the same on every build system
    // A project without flags leaves the line empty: the package is what it was.
    EXPECT_TRUE(pd.Parse(kMinimal).Messages[tlFileFlags].empty());
}

// Scope= goes into line 97, which older stubs never read; the page's texts
// (and their translations) only into a package that shows the page, so
// that a machine package stays as it was. A scope the manifest cannot
// serve is refused.
TEST(VqpackProject, ScopeNeedsAnElevationThatServesIt) {
    ProjectDir pd;
    const struct {
        const char* package;
        const char* scopeLine;  // null: refused
        bool pageTexts;  // the page's texts are written (a translation of them)
    } cases[] = {
        {"", "", false},
        {"Scope=machine\nLanguage=de\n", "", false},
        {"Scope=user\nElevation=user\nLanguage=de\n", "user", false},
        {"Scope=ask\nElevation=highest\nLanguage=de\n", "ask", true},
        {"Scope=ask\nElevation=user\n", "ask", false},  // English: the stub has the defaults
        {"Scope=user\n", nullptr, false},                     // the manifest would ask for administrator rights
        {"Scope=user\nElevation=highest\n", nullptr, false},  // an administrator's run would be elevated
        {"Scope=ask\nElevation=admin\n", nullptr, false},
        {"Scope=everyone\n", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        const std::string text = std::string("[Package]\n") + c.package + kMinimal;
        // A null scopeLine means the project must be refused; the other cases are parsed and their
        // lines read.
        if (!c.scopeLine) {
            EXPECT_THROW(pd.Parse(text), EProjectError);
            continue;
        }
        const TPackageProject p = pd.Parse(text);
        // Messages may end before the higher-numbered lines, so a line past its end reads as
        // empty.
        const auto line = [&p](int n) { return n < static_cast<int>(p.Messages.size()) ? p.Messages[n] : ""; };
        EXPECT_EQ(line(tlScope), c.scopeLine);
        // When pageTexts is set, the scope question must be written; otherwise this check passes
        // either way.
        EXPECT_EQ(!line(tlScopeQuestion).empty() || !c.pageTexts, true);
        if (!c.pageTexts) {
            // Without page texts, every line from tlScopeCaption to tlScopeMachine stays empty.
            for (int n = tlScopeCaption; n <= tlScopeMachine; ++n) EXPECT_EQ(line(n), "") << n;
        }
        // The folder page's refusal outside the profile: translated for a
        // package that may install for the user, absent from a machine one.
        if (std::string(c.package).find("Language=de") != std::string::npos) {
            // Only the German packages are checked: their refusal line is empty exactly when no
            // scope line is written.
            EXPECT_EQ(line(tlFolderOutsideProfile).empty(), std::string(c.scopeLine).empty());
        }
    }
    // The project may word the page itself; the scope line is vqpack's.
    const auto project = [](const std::string& package, const std::string& messages) {
        return "[Package]\n" + package + "[Messages]\nProductName=Hello\n" + messages +
               "[Folders]\n0=<ProgramFilesDir>\\Hello\n[Files]\na.txt=a.txt\n";
    };
    const TPackageProject own = pd.Parse(project("Scope=ask\nElevation=highest\n", "ScopeCaption=Who?\n"));
    EXPECT_EQ(own.Messages[tlScopeCaption], "Who?");
    // Scope given as a message is refused, because the scope line is set only from [Package].
    EXPECT_THROW(pd.Parse(project("", "Scope=user\n")), EProjectError);
}

TEST(VqpackProject, StubLayoutIsTheBuildersChoiceUnlessTheProjectSays) {
    ProjectDir pd;
    // Without Stub= the layout is left to the builder.
    EXPECT_EQ(pd.Parse(kMinimal).StubLayout, TStubLayout::Default);
    const struct {
        const char* value;
        TStubLayout layout;
    } cases[] = {{"packed", TStubLayout::Packed},
                 {"PACKED", TStubLayout::Packed},
                 {"plain", TStubLayout::Plain},
                 {"Plain", TStubLayout::Plain}};
    for (const auto& c : cases)
        EXPECT_EQ(pd.Parse(std::string(kMinimal) + "[Package]\nStub=" + c.value + "\n").StubLayout, c.layout)
            << c.value;
    // An empty value, an unknown word, and two words together are all refused.
    for (const char* bad : {"", "zip", "packed,plain"})
        EXPECT_THROW(pd.Parse(std::string(kMinimal) + "[Package]\nStub=" + bad + "\n"), EProjectError) << bad;
}
