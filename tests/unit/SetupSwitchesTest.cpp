/*
 * Checks ParseSetupSwitches against command lines that deployment tools and hosting programs
 * write, and checks CheckTargetFolderSwitch and NormalTargetFolder against target folder strings.
 * Each table is walked under SCOPED_TRACE, so a failure names its input line. Refused lines have
 * only their validity, silent flag and error text checked, then skip the other field checks.
 * Arguments after the package are not refusals: they go to Extra with a reason in ExtraError, and
 * the package decides whether they matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/SetupSwitches.h"

using namespace ux;

// The command lines deployment tools and hosting programs write, and the
// ones the setup must refuse rather than half-follow.
TEST(SetupSwitches, CommandLines) {
    // One row per command line. A null target or password means that switch must be absent, and
    // error is a fragment that must appear in Error.
    const struct {
        const char* line;
        bool valid;
        bool silent;
        const char* package;
        const char* target;  // null: no /D=
        const char* password;
        const char* log;
        const char* error;  // part of the refusal
    } cases[] = {
        {"setup.exe", true, false, "", nullptr, nullptr, "", ""},
        {"\"C:\\My Setups\\setup.exe\" /S", true, true, "", nullptr, nullptr, "", ""},
        {"setup.exe /s /D=C:\\Program Files\\Two Words", true, true, "", "C:\\Program Files\\Two Words", nullptr, "",
         ""},
        {"setup.exe /S /LOG=C:\\logs\\x.log /PASSWORD=\"two words\" /D=C:\\P  ", true, true, "", "C:\\P", "two words",
         "C:\\logs\\x.log", ""},
        {"setup.exe /wnd:123 /S pkg.exe /D=D:\\x", true, true, "pkg.exe", "D:\\x", nullptr, "", ""},
        {"setup.exe \"C:\\pkg dir\\p.exe\"", true, false, "C:\\pkg dir\\p.exe", nullptr, nullptr, "", ""},
        // A /D= inside a quoted path is part of the path.
        {"setup.exe \"C:\\a /D=b\\p.exe\"", true, false, "C:\\a /D=b\\p.exe", nullptr, nullptr, "", ""},
        {"setup.exe /S \"/D=C:\\Program Files\\X\"", true, true, "", "C:\\Program Files\\X", nullptr, "", ""},
        {"setup.exe \"/D=C:\\X\" /S", false, true, "", nullptr, nullptr, "", "must be the last"},
        {"setup.exe /PASSWORD=", true, false, "", nullptr, "", "", ""},
        {"setup.exe /Q", false, false, "", nullptr, nullptr, "", "Unknown switch \"/Q\""},
        {"setup.exe /S /SILENT", false, true, "", nullptr, nullptr, "", "Unknown switch"},
        // Past the package: kept aside (below), never acted on.
        {"setup.exe pkg.exe /S", true, false, "pkg.exe", nullptr, nullptr, "", ""},
        {"setup.exe a.exe b.exe", true, false, "a.exe", nullptr, nullptr, "", ""},
        {"setup.exe /S /wnd:5", false, true, "", nullptr, nullptr, "", "must come first"},
        {"setup.exe /D=", false, false, "", "", nullptr, "", "needs a folder"},
        {"setup.exe /LOG=", false, false, "", nullptr, nullptr, "", "needs a file"},
        {"setup.exe /LANG=", false, false, "", nullptr, nullptr, "", "needs a language code"},
        // A log path with blanks, quoted either way (deployment tools write both).
        {"setup.exe /S /LOG=\"C:\\My Logs\\x.log\"", true, true, "", nullptr, nullptr, "C:\\My Logs\\x.log", ""},
        {"setup.exe /S \"/LOG=C:\\My Logs\\x.log\"", true, true, "", nullptr, nullptr, "C:\\My Logs\\x.log", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TSetupSwitches s = ParseSetupSwitches(c.line);
        EXPECT_EQ(s.Valid, c.valid) << s.Error;
        EXPECT_EQ(s.Silent, c.silent);
        // find with an empty fragment returns 0, so rows with "" pass whatever Error holds. Only a
        // non-empty fragment limits the text.
        EXPECT_NE(s.Error.find(c.error), std::string::npos) << s.Error;
        if (!c.valid) continue;
        EXPECT_EQ(s.PackagePath, c.package);
        // Presence is checked through the Has flags. That is how /PASSWORD= with nothing after it
        // counts as present with an empty value, while an empty /D= refuses the line.
        EXPECT_EQ(s.HasTargetFolder, c.target != nullptr);
        if (c.target) {
            EXPECT_EQ(s.TargetFolder, c.target);
        }
        EXPECT_EQ(s.HasPassword, c.password != nullptr);
        if (c.password) {
            EXPECT_EQ(s.Password, c.password);
        }
        EXPECT_EQ(s.LogFile, c.log);
    }
    // Arguments after the package are the package's to judge: kept with the
    // reason a package that does not ignore them gives.
    const struct {
        const char* line;
        std::vector<std::string> extra;
        const char* error;
    } late[] = {
        {"setup.exe pkg.exe /S", {"/S"}, "before the package"},
        {"setup.exe a.exe b.exe /LOG=x", {"b.exe", "/LOG=x"}, "Only one package"},
        {"setup.exe \"\" extra", {"extra"}, "Only one package"},
        {"setup.exe /S pkg.exe /D=C:\\A B", {}, ""},
    };
    // Every line here stays valid. The late arguments show up only in Extra, with ExtraError
    // giving the reason a package that does not ignore them reports.
    for (const auto& c : late) {
        SCOPED_TRACE(c.line);
        TSetupSwitches l = ParseSetupSwitches(c.line);
        EXPECT_TRUE(l.Valid) << l.Error;
        // In the last row /D= after the package is still taken as the target and takes the
        // blank-containing rest of the line, so Extra stays empty.
        EXPECT_EQ(l.Extra, c.extra);
        EXPECT_NE(l.ExtraError.find(c.error), std::string::npos) << l.ExtraError;
    }
    // A program path with blanks, unquoted, as CreateProcess allows it.
    TSetupSwitches s = ParseSetupSwitches("C:\\My Setups\\setup.exe /S", "C:\\My Setups\\setup.exe");
    EXPECT_TRUE(s.Valid);
    EXPECT_TRUE(s.Silent);
    EXPECT_TRUE(ParseSetupSwitches("setup.exe /?").Help);
    // The /wnd: value is kept as text, so abc is accepted.
    TSetupSwitches host = ParseSetupSwitches("setup.exe /wnd:abc pkg.exe");
    EXPECT_TRUE(host.HasHostWindow);
    EXPECT_EQ(host.HostWindow, "abc");
    EXPECT_EQ(host.PackagePath, "pkg.exe");
    // /LANG= in any case; whether the package carries the language is the
    // package's to say.
    TSetupSwitches lang = ParseSetupSwitches("setup.exe /s /lang=FR /D=C:\\X");
    EXPECT_TRUE(lang.Valid) << lang.Error;
    EXPECT_TRUE(lang.HasLanguage);
    EXPECT_EQ(lang.Language, "FR");
    EXPECT_EQ(lang.TargetFolder, "C:\\X");
}

// Forbidden folders match regardless of case, and their subfolders match too, but only at a folder
// boundary: C:\windowsapps is accepted. Roots are refused for a drive or a server share, with or
// without trailing separators.
TEST(SetupSwitches, TargetFolderChecks) {
    const std::vector<std::string> forbidden = {"C:\\windows", "C:\\windows\\system32"};
    const struct {
        const char* folder;
        const char* refusal;  // "" = accepted
    } cases[] = {
        {"C:\\Program Files\\Two Words", ""},
        {"c:/apps/tool/", ""},
        {"\\\\server\\share\\apps", ""},
        {"C:\\", "root"},
        {"C:", "root"},
        {"D:\\\\", "root"},
        {"\\\\server\\share", "root"},
        {"apps\\tool", "not a full path"},
        {"\\apps", "not a full path"},
        {"C:\\apps\\..\\windows", "\"..\""},
        {"C:\\WINDOWS", "Windows folder"},
        {"C:\\Windows\\System32\\x", "Windows folder"},
        {"C:\\windowsapps", ""},
        {"C:\\a|b", "character"},
        {"C:\\a:b", "colon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string why = CheckTargetFolderSwitch(c.folder, forbidden);
        // An empty refusal means the folder must be accepted with an empty reason, and otherwise
        // the reason must contain the fragment.
        if (*c.refusal == 0) EXPECT_EQ(why, "");
        else EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
    // Forward slashes become backslashes and repeated separators collapse, except the leading pair
    // of a UNC path, and the result ends in exactly one backslash.
    EXPECT_EQ(NormalTargetFolder("C:/Program Files//Two Words"), "C:\\Program Files\\Two Words\\");
    EXPECT_EQ(NormalTargetFolder("\\\\srv\\share\\x\\\\"), "\\\\srv\\share\\x\\");
}

// A scope switch may repeat. Asking for all users and the current user together refuses the line
// in either order, and the misspelt /ALLUSER is an unknown switch.
TEST(SetupSwitches, ScopeSwitches) {
    const struct {
        const char* line;
        bool valid, allUsers, currentUser;
    } cases[] = {
        {"setup.exe /S /ALLUSERS", true, true, false},
        {"setup.exe /currentuser /S /D=C:\\Users\\me\\App", true, false, true},
        {"setup.exe /ALLUSERS /ALLUSERS", true, true, false},
        {"setup.exe /ALLUSERS /CURRENTUSER", false, false, false},
        {"setup.exe /CURRENTUSER /allusers", false, false, false},
        {"setup.exe /ALLUSER", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const TSetupSwitches s = ParseSetupSwitches(c.line);
        EXPECT_EQ(s.Valid, c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(s.AllUsers, c.allUsers);
        EXPECT_EQ(s.CurrentUser, c.currentUser);
    }
}
