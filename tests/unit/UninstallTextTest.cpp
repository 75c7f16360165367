/*
 * Tests the setup's writing side of the uninstall data: the registered command lines, the install
 * date text, which COM servers TUninstallINF records, and the whole data text that DataText
 * builds. When DataText is given an earlier file's text it merges that text in. Every result is
 * compared as an exact string.
 */
#include <gtest/gtest.h>

#include <vector>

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
    // Two blanks follow the program and one ends the line, and either path is quoted only when it
    // holds a blank. A data path that arrives already quoted is kept as it is, and the silent form
    // puts "/silent " before the data path.
    for (const auto& c : cases) {
        EXPECT_EQ(UninstallString(c.uninstaller, c.data), c.normal);
        EXPECT_EQ(SilentUninstallString(c.uninstaller, c.data), c.silent);
    }
    // InstallDate is YYYYMMDD, zero-padded.
    EXPECT_EQ(InstallDateText(2026, 12, 13), "20261213");
    // The year is padded to four digits, so 987 becomes "0987".
    EXPECT_EQ(InstallDateText(987, 1, 2), "09870102");
}

// The COM servers: only recorded files count, each once.
TEST(UninstallText, OnlyRecordedFilesAreServers) {
    TUninstallINF u;
    u.Files.Add("C:\\Davo\\ctl.ocx");
    u.Files.Add("C:\\Davo\\davo.exe");
    u.AddActiveX("c:\\davo\\CTL.ocx");             // a recorded file, another spelling
    u.AddActiveX("C:\\Davo\\ctl.ocx");             // once only
    u.AddActiveX("C:\\Windows\\system32\\x.dll");  // not installed by us
    // AddActiveX keeps a path only when it matches a recorded file without regard to case, and
    // only once. The spelling kept is the first one accepted, not the one in Files.
    ASSERT_EQ(u.ActiveX.Count(), 1);
    EXPECT_EQ(u.ActiveX[0], "c:\\davo\\CTL.ocx");
}

// The data file's whole text, as the uninstaller reads it: UTF-8 after its
// mark, the sections in their order (servers after the files' other
// sections, texts last), CR LF after each line.
TEST(UninstallText, DataTextSectionsAndWhatAnEarlierFileKeeps) {
    const std::string general = "[General]\r\nProgramName=Łódź Tools\r\nAfterUninstall=C:\\Davo\\after.exe\r\n"
                                "AfterUninstallParamString=-x\r\n";
    const std::string entry = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Łódź Tools";
    // Case one shows the section order: Files, Folders, General, Registry, UninstallKey, ActiveX,
    // Texts. Without files there is no [Files], [Folders] or [ActiveX], and without
    // UninstallKeyPath no [UninstallKey]. In case three the earlier [UninstallKey] lines survive
    // with the shared entry written once, as do [Texts] and the unknown [Later] (moved after
    // Texts, its comment dropped); the earlier [Files] and [ActiveX] are gone.
    struct {
        const char* what;
        bool files, registered, texts;
        std::string earlier, expected;
    } cases[] = {
        {"a first setup", true, true, true, "",
         "\xEF\xBB\xBF[Files]\r\nC:\\Davo\\ctl.ocx\r\nC:\\Łódź\\测试.exe\r\n[Folders]\r\nC:\\Łódź\r\n" + general +
             "[Registry]\r\nHKEY_CURRENT_USER\\Software\\Ωμέγα=*\r\nHKEY_CURRENT_USER\\Software\\Davo=Two\r\n"
             "[UninstallKey]\r\n" + entry + "=*\r\n[ActiveX]\r\nC:\\Davo\\ctl.ocx\r\n[Texts]\r\n0=Entfernen?\r\n"},
        {"no files: no servers either; without a name no entry", false, false, false, "",
         "\xEF\xBB\xBF" + general +
             "[Registry]\r\nHKEY_CURRENT_USER\\Software\\Ωμέγα=*\r\nHKEY_CURRENT_USER\\Software\\Davo=Two\r\n"},
        {"an earlier file's entry, texts and later sections stay; its others are this run's to write", false, true,
         false,
         "\xEF\xBB\xBF[Files]\r\nC:\\old.exe\r\n[UninstallKey]\r\n" + entry + "=*\r\nHKEY_LOCAL_MACHINE\\Old=*\r\n"
         "[Later]\r\n; its own form\r\nx=1\r\n[Texts]\r\n3=Ein Text\r\n[ActiveX]\r\nC:\\old.exe\r\n",
         "\xEF\xBB\xBF" + general +
             "[Registry]\r\nHKEY_CURRENT_USER\\Software\\Ωμέγα=*\r\nHKEY_CURRENT_USER\\Software\\Davo=Two\r\n"
             "[UninstallKey]\r\n" + entry + "=*\r\nHKEY_LOCAL_MACHINE\\Old=*\r\n[Texts]\r\n3=Ein Text\r\n"
             "[Later]\r\nx=1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TUninstallINF u;
        u.ProgramName = "Łódź Tools";
        u.AfterUninstall = "C:\\Davo\\after.exe";
        u.AfterUninstallParams = "-x";
        if (c.files) {
            u.Files.Add("C:\\Davo\\ctl.ocx");
            u.Files.Add("C:\\Łódź\\测试.exe");
            u.Folders.Add("C:\\Łódź");
            u.AddActiveX("C:\\Davo\\ctl.ocx");
        }
        // A key written twice keeps one line, the later one, where the
        // first stood: the form data files always had.
        u.RegistryValues.Add("HKEY_CURRENT_USER\\Software\\Davo=One");
        // RegistryKeys lines come before RegistryValues lines in the output, each key followed by
        // "=*", even though the value was added first.
        u.RegistryKeys.Add("HKEY_CURRENT_USER\\Software\\Ωμέγα");
        // The merged line keeps the first key's spelling with the later value:
        // "HKEY_CURRENT_USER\Software\Davo=Two".
        u.RegistryValues.Add("hkey_current_user\\software\\davo=Two");
        if (c.registered) u.UninstallKeyPath = entry;
        if (c.texts) u.Texts.Add("0=Entfernen?");
        EXPECT_EQ(u.DataText(c.earlier), c.expected);
    }
}
