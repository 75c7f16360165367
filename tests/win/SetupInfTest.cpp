// win32-only
#include <gtest/gtest.h>

#include "InstallTestUtil.h"
#include "TestFiles.h"
#include "install/ShLinks.h"
#include "install/tsUtils.h"
#include "install/utsINFFiles.h"
#include "install/uxSetupUninstInt.h"
#include "install/vqUtils.h"

using namespace ux;
using namespace ux::test;

namespace {

// Advances past the inserted text, so a replacement that contains from is not scanned again. For
// example, "a\nb" with "\n" to "\r\n" gives "a\r\nb"; without the advance, the new "\n" would
// match forever.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
    return s;
}

// The folder that <WindowsDir> is expected to expand to in registry values and link targets.
std::string WinDir() { return SystemFolderPath(CSIDL_WINDOWS); }

// Keys of one test, removed before and after it.
struct TRegSandbox {
    // Cleans on entry as well, so keys left by an aborted earlier run cannot change this test's
    // results.
    TRegSandbox() { Clean(); }
    ~TRegSandbox() { Clean(); }
    void Clean() {
        RegDeleteAll(HKEY_LOCAL_MACHINE, "Software\\uxTests Inf");
        RegDeleteAll(HKEY_CLASSES_ROOT, "uxTests.InfFile");
        RegDeleteAll(HKEY_CURRENT_USER, "Software\\uxTests\\Inf");
        RegDeleteAll(HKEY_CURRENT_USER, "Software\\uxTests\\ComFixture");
        // RegDeleteKeyA removes only a key without subkeys, so the shared parent goes only once
        // every test key under it is gone.
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\uxTests");  // only when empty
    }
};

// Link files and folders made by a test, removed at its end.
struct TLinkSandbox {
    ~TLinkSandbox() {
        // Walks the lists backwards. Folders are recorded parent first, so the child goes first,
        // since RemoveDirectoryA fails on a folder that is not empty.
        for (auto it = files.rbegin(); it != files.rend(); ++it) DeleteFileA(it->c_str());
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryA(it->c_str());
    }
    // Copies what the run recorded for the uninstaller, so the links and folders made are removed
    // at the end of the test.
    void Take(const TUninstallINF& u) {
        for (int i = 0; i < u.Files.Count(); ++i) files.push_back(u.Files[i]);
        for (int i = 0; i < u.Folders.Count(); ++i) folders.push_back(u.Folders[i]);
    }
    std::vector<std::string> files, folders;
};

// Two uppercase hex digits per byte, and buf holds two digits plus the terminator. For example,
// bytes 01 FF 10 give "01FF10".
std::string Hex(const std::string& bytes) {
    std::string s;
    char buf[4];
    for (unsigned char c : bytes) {
        snprintf(buf, sizeof buf, "%02X", c);
        s += buf;
    }
    return s;
}

}  // namespace

TEST(SetupInf, EverySectionOfARealFile) {
    TRegSandbox regs;
    TLinkSandbox links;
    TempDir dir;
    const std::string win = WinDir();
    // Existing state the INF works on.
    RegSetString(HKEY_LOCAL_MACHINE, "Software\\uxTests Inf", "Existing", "1");
    RegSetString(HKEY_CURRENT_USER, "Software\\uxTests\\Inf\\Old\\Sub", "x", "1");
    RegSetString(HKEY_CURRENT_USER, "Software\\uxTests\\Inf\\Keep", "Old", "1");
    RegSetString(HKEY_CURRENT_USER, "Software\\uxTests\\Inf\\Keep", "Other", "2");
    WriteFileBytes(dir.File("attr.txt"), "a");
    WriteFileBytes(dir.File("gone.txt"), "g");
    WriteFileBytes(dir.File("target.ini"), "[Gone]\r\na=1\r\n[Options]\r\nOld=1\r\nKeep=2\r\n");

    std::string inf = R"([HKEY_LOCAL_MACHINE]
-(uk)Software\uxTests Inf\Tools\Deep:Path=<WindowsDir>\Davo
Software\uxTests Inf:Size=dword:16
Software\uxTests Inf:Bytes=HEX:01,ff, 10
-(uv)Software\uxTests Inf:Cmd=C:\Program Files\Davo\d.exe "%1"
Software\uxTests Inf:Quoted=""C:\Program Files\Davo\d.exe" "%1""

[HKEY_CLASSES_ROOT]
uxTests.InfFile=Davo File
uxTests.InfFile\shell\open\command:=C:\Program Files\Davo\d.exe "%1"
uxTests.InfFile:Size=DWORD:$10
uxTests.InfFile:Bytes=hex:0a

[HKEY_CURRENT_USER]
Software\uxTests\Inf:Name=<WindowsDir>\x
Software\uxTests\Inf:Size=DWORD:-1
Software\uxTests\Inf:Bytes=HEX:
-(dk)Software\uxTests\Inf\Old=
-(dv)Software\uxTests\Inf\Keep:Old=
-(dv)Software\uxTests\Inf\Missing:Old=

[ShellLinks.Desktop]
uxTests Desk=<WindowsDir>\notepad.exe <<-a "b c">>;<WindowsDir>\regedit.exe

[ShellLinks.StartMenu]
uxTests Menu=<WindowsDir>\notepad.exe

[ShellLinks.Programs]
uxTests Prog\Sub\Readme=<WindowsDir>\notepad.exe <<<WindowsDir>\win.ini>>

[ShellLinks.StartUp]
uxTests Start=<WindowsDir>\notepad.exe

[ShellLinks.SendTo]
uxTests Send=<WindowsDir>\notepad.exe

[Register ActiveX]
FIXTURE=1

[File Attributes]
DIR\attr.txt=rH
DIR\missing.txt=r

[Ini Files]
DIR\made\target.ini=Target One
DIR\target.ini=Target Two
DIR\skipped.ini=

[Target One]
Options:Path=<WindowsDir>\kept

[Target Two]
-(ds)Gone=
-(dv)Options:Old=
Options:New=<WindowsDir>\kept
NoColon=ignored

[Delete Files]
DIR\gone.txt=
DIR\never-there.txt=
)";
    // The placeholders become the fixture library's path and the temporary folder's path.
    inf = Replace(inf, "FIXTURE", FixturePath("comfixture", "uxcomfix.dll"));
    inf = Replace(inf, "DIR", dir.Path());
    // The raw string has bare line feeds, and the file is written with CRLF line ends.
    WriteFileBytes(dir.File("setup.inf"), Replace(inf, "\n", "\r\n"));

    TUninstallINF u;
    TSetupInfFile setup;
    setup.Uninstall = &u;
    // Every section runs; a missing file named in the INF does not make Execute fail.
    ASSERT_TRUE(setup.Execute(dir.File("setup.inf")));
    links.Take(u);

    // Registry: the three forms in the three roots.
    HKEY lm = HKEY_LOCAL_MACHINE, cr = HKEY_CLASSES_ROOT, cu = HKEY_CURRENT_USER;
    std::string b;
    EXPECT_EQ(RegString(lm, "Software\\uxTests Inf\\Tools\\Deep", "Path"), win + "\\Davo");
    ASSERT_EQ(RegValue(lm, "Software\\uxTests Inf", "Size", &b), (DWORD)REG_DWORD);
    // The decimal "dword:16" is stored little-endian as bytes 10 00 00 00. Under HKCR, "$10" is
    // hexadecimal 16 and gives the same bytes, while "-1" gives FFFFFFFF.
    EXPECT_EQ(Hex(b), "10000000");
    ASSERT_EQ(RegValue(lm, "Software\\uxTests Inf", "Bytes", &b), (DWORD)REG_BINARY);
    // The prefix is matched in either case, and a space after a comma is ignored, so "01,ff, 10"
    // gives 01 FF 10.
    EXPECT_EQ(Hex(b), "01FF10");
    EXPECT_EQ(RegString(lm, "Software\\uxTests Inf", "Cmd"), "\"C:\\Program Files\\Davo\\d.exe\" \"%1\"");
    // A command whose path has spaces is quoted, and a doubled quote becomes one. Both forms end
    // as the same string.
    EXPECT_EQ(RegString(lm, "Software\\uxTests Inf", "Quoted"), "\"C:\\Program Files\\Davo\\d.exe\" \"%1\"");
    EXPECT_EQ(RegString(cr, "uxTests.InfFile", ""), "Davo File");
    EXPECT_EQ(RegString(cr, "uxTests.InfFile\\shell\\open\\command", ""), "\"C:\\Program Files\\Davo\\d.exe\" \"%1\"");
    ASSERT_EQ(RegValue(cr, "uxTests.InfFile", "Size", &b), (DWORD)REG_DWORD);
    EXPECT_EQ(Hex(b), "10000000");
    ASSERT_EQ(RegValue(cr, "uxTests.InfFile", "Bytes", &b), (DWORD)REG_BINARY);
    EXPECT_EQ(Hex(b), "0A");
    EXPECT_EQ(RegString(cu, "Software\\uxTests\\Inf", "Name"), win + "\\x");
    ASSERT_EQ(RegValue(cu, "Software\\uxTests\\Inf", "Size", &b), (DWORD)REG_DWORD);
    EXPECT_EQ(Hex(b), "FFFFFFFF");
    ASSERT_EQ(RegValue(cu, "Software\\uxTests\\Inf", "Bytes", &b), (DWORD)REG_BINARY);
    // "HEX:" with no bytes still writes a binary value, of length zero.
    EXPECT_EQ(b, "");
    // "-(dk)" removes the key together with its subkey Sub.
    EXPECT_FALSE(KeyExists(cu, "Software\\uxTests\\Inf\\Old"));
    EXPECT_EQ(RegValue(cu, "Software\\uxTests\\Inf\\Keep", "Old", nullptr), (DWORD)REG_NONE);
    // "-(dv)" removes only the named value; Other in the same key stays.
    EXPECT_EQ(RegString(cu, "Software\\uxTests\\Inf\\Keep", "Other"), "2");
    // Deleting a value under a key that does not exist leaves no key behind.
    EXPECT_FALSE(KeyExists(cu, "Software\\uxTests\\Inf\\Missing"));

    // Uninstall: exactly the keys "-(uk)" created, deepest first, and the "-(uv)" value.
    ASSERT_EQ(u.RegistryKeys.Count(), 2);
    // Only the keys the run created are recorded, deepest first. The pre-existing parent is
    // absent.
    EXPECT_EQ(u.RegistryKeys[0], "HKEY_LOCAL_MACHINE\\Software\\uxTests Inf\\Tools\\Deep");
    EXPECT_EQ(u.RegistryKeys[1], "HKEY_LOCAL_MACHINE\\Software\\uxTests Inf\\Tools");
    ASSERT_EQ(u.RegistryValues.Count(), 1);
    // A recorded value has the form root\key=name.
    EXPECT_EQ(u.RegistryValues[0], "HKEY_LOCAL_MACHINE\\Software\\uxTests Inf=Cmd");
    // The COM server was registered, but it is not a file this setup installed.
    EXPECT_EQ(u.ActiveX.Count(), 0);

    // Links: one per section, read back; the subfolders were made and recorded.
    const struct {
        int csidl;
        const char* name;
    } made[] = {{CSIDL_DESKTOPDIRECTORY, "uxTests Desk.lnk"},
                {CSIDL_STARTMENU, "uxTests Menu.lnk"},
                {CSIDL_PROGRAMS, "uxTests Prog\\Sub\\Readme.lnk"},
                {CSIDL_STARTUP, "uxTests Start.lnk"},
                {CSIDL_SENDTO, "uxTests Send.lnk"}};
    ASSERT_EQ(u.Files.Count(), 5);
    for (int i = 0; i < 5; ++i) {
        std::string path = SystemFolderPath(made[i].csidl) + "\\" + made[i].name;
        // Compared without regard to case, as shell folder paths may differ in case.
        EXPECT_TRUE(SameText(u.Files[i], path)) << u.Files[i] << " vs " << path;
        TLinkRead r = ReadLink(path);
        ASSERT_TRUE(r.ok) << path;
        EXPECT_TRUE(SameText(r.target, win + "\\notepad.exe")) << r.target;
    }
    TLinkRead desk = ReadLink(u.Files[0]);
    // Text between << and >> becomes the arguments, with its inner quotes kept. The part after ';'
    // becomes the icon file, at index 0.
    EXPECT_EQ(desk.arguments, "-a \"b c\"");
    EXPECT_TRUE(SameText(desk.icon, win + "\\regedit.exe")) << desk.icon;
    EXPECT_EQ(desk.iconIndex, 0);
    // A placeholder inside the arguments is expanded too: "<<<WindowsDir>\win.ini>>" gives the
    // Windows folder plus "\win.ini".
    EXPECT_EQ(ReadLink(u.Files[2]).arguments, win + "\\win.ini");
    std::string programs = SystemFolderPath(CSIDL_PROGRAMS);
    // Only the folders the run made, parent before child.
    ASSERT_EQ(u.Folders.Count(), 2);
    EXPECT_TRUE(SameText(u.Folders[0], programs + "\\uxTests Prog"));
    EXPECT_TRUE(SameText(u.Folders[1], programs + "\\uxTests Prog\\Sub"));

    // The fixture's register export ran.
    EXPECT_EQ(RegString(cu, "Software\\uxTests\\ComFixture", "State"), "registered");

    // Attributes only added; a missing file skipped.
    DWORD attr = GetFileAttributesA(dir.File("attr.txt").c_str());
    // "rH" sets read-only and hidden in any letter case, adding to the file's existing attributes;
    // system is not set.
    EXPECT_TRUE(attr & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(attr & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(attr & FILE_ATTRIBUTE_SYSTEM);
    // Cleared again so the temporary folder can be deleted.
    SetFileAttributesA(dir.File("attr.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(FileExists(dir.File("missing.txt")));

    // INI targets: a new one in a new folder, an existing one edited; values unexpanded.
    EXPECT_EQ(ProfileString(dir.File("made\\target.ini"), "Options", "Path"), "<WindowsDir>\\kept");
    std::string two = dir.File("target.ini");
    // "-(ds)" removed the whole Gone section; the -(dv) line removed one value while Keep stayed.
    EXPECT_EQ(ProfileString(two, "Gone", "a"), "<missing>");
    EXPECT_EQ(ProfileString(two, "Options", "Old"), "<missing>");
    EXPECT_EQ(ProfileString(two, "Options", "Keep"), "2");
    EXPECT_EQ(ProfileString(two, "Options", "New"), "<WindowsDir>\\kept");
    // A line without a colon writes nothing.
    EXPECT_EQ(ProfileString(two, "NoColon", ""), "<missing>");
    // An entry with an empty section name is skipped, and no file is made.
    EXPECT_FALSE(FileExists(dir.File("skipped.ini")));

    // The listed file is deleted; one that never existed is passed over.
    EXPECT_FALSE(FileExists(dir.File("gone.txt")));
}

TEST(SetupInf, LinksForAllUsersAndOnlyOnTheNTFamily) {
    TempDir dir;
    TLinkSandbox links;
    WriteFileBytes(dir.File("setup.inf"),
                   "[ShellLinks.Desktop]\r\nuxTests All=<WindowsDir>\\notepad.exe\r\n"
                   "[ShellLinks.StartMenu]\r\nuxTests All=<WindowsDir>\\notepad.exe\r\n"
                   "[ShellLinks.Programs]\r\nuxTests All\\Readme=<WindowsDir>\\notepad.exe <<x>>\r\n"
                   "[ShellLinks.StartUp]\r\nuxTests All=<WindowsDir>\\notepad.exe\r\n"
                   "[ShellLinks.SendTo]\r\nuxTests All=<WindowsDir>\\notepad.exe\r\n");
    TSetupInfFile setup;
    // With the second argument false, AllUsers stays off and the desktop id stays CSIDL_DESKTOP.
    setup.SetAllUsers(true, false);
    EXPECT_FALSE(setup.AllUsers());
    EXPECT_EQ(setup.FolderIds().Desktop, CSIDL_DESKTOP);
    setup.SetAllUsers(true);
    ASSERT_TRUE(setup.AllUsers());

    TUninstallINF u;
    setup.Uninstall = &u;
    ASSERT_TRUE(setup.Execute(dir.File("setup.inf")));
    links.Take(u);
    // Common folders for all but SendTo, which stays the per-user CSIDL_SENDTO.
    const struct {
        int csidl;
        const char* name;
    } made[] = {{CSIDL_COMMON_DESKTOPDIRECTORY, "uxTests All.lnk"},
                {CSIDL_COMMON_STARTMENU, "uxTests All.lnk"},
                {CSIDL_COMMON_PROGRAMS, "uxTests All\\Readme.lnk"},
                {CSIDL_COMMON_STARTUP, "uxTests All.lnk"},
                {CSIDL_SENDTO, "uxTests All.lnk"}};
    ASSERT_EQ(u.Files.Count(), 5);
    for (int i = 0; i < 5; ++i) {
        std::string path = SystemFolderPath(made[i].csidl) + "\\" + made[i].name;
        EXPECT_TRUE(SameText(u.Files[i], path)) << u.Files[i] << " vs " << path;
        EXPECT_TRUE(ReadLink(path).ok) << path;
    }
    // The Programs entry has one folder level, so one folder is recorded.
    ASSERT_EQ(u.Folders.Count(), 1);
    EXPECT_TRUE(SameText(u.Folders[0], SystemFolderPath(CSIDL_COMMON_PROGRAMS) + "\\uxTests All"));

    setup.SetAllUsers(false);
    // Turning AllUsers off gives back the per-user ids.
    EXPECT_EQ(setup.FolderIds().StartMenu, CSIDL_STARTMENU);
}

TEST(SetupInf, FailuresStopTheRunWhereTheyHappen) {
    TRegSandbox regs;
    TempDir dir;
    std::string desk = SystemFolderPath(CSIDL_DESKTOPDIRECTORY) + "\\uxTests Never.lnk";
    WriteFileBytes(dir.File("attr.txt"), "a");
    const std::string links = "[ShellLinks.Desktop]\r\nuxTests Never=<WindowsDir>\\notepad.exe\r\n";

    // A malformed line: lines before it are written, nothing after it runs.
    WriteFileBytes(dir.File("bad.inf"),
                   "[HKEY_CURRENT_USER]\r\nSoftware\\uxTests\\Inf:A=1\r\n"
                   "Software\\uxTests\\Inf=C:\\x\r\nSoftware\\uxTests\\Inf:B=2\r\n" +
                       links);
    TSetupInfFile setup;
    // Execute returns false. A is written, B is not, and the desktop section after it never runs.
    EXPECT_FALSE(setup.Execute(dir.File("bad.inf")));
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, "Software\\uxTests\\Inf", "A"), "1");
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, "Software\\uxTests\\Inf", "B"), "<missing>");
    EXPECT_FALSE(FileExists(desk));

    // A number that is none is raised to the caller.
    WriteFileBytes(dir.File("dword.inf"), "[HKEY_CURRENT_USER]\r\nSoftware\\uxTests\\Inf:C=DWORD:abc\r\n" + links);
    // A bad number is not a false return: EConvertError leaves Execute with this message.
    try {
        setup.Execute(dir.File("dword.inf"));
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
    EXPECT_FALSE(FileExists(desk));

    // A server that refuses to register ends the run before the attributes;
    // the working one before it was registered, then unregistered.
    std::string fix = FixturePath("comfixture", "uxcomfix.dll");
    std::string fail = FixturePath("comfixture", "uxcomfail.dll");
    WriteFileBytes(dir.File("com.inf"), "[Register ActiveX]\r\n" + fix + "=0x0\r\n" + fail +
                                            "=1\r\n[File Attributes]\r\n" + dir.File("attr.txt") + "=r\r\n");
    // The run returns false. The fixture's state ends as "unregistered", and the read-only
    // attribute is never set.
    EXPECT_FALSE(setup.Execute(dir.File("com.inf")));
    EXPECT_EQ(RegString(HKEY_CURRENT_USER, "Software\\uxTests\\ComFixture", "State"), "unregistered");
    EXPECT_FALSE(GetFileAttributesA(dir.File("attr.txt").c_str()) & FILE_ATTRIBUTE_READONLY);

    // A library that is missing fails the same way; a missing INF does nothing.
    WriteFileBytes(dir.File("nolib.inf"), "[Register ActiveX]\r\n" + dir.File("none.dll") + "=1\r\n");
    // A library that cannot be found also returns false. A missing INF file returns true and
    // changes nothing.
    EXPECT_FALSE(setup.Execute(dir.File("nolib.inf")));
    EXPECT_TRUE(setup.Execute(dir.File("absent.inf")));
}

// A COM server registered from a file the setup installed is recorded for
// the uninstaller, once; one the INF file unregisters is not.
TEST(SetupInf, RegisteredServersAmongTheRecordedFilesAreRecorded) {
    TempDir dir;
    std::string fix = FixturePath("comfixture", "uxcomfix.dll");
    std::string copy = dir.File("ctl.dll");
    ASSERT_TRUE(CopyFileA(fix.c_str(), copy.c_str(), FALSE));
    std::string other = dir.File("other.dll");
    ASSERT_TRUE(CopyFileA(fix.c_str(), other.c_str(), FALSE));
    WriteFileBytes(dir.File("com.inf"), "[Register ActiveX]\r\n" + copy + "=1\r\n" + other + "=0\r\n");
    TUninstallINF u;
    u.Files.Add(copy);
    u.Files.Add(other);
    TSetupInfFile setup;
    setup.Uninstall = &u;
    ASSERT_TRUE(setup.Execute(dir.File("com.inf")));
    // Run twice, the registered copy is recorded only once. other.dll, with 0, is not recorded at
    // all.
    ASSERT_TRUE(setup.Execute(dir.File("com.inf")));
    ASSERT_EQ(u.ActiveX.Count(), 1);
    EXPECT_EQ(u.ActiveX[0], copy);
    // Removes the key the fixture's exports write.
    RegDeleteAll(HKEY_CURRENT_USER, "Software\\uxTests\\ComFixture");
}

// The INF file is read in its package's encoding (a byte-order mark says
// its own), and every name and value reaches the system as it is.
TEST(SetupInf, TheFileInItsPackagesEncoding) {
    TRegSandbox regs;
    TempDir dir;
    const wchar_t utf16[] = L"[HKEY_CURRENT_USER]\r\nSoftware\\uxTests\\Inf:Name=Caf\u00e9\r\n";
    // The UTF-16 text's bytes, without the terminating wide character that sizeof counts. A 0xFF
    // 0xFE mark is put before them.
    const std::string wide(reinterpret_cast<const char*>(utf16), sizeof utf16 - sizeof(wchar_t));
    const struct {
        const char* what;
        unsigned codePage;
        std::string bytes;
    } cases[] = {
        {"UTF-8", CP_UTF8, "[HKEY_CURRENT_USER]\r\nSoftware\\uxTests\\Inf:Name=Café\r\n"},
        {"code page 1252", 1252, "[HKEY_CURRENT_USER]\r\nSoftware\\uxTests\\Inf:Name=Caf\xE9\r\n"},
        {"UTF-8 with its mark in a package of code page 1252", 1252,
         "\xEF\xBB\xBF[HKEY_CURRENT_USER]\r\nSoftware\\uxTests\\Inf:Name=Café\r\n"},
        {"UTF-16 with its mark", 1252, "\xFF\xFE" + wide},
    };
    // A fresh setup per case, with CodePage set before Execute, so a byte-order mark can be seen
    // to override it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir.File("setup.inf"), c.bytes);
        TSetupInfFile setup;
        setup.CodePage = c.codePage;
        ASSERT_TRUE(setup.Execute(dir.File("setup.inf")));
        // Each encoding ends as the same "Café" in the registry. The value is cleared after each
        // case.
        EXPECT_EQ(RegString(HKEY_CURRENT_USER, "Software\\uxTests\\Inf", "Name"), "Café");
        RegDeleteAll(HKEY_CURRENT_USER, "Software\\uxTests\\Inf");
    }

    // Names no code page holds: the registry and links take them; an INI
    // file takes them only when it is in UTF-16, else the system would
    // write other characters, so the run stops and the log says why.
    const std::string name = "Łódź Ωμέγα 测试";
    // The one name appears in a key, a value name, value data, a link name, link arguments, an INI
    // section, a key and a value.
    const std::string inf = "[HKEY_CURRENT_USER]\r\nSoftware\\uxTests\\Inf\\" + name + ":" + name + "=" + name +
                            "\r\n[ShellLinks.Desktop]\r\n" + name + "=<WindowsDir>\\notepad.exe <<" + name +
                            ">>\r\n[Ini Files]\r\nTARGET=Entries\r\n[Entries]\r\n" + name + ":" + name + "=" + name +
                            "\r\n";
    // Only a UTF-16 little-endian byte-order mark, so the system writes entries in this file as
    // UTF-16. narrow.ini does not exist.
    WriteFileBytes(dir.File("wide.ini"), "\xFF\xFE");
    const struct {
        const char* target;
        bool ok;
    } targets[] = {{"wide.ini", true}, {"narrow.ini", false}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.target);
        // Cleared so that the log check sees only this run.
        ResetEventLog();
        WriteFileBytes(dir.File("setup.inf"), Replace(inf, "TARGET", dir.File(t.target)));
        TUninstallINF u;
        TSetupInfFile setup;
        setup.CodePage = CP_UTF8;
        setup.Uninstall = &u;
        // True only for wide.ini. The registry and link sections come before [Ini Files], so they
        // are done in both cases.
        EXPECT_EQ(setup.Execute(dir.File("setup.inf")), t.ok);
        EXPECT_EQ(RegString(HKEY_CURRENT_USER, "Software\\uxTests\\Inf\\" + name, name), name);
        ASSERT_EQ(u.Files.Count(), 1);
        EXPECT_EQ(ExtractFileName(u.Files[0]), name + ".lnk");
        EXPECT_EQ(ReadLink(u.Files[0]).arguments, name);
        // Removed here, as this test has no link sandbox.
        DeleteFileW(TWide(u.Files[0]));
        EXPECT_EQ(ProfileString(dir.File(t.target), name, name), t.ok ? name : "<missing>");
        // The log names the target the run stopped at, only when the run stopped.
        EXPECT_EQ(EventLogText().find("cannot be written to " + dir.File(t.target)) != std::string::npos, !t.ok);
    }
    ResetEventLog();
}
