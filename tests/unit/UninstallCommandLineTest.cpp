#include <gtest/gtest.h>

#include "uninstall/UninstallCommandLine.h"

using namespace ux;

TEST(UninstallCommandLine, AcceptsWhatSetupRegistersAndNothingElse) {
    const struct {
        const char* line;
        bool valid;
        bool silent;
        const char* dataFile;  // when valid
    } cases[] = {
        // the registered strings: two blanks after the program, one at the end
        {"\"C:\\Windows\\system32\\uxUninst.exe\"  \"C:\\Program Files\\X\\X.del\" ", true, false,
         "C:\\Program Files\\X\\X.del"},
        {"\"C:\\Windows\\system32\\uxUninst.exe\"  /silent \"C:\\Program Files\\X\\X.del\" ", true, true,
         "C:\\Program Files\\X\\X.del"},
        {"C:\\WINDOWS\\SYSTEM\\uxUninst.exe  C:\\Davo\\Davo.del ", true, false, "C:\\Davo\\Davo.del"},
        {"C:\\S\\uxUninst.exe  /SILENT C:\\Davo\\Davo.del", true, true, "C:\\Davo\\Davo.del"},
        {"uxUninst.exe\t\"C:\\a b\\c.del\"", true, false, "C:\\a b\\c.del"},
        // a quoted path that looks like a switch is a path
        {"u.exe \"/silent\"", true, false, "/silent"},
        // a folder path ending in a backslash keeps it; the quote after it is no escape
        {"u.exe \"C:\\a b\\\" ", true, false, "C:\\a b\\"},
        // refused: no data file, unknown switches, extra arguments, wrong order
        {"\"C:\\Windows\\system32\\uxUninst.exe\"", false, false, ""},
        {"\"C:\\Windows\\system32\\uxUninst.exe\"   ", false, false, ""},
        {"u.exe /silent", false, true, ""},
        {"u.exe \"\"", false, false, ""},
        {"u.exe /silent \"  \"", false, true, ""},
        {"u.exe /quiet C:\\x.del", false, false, ""},
        {"u.exe -silent C:\\x.del", false, false, ""},
        {"u.exe /silent /x C:\\x.del", false, true, ""},
        {"u.exe /silent /silent C:\\x.del", false, true, ""},
        {"u.exe C:\\x.del /silent", false, true, ""},
        {"u.exe C:\\Program Files\\X\\X.del", false, false, ""},
        {"u.exe \"C:\\x.del\" \"C:\\y.del\"", false, false, ""},
        {"", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TUninstallArgs a = ParseUninstallCommandLine(c.line);
        EXPECT_EQ(a.Valid, c.valid);
        EXPECT_EQ(a.Silent, c.silent);
        if (c.valid) {
            EXPECT_EQ(a.DataFile, c.dataFile);
            EXPECT_TRUE(a.Error.empty());
        } else {
            EXPECT_FALSE(a.Error.empty());
        }
    }
}

TEST(UninstallCommandLine, ProgramPathWithBlanksStartedUnquoted) {
    const std::string program = "C:\\My System\\uxUninst.exe";
    TUninstallArgs a = ParseUninstallCommandLine("C:\\My System\\uxUninst.exe /silent C:\\P\\P.del", program);
    EXPECT_TRUE(a.Valid) << a.Error;
    EXPECT_TRUE(a.Silent);
    EXPECT_EQ(a.DataFile, "C:\\P\\P.del");
    // Quoted as registered, or another program's name: as before.
    EXPECT_TRUE(ParseUninstallCommandLine("\"C:\\My System\\uxUninst.exe\"  C:\\P.del ", program).Valid);
    EXPECT_FALSE(ParseUninstallCommandLine("C:\\My System\\uxUninst.exe2 C:\\P.del", program).Valid);
    EXPECT_FALSE(ParseUninstallCommandLine("C:\\My System\\uxUninst.exe C:\\P.del", "").Valid);
}
