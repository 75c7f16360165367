#include <gtest/gtest.h>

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
}
