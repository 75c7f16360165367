#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "CodePage.h"
#include "ProjectFile.h"
#include "TestFiles.h"
#include "storage/PackageTexts.h"

using namespace ux;
using namespace ux::vqpack;

// What is converted and what is kept as bytes already in the code page.
TEST(VqpackCodePage, ConvertsUtf8AndKeepsAnsiBytes) {
    const struct {
        const char* what;
        std::string in;
        int codePage;
        std::string out;
    } cases[] = {
        {"ASCII stays", "Hello\\n", 1252, "Hello\\n"},
        {"UTF-8 to 1252",
         "\xC2\xA9 caf\xC3\xA9 Stra\xC3\x9F"
         "e",
         1252,
         "\xA9 caf\xE9 Stra\xDF"
         "e"},
        {"euro sign has its 1252 byte", "\xE2\x82\xAC", 1252, "\x80"},
        {"UTF-8 BOM dropped", "\xEF\xBB\xBFok", 1252, "ok"},
        {"UTF-16LE with BOM", std::string("\xFF\xFE\xE9\x00x\x00", 6), 1252, "\xE9x"},
        {"UTF-16BE with BOM", std::string("\xFE\xFF\x00\xE9\x00x", 6), 1252, "\xE9x"},
        {"bytes in 1252 kept", "caf\xE9", 1252, "caf\xE9"},
        {"Japanese to 932", "\xE6\x97\xA5\xE6\x9C\xAC", 932, "\x93\xFA\x96\x7B"},
        {"Shift-JIS bytes kept", "\x93\xFA\x96\x7B", 932, "\x93\xFA\x96\x7B"},
        {"Cyrillic to 1251", "\xD0\x96", 1251, "\xC6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ToCodePage(c.in, c.codePage), c.out);
    }
    // The list command shows what the stub shows.
    EXPECT_EQ(FromCodePage("\xA9 caf\xE9", 1252), "\xC2\xA9 caf\xC3\xA9");
    EXPECT_EQ(FromCodePage("\x93\xFA\x96\x7B", 932), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(FromCodePage("\xC3\xA9", 1252), "\xC3\x83\xC2\xA9");  // a raw UTF-8 licence, as it looks
}

TEST(VqpackCodePage, UnrepresentableCharacterNamesItsLine) {
    try {
        ToCodePage("line one\nline two \xCE\xA9 here\n", 1252);
        FAIL() << "converted";
    } catch (const ECodePageError& e) {
        EXPECT_EQ(e.Line(), 2);
        EXPECT_NE(e.Message().find("U+03A9"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("1252"), std::string::npos);
    }
    // A broken byte after a BOM is named by its own line, past valid
    // non-ASCII text before it.
    try {
        ToCodePage("\xEF\xBB\xBF\xC3\xA9\nok\n\xC3(\n", 1252);
        FAIL() << "converted";
    } catch (const ECodePageError& e) {
        EXPECT_EQ(e.Line(), 3) << e.Message();
    }
    EXPECT_TRUE(IsKnownCodePage(932));
    EXPECT_FALSE(IsKnownCodePage(12345));
}

namespace {
struct Project {
    TempDir dir;
    TPackageProject Parse(const std::string& text) {
        test::WriteFileBytes(dir.File("a.txt"), "a");
        return ParseProject(text, dir.File("p.ini"));
    }
    std::string Error(const std::string& text) {
        try {
            Parse(text);
        } catch (const EProjectError& e) {
            return e.what();
        }
        return "accepted";
    }
};
const char* const kBase = "[Messages]\nProductName=Caf\xC3\xA9\n[Folders]\n0=C:\\Caf\xC3\xA9\n[Files]\na.txt=a.txt\n";
}  // namespace

// The project's texts, the licence and the stored names reach the package
// in its code page, which the package then records; a project of plain
// bytes builds as before, without the record.
TEST(VqpackCodePage, ProjectTextsLicenceAndNames) {
    Project p;
    TPackageProject utf8 = p.Parse(kBase);
    EXPECT_EQ(utf8.Messages[1], "Caf\xE9");
    EXPECT_EQ(utf8.Messages[0], "Caf\xE9 Setup");
    EXPECT_EQ(utf8.Setup.Folders[0], "C:\\Caf\xE9");
    ASSERT_GT(utf8.Messages.size(), static_cast<std::size_t>(tlCodePage));
    EXPECT_EQ(utf8.Messages[tlCodePage], "1252");

    TPackageProject ansi = p.Parse("[Messages]\nProductName=Caf\xE9\n[Folders]\n0=C:\\x\n[Files]\na.txt=a.txt\n");
    EXPECT_EQ(ansi.Messages[1], "Caf\xE9");
    // Nothing converted, no code page asked for: the 22 lines of before.
    const std::string joined = JoinMessages(ansi.Messages);
    EXPECT_EQ(std::count(joined.begin(), joined.end(), '\n'), 22);

    test::WriteFileBytes(p.dir.File("lic.txt"), "\xC2\xA9 2026\r\nZeile zwei\r\n");
    TPackageProject lic = p.Parse(std::string("[Package]\nLicenseFile=lic.txt\n") + kBase +
                                  "\xC3\xA9t\xC3\xA9.txt=a.txt\n");
    EXPECT_EQ(lic.Messages[20], "\xA9 2026\\nZeile zwei\\n");
    EXPECT_EQ(lic.Files.back().Name, "\xE9t\xE9.txt");

    TPackageProject ja = p.Parse(
        "[Package]\nLanguage=ja\n[Messages]\nProductName=\xE6\x97\xA5\xE6\x9C\xAC\n[Folders]\n0=C:\\x\n[Files]\n"
        "a.txt=a.txt\n");
    EXPECT_EQ(ja.CodePage, 932);
    EXPECT_EQ(ja.Messages[1], "\x93\xFA\x96\x7B");
    EXPECT_EQ(ja.Messages[tlCodePage], "932");
    EXPECT_EQ(ja.Messages[12], "\x82\xCD\x82\xA2(&Y)");  // the translation, in 932

    // The project's own line wins over the translation.
    TPackageProject de = p.Parse(
        "[Package]\nLanguage=de\n[Messages]\nProductName=x\nCancelButton=Stopp\n[Folders]\n"
        "0=C:\\x\n[Files]\na.txt=a.txt\n");
    EXPECT_EQ(de.Messages[tlSetupCompleted], "Die Installation ist abgeschlossen.");
    EXPECT_EQ(de.Messages[14], "Stopp");
    EXPECT_EQ(de.Messages[13], "&Nein");
}

TEST(VqpackCodePage, RefusalsNameTheFileAndLine) {
    Project p;
    const std::string ini = p.dir.File("p.ini");
    EXPECT_EQ(p.Error("[Messages]\nProductName=x\nWelcomeText=Gr\xC3\xBC\xC3\x9F \xCE\xA9\n[Folders]\n0=C:\\x\n"
                      "[Files]\na.txt=a.txt\n"),
              ini + ":3: the character U+03A9 \"\xCE\xA9\" cannot be written in code page 1252");
    test::WriteFileBytes(p.dir.File("lic.txt"), "ok\nok\n\xE2\x84\xA2 ok\n\xE2\x98\x83\n");
    std::string e = p.Error(std::string("[Package]\nLicenseFile=lic.txt\n") + kBase);
    EXPECT_EQ(e.find(p.dir.File("lic.txt") + ":4: the character U+2603"), 0u) << e;
    // Japanese text cannot go into a German package.
    EXPECT_NE(p.Error("[Package]\nLanguage=de\n[Messages]\nProductName=\xE6\x97\xA5\n[Folders]\n0=C:\\x\n[Files]\n"
                      "a.txt=a.txt\n")
                  .find(":4: the character U+65E5"),
              std::string::npos);
    EXPECT_NE(p.Error(std::string("[Package]\nLanguage=xx\n") + kBase).find(":2: Language must be one of"),
              std::string::npos);
    EXPECT_NE(p.Error(std::string("[Package]\nCodePage=4242\n") + kBase).find("not known"), std::string::npos);
    EXPECT_NE(p.Error("[Messages]\nProductName=x\nCodePage=932\n[Files]\na.txt=a.txt\n").find("[Package] CodePage="),
              std::string::npos);
    // A value that starts with the bytes of a byte-order mark keeps them: a
    // stored name must not lose its first character after it was checked
    // ("\xEF\xBB\xBF=." would have stored "\a.txt", outside its folder).
    for (const char* tail : {"\xEF\xBB\xBF=.\n", "\xEF\xBB\xBFx.txt=a.txt\n"}) {
        SCOPED_TRACE(tail);
        EXPECT_NE(p.Error(kBase + std::string(tail)).find(":7: \"\xEF\xBB\xBF"), std::string::npos)
            << p.Error(kBase + std::string(tail));
    }
    EXPECT_NE(p.Error(std::string("[Messages]\nProductName=\xEF\xBB\xBFx\n[Files]\na.txt=a.txt\n")).find("U+FEFF"),
              std::string::npos);
    // In a project of code-page bytes, "\xFE\xFF" and "\xFF\xFE" are letters
    // (thorn, y with diaeresis), not a UTF-16 mark.
    for (const char* name : {"\xFE\xFF", "\xFF\xFEx.txt"}) {
        TPackageProject ansi = p.Parse(std::string("[Messages]\nProductName=x\n[Folders]\n0=C:\\x\n[Files]\n") + name +
                                       "=a.txt\n");
        EXPECT_EQ(ansi.Files.back().Name, name);
    }
}
