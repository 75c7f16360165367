#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/IniText.h"

using namespace ux;

// The setup INF file is read as the profile functions read it: these are the
// answers GetPrivateProfileString gives for the same text.
TEST(IniText, ReadsAsTheProfileFunctions) {
    const std::string text =
        "\xEF\xBB\xBF"
        "outside=1\r\n"
        "[ Davo ]\r\n"
        "  Path  =  C:\\Program Files\\Davo  \r\n"
        "NoEquals\r\n"
        ";Comment=1\r\n"
        "Quoted=\"C:\\a b\"\r\n"
        "Single= 'x' \r\n"
        "Inner=\"C:\\a.exe\" \"%1\"\r\n"
        "Half=\"abc\r\n"
        "Mixed='abc\"\r\n"
        "Empty=\r\n"
        "=no name\r\n"
        "PATH=second\r\n"
        "Url=http://x/?a=b\r\n"
        "[davo]\r\n"
        "Late=in the second section of that name\r\n"
        "[Broken\r\n"
        "[Lf]\nA=1\nB=2\rC=3\r\n\r\n"
        "[Tab\t]\r\n"
        "T=1";
    const TIniText ini(text);
    const struct {
        const char* section;
        const char* key;
        const char* value;  // null: the default
    } cases[] = {
        {"Davo", "Path", "C:\\Program Files\\Davo"},
        {"DAVO", " path ", "C:\\Program Files\\Davo"},  // the first of two, any case
        {"Davo", "NoEquals", nullptr},
        {"Davo", ";Comment", nullptr},
        {"Davo", "Quoted", "C:\\a b"},
        {"Davo", "Single", "x"},
        // The first and last quote go even when they are no pair: a value
        // that must keep them is written with a second pair around it.
        {"Davo", "Inner", "C:\\a.exe\" \"%1"},
        {"Davo", "Half", "\"abc"},
        {"Davo", "Mixed", "'abc\""},
        {"Davo", "Empty", ""},
        {"Davo", "", "no name"},
        {"Davo", "Url", "http://x/?a=b"},
        {"Davo", "Late", nullptr},  // only the first section of a name counts
        {"Davo", "outside", nullptr},
        {"Broken", "A", nullptr},
        {"Lf", "B", "2"},
        {"Lf", "C", "3"},
        {"Tab", "T", "1"},
        {"Missing", "Path", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.key);
        EXPECT_EQ(ini.Value(c.section, c.key, "<default>"), c.value ? c.value : "<default>");
    }
    EXPECT_EQ(ini.Keys("davo"),
              (std::vector<std::string>{"Path", "Quoted", "Single", "Inner", "Half", "Mixed", "Empty", "PATH", "Url"}));
    EXPECT_EQ(ini.Keys("Lf"), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(ini.Keys("Missing").empty());
    EXPECT_TRUE(TIniText().Keys("Davo").empty());
}
