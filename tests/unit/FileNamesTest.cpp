#include <gtest/gtest.h>

#include <string>

#include "base/FileNames.h"

using namespace ux;

// One table for the rule the stub, `vqpack build`, `vqpack extract` and
// `vqpack stg extract` share. `says` is a piece of the reason, empty for a
// name that is accepted.
TEST(FileNames, StoredNameCases) {
    using namespace std::string_literals;
    const struct {
        std::string name;
        const char* says;
    } cases[] = {
        {"a.txt", ""},
        {"sub\\file.txt", ""},
        {"fsub/x.txt", ""},  // a slash separates folders like a backslash
        {"a b\\c.d.txt", ""},
        {"..name", ""},
        {"console.txt", ""},
        {"com10.txt", ""},
        {"COMx", ""},
        {std::string(255, 'n'), ""},
        {"sub\\" + std::string(255, 'n'), ""},
        {"caf\xE9.txt", ""},  // ANSI letters are letters
        // Windows counts UTF-16 units, not bytes: 200 Greek letters are 400
        // bytes but fit; 128 characters past U+FFFF are 256 units.
        {[] {
             std::string s;
             for (int i = 0; i < 200; ++i) s += "\xCE\xA9";
             return s;
         }(),
         ""},
        {[] {
             std::string s;
             for (int i = 0; i < 85; ++i) s += "\xE6\xB5\x8B";
             return s;
         }(),
         ""},
        {[] {
             std::string s;
             for (int i = 0; i < 128; ++i) s += "\xF0\x9F\x98\x80";
             return s;
         }(),
         "longer than 255"},
        {[] {
             std::string s;
             for (int i = 0; i < 256; ++i) s += "\xCE\xA9";
             return s;
         }(),
         "longer than 255"},
        {"", "empty"},
        {"good\0bad.exe"s, "NUL"},
        {"sub\\x\0"s, "NUL"},
        {"\\abs.txt", "absolute"},
        {"/abs.txt", "absolute"},
        {"C:x.txt", "colon"},
        {"f.txt:stream", "colon"},
        {"..\\x.txt", "\"..\""},
        {"sub/../../x", "\"..\""},
        {".\\a", "\".\""},
        {"a\\\\b", "empty part"},
        {"sub\\", "empty part"},
        {std::string(256, 'n'), "longer than 255"},
        {"sub\\" + std::string(300, 'n') + "\\x", "longer than 255"},
        {"x. ", "dot or a blank"},
        {"x.", "dot or a blank"},
        {"...\\x", "dot or a blank"},
        {".. \\x", "dot or a blank"},
        {"a?b", "cannot hold"},
        {"tab\there", "cannot hold"},
        {"esc\x1b[2J", "cannot hold"},
        {"CON", "device"},
        {"sub\\nul.txt", "device"},
        {"AUX", "device"},
        {"aux .txt", "device"},
        {"com1.log", "device"},
        {"LPT9", "device"},
        {"COM\xB9", "device"},          // COM superscript one, ANSI
        {"com\xB2.txt", "device"},      // superscript two
        {"LPT\xB3", "device"},          // superscript three
        {"COM\xC2\xB9.txt", "device"},  // the same as UTF-8
        {"CONOUT$", "device"},
        {"clock$.txt", "device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        std::string why = CheckStoredName(c.name);
        if (*c.says == '\0') {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
        }
    }
}

TEST(FileNames, OnePartRefusesSeparatorsAndSlashesBecomeBackslashes) {
    EXPECT_EQ(CheckNamePart("plain.txt"), "");
    for (const char* part : {"sub/x", "sub\\x", "nul.txt", "AUX", "x. ", "..", "c:x"})
        EXPECT_NE(CheckNamePart(part), "") << part;
    EXPECT_EQ(BackslashName("fsub/deeper/x.txt"), "fsub\\deeper\\x.txt");
}

TEST(FileNames, LongPathsTakeThePrefixOnlyInTheirPlainForm) {
    const std::string deep = "C:\\Program Files\\" + std::string(240, 'x');
    const std::string share = "\\\\server\\share\\" + std::string(240, 'y') + "\\f.txt";
    struct Case {
        std::string path, expected;
    } cases[] = {
        {"C:\\Program Files\\App\\app.exe", "C:\\Program Files\\App\\app.exe"},  // short: as it is
        {deep + "\\app.exe", "\\\\?\\" + deep + "\\app.exe"},
        {deep + "\\", "\\\\?\\" + deep + "\\"},  // a folder with its separator
        {share, "\\\\?\\UNC\\server\\share\\" + std::string(240, 'y') + "\\f.txt"},
        // Forms the prefix would pass on unnormalised stay as they are.
        {deep + "/app.exe", deep + "/app.exe"},
        {deep + "\\..\\app.exe", deep + "\\..\\app.exe"},
        {deep + "\\.\\app.exe", deep + "\\.\\app.exe"},
        {deep + "\\\\app.exe", deep + "\\\\app.exe"},
        {deep + "\\app.exe.", deep + "\\app.exe."},
        {deep + " \\app.exe", deep + " \\app.exe"},
        {"\\\\?\\" + deep, "\\\\?\\" + deep},  // already prefixed
        {"\\\\.\\" + deep, "\\\\.\\" + deep},  // a device
        {"relative\\" + deep, "relative\\" + deep},
    };
    for (const Case& c : cases) EXPECT_EQ(LongPathForm(c.path), c.expected) << c.path;
}

TEST(FileNames, LongPathsAreRefusedOnlyWhereTheSystemTakesNone) {
    struct Case {
        std::size_t longest;
        TLongPathSupport system;
        bool takes;
    } cases[] = {
        {259, {}, true},                     // within the limit: every system
        {260, {}, false},                    // before Windows 10 1607
        {260, {true, false, false}, false},  // the setting is off
        {300, {true, true, false}, true},    // the setting is on
        {300, {false, false, true}, true},   // Wine takes them unasked
    };
    for (const Case& c : cases) EXPECT_EQ(SystemTakesPath(c.longest, c.system), c.takes) << c.longest;
}
