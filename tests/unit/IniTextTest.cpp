/*
 * TIniText parses a setup text once and answers lookups the way GetPrivateProfileString answers
 * them for the same text, and WithProfileLine sets or removes one key and returns the whole text
 * with the other lines as they stood. The second test reads each rewritten text back through
 * TIniText, so writer and reader are held to the same rules.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/IniText.h"

using namespace ux;

// The setup INF file is read as the profile functions read it: these are the
// answers GetPrivateProfileString gives for the same text.
TEST(IniText, ReadsAsTheProfileFunctions) {
    // Mixes CRLF, lone LF and lone CR line ends, leading bytes before the first line, a key before
    // any section, a comment, several quotings, a repeated key in other case, a second section of
    // the same name, an unclosed header and a last line with no break.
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
    // Sections and keys match in any case and with blanks or tabs trimmed; a value is trimmed,
    // then loses its first and last character when both are the same quote mark, so "Half" and
    // "Mixed" keep theirs.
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
    // Key names come as written, in file order, from the first section of the name only; the
    // repeated PATH is listed again, while lines with no "=", comments and the empty name are not.
    EXPECT_EQ(ini.Keys("davo"),
              (std::vector<std::string>{"Path", "Quoted", "Single", "Inner", "Half", "Mixed", "Empty", "PATH", "Url"}));
    EXPECT_EQ(ini.Keys("Lf"), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(ini.Keys("Missing").empty());
    EXPECT_TRUE(TIniText().Keys("Davo").empty());
}

// Output lines always end in CRLF. A new key goes after its section's last line that is not blank,
// an existing one is replaced where it stands and its later copies dropped, and a removal that
// empties the section drops the header and its blank line too.
TEST(IniText, OneLineSetOrRemovedAndTheRestAsItStood) {
    const std::string icon = "C:\\Program Files\\Ωμέγα\\app.exe,0";
    struct Case {
        const char* name;
        std::string text;
        const std::string* value;
        std::string expected;
    };
    const Case cases[] = {
        {"empty file", "", &icon, "[Uninstall Icons]\r\nΩμέγα=" + icon + "\r\n"},
        {"new key ends its section, before the next one",
         "; kept\r\n[Uninstall Icons]\r\nA=1\r\n\r\n[Other]\r\nΩμέγα=x\r\n", &icon,
         "; kept\r\n[Uninstall Icons]\r\nA=1\r\nΩμέγα=" + icon + "\r\n\r\n[Other]\r\nΩμέγα=x\r\n"},
        {"a section of another case, a key with blanks; later copies go",
         "[uninstall icons]\n Ωμέγα = old\nB=2\nΩμέγα=older\n", &icon,
         "[uninstall icons]\r\nΩμέγα=" + icon + "\r\nB=2\r\n"},
        {"last line without its break", "[Uninstall Icons]\r\nA=1", &icon,
         "[Uninstall Icons]\r\nA=1\r\nΩμέγα=" + icon + "\r\n"},
        {"removed, the section keeps its other lines", "[Uninstall Icons]\r\nΩμέγα=x\r\nA=1\r\n[Z]\r\n", nullptr,
         "[Uninstall Icons]\r\nA=1\r\n[Z]\r\n"},
        {"removed with the section it leaves empty", "[X]\r\nk=v\r\n[Uninstall Icons]\r\nΩμέγα=x\r\n\r\n[Z]\r\nz=1\r\n",
         nullptr, "[X]\r\nk=v\r\n[Z]\r\nz=1\r\n"},
        {"a comment that looks like the key stays", "[Uninstall Icons]\r\n;Ωμέγα=x\r\n", nullptr,
         "[Uninstall Icons]\r\n;Ωμέγα=x\r\n"},
        {"nothing to remove changes nothing", "[Other]\r\nΩμέγα=x\r\n", nullptr, "[Other]\r\nΩμέγα=x\r\n"},
    };
    // Section and key match the rows above, so each row shows only the change to its text.
    for (const Case& c : cases) {
        const std::string out = WithProfileLine(c.text, "Uninstall Icons", "Ωμέγα", c.value);
        EXPECT_EQ(out, c.expected) << c.name;
        // What the reader makes of the result is what was asked for.
        EXPECT_EQ(TIniText(out).Value("Uninstall Icons", "Ωμέγα", "-"), c.value ? *c.value : std::string("-"))
            << c.name;
    }
}
