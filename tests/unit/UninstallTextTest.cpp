#include <gtest/gtest.h>

#include <vector>

#include "TestFiles.h"
#include "install/uxSetupUninstInt.h"

using namespace ux;

TEST(UninstallText, CommandLinesQuoteOnlyPathsWithBlanks) {
    const struct {
        const char* uninstaller;
        const char* data;
        const char* normal;
        const char* silent;
    } cases[] = {
        {"C:\\WINDOWS\\SYSTEM\\uxUninst.exe", "C:\\Program Files\\Davo\\Davo Tools.del",
         "C:\\WINDOWS\\SYSTEM\\uxUninst.exe  \"C:\\Program Files\\Davo\\Davo Tools.del\" ",
         "C:\\WINDOWS\\SYSTEM\\uxUninst.exe  /silent \"C:\\Program Files\\Davo\\Davo Tools.del\" "},
        {"C:\\My System\\uxUninst.exe", "C:\\Davo\\Davo.del", "\"C:\\My System\\uxUninst.exe\"  C:\\Davo\\Davo.del ",
         "\"C:\\My System\\uxUninst.exe\"  /silent C:\\Davo\\Davo.del "},
        {"C:\\S\\uxUninst.exe", "\"C:\\Da vo\\D.del\"", "C:\\S\\uxUninst.exe  \"C:\\Da vo\\D.del\" ",
         "C:\\S\\uxUninst.exe  /silent \"C:\\Da vo\\D.del\" "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UninstallString(c.uninstaller, c.data), c.normal);
        EXPECT_EQ(SilentUninstallString(c.uninstaller, c.data), c.silent);
    }
    // InstallDate is YYYYMMDD, zero-padded.
    EXPECT_EQ(InstallDateText(2026, 12, 13), "20261213");
    EXPECT_EQ(InstallDateText(987, 1, 2), "09870102");
}

// The COM servers' section: only recorded files count; it stands after the
// other sections, goes with a new files list, and old data files without it
// stay as they are.
TEST(UninstallText, ActiveXSectionFollowsTheOtherSections) {
    TUninstallINF u;
    u.Files.Add("C:\\Davo\\ctl.ocx");
    u.Files.Add("C:\\Davo\\davo.exe");
    u.AddActiveX("c:\\davo\\CTL.ocx");             // a recorded file, another spelling
    u.AddActiveX("C:\\Davo\\ctl.ocx");             // once only
    u.AddActiveX("C:\\Windows\\system32\\x.dll");  // not installed by us
    ASSERT_EQ(u.ActiveX.Count(), 1);
    EXPECT_EQ(u.ActiveX[0], "c:\\davo\\CTL.ocx");

    TempDir dir;
    const std::string data = dir.File("Davo.del");
    const std::string old =
        "[Files]\r\nC:\\Davo\\davo.exe\r\n[General]\r\nProgramName=Davo\r\n[UninstallKey]\r\nHKEY_LOCAL_MACHINE\\X=*"
        "\r\n";
    struct {
        const char* what;
        std::string before;
        std::vector<std::string> servers;
        std::string after;
    } cases[] = {
        {"a data file without it gains it at the end",
         old,
         {"C:\\Davo\\ctl.ocx"},
         old + "[ActiveX]\r\nC:\\Davo\\ctl.ocx\r\n"},
        {"an earlier one is replaced and moves to the end",
         "[ActiveX]\r\nC:\\Old\\a.dll\r\nC:\\Old\\b.dll\r\n" + old,
         {"C:\\Davo\\ctl.ocx", "C:\\Davo\\two.dll"},
         old + "[ActiveX]\r\nC:\\Davo\\ctl.ocx\r\nC:\\Davo\\two.dll\r\n"},
        {"no servers now: an earlier section goes", old + "[ActiveX]\r\nC:\\Old\\a.dll\r\n", {}, old},
        {"no servers, none before: the file is untouched", old, {}, old},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ux::test::WriteFileBytes(data, c.before);
        TStringList servers;
        for (const auto& s : c.servers) servers.Add(s);
        WriteActiveXSection(data, servers);
        EXPECT_EQ(ux::test::ReadFileBytes(data), c.after);
    }
    // No data file and no servers: nothing is created.
    WriteActiveXSection(dir.File("none.del"), TStringList());
    EXPECT_THROW(ux::test::ReadFileBytes(dir.File("none.del")), std::exception);
}
