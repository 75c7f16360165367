#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Translations.h"
#include "storage/PackageTexts.h"
#include "uninstall/UninstallData.h"
#include "uninstall/UninstallReport.h"
#include "uninstall/UninstallTexts.h"

using namespace ux;

// Older packages and data files lack the added lines: they show the
// English texts they always showed, and so does a line left empty.
TEST(PackageTexts, MissingOrEmptyLinesFallBackToTheDefault) {
    std::vector<std::string> lines(tlSetupCompleted + 1);
    lines[tlSetupAborted - 1] = "";
    lines[tlSetupCompleted] = "Fertig.";
    EXPECT_EQ(TextOrDefault(lines, tlSetupCompleted), "Fertig.");
    EXPECT_EQ(TextOrDefault(lines, tlSetupAborted), "Setup aborted.");  // past the end
    EXPECT_EQ(TextOrDefault(lines, tlInformationCaption), "Information");
    EXPECT_EQ(TextOrDefault(std::vector<std::string>(22), tlRemoveQuestion),
              "Do you want setup to remove existing %s from your system before continue? (recommended)");
    // A name is filled in once, as text: a "%s" or "%n" in it stays.
    EXPECT_EQ(FillName("Remove %s now? %s", "A %s %n"), "Remove A %s %n now? %s");
    EXPECT_EQ(FillName("no placeholder", "x"), "no placeholder");
    // Two names in turn: the second never lands inside the first.
    EXPECT_EQ(FillNames("\"%s\" in \"%s\"", {"A %s", "C:\\x"}), "\"A %s\" in \"C:\\x\"");
    EXPECT_EQ(FillNames("one %s", {"a", "b"}), "one a");
    EXPECT_EQ(FillNames("%s and %s", {"a"}), "a and %s");
    // The one table of added lines runs without gaps from the first.
    int next = tlCancelQuestion;
    for (const TTextLineInfo& line : TextLines()) {
        EXPECT_EQ(line.Index, next++);
        // Line breaks are "\n" escapes, in the defaults as in the packages.
        for (unsigned char c : std::string(line.Default)) EXPECT_FALSE(c < 0x20) << line.Name;
    }
    EXPECT_EQ(next, tlTextLineEnd);
}

// Every ready translation covers every text that has a default, keeps the
// placeholders, and leaves the code page line to vqpack.
TEST(PackageTexts, TranslationsAreComplete) {
    for (const char* language : {"de", "fr", "es", "ja"}) {
        SCOPED_TRACE(language);
        const vqpack::TTranslation* t = vqpack::FindTranslation(language);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Lines.count(tlCodePage), 0u);
        // Line breaks are "\n" escapes: a real one would split the line in
        // the package and shift every line after it.
        for (const auto& [n, text] : t->Lines)
            for (unsigned char c : std::string(text)) EXPECT_FALSE(c < 0x20 && c != '\t') << "line " << n;
        for (const TTextLineInfo& line : TextLines()) {
            if (*line.Default == 0) continue;
            SCOPED_TRACE(line.Name);
            ASSERT_EQ(t->Lines.count(line.Index), 1u);
            const std::string text = t->Lines.at(line.Index);
            EXPECT_EQ(text.find("%s") != std::string::npos, std::string(line.Default).find("%s") != std::string::npos);
        }
        for (int n : {22, 24, 25, 26, 27, 28}) EXPECT_EQ(t->Lines.count(n), 1u) << n;
        for (int n : {0, 3, 4, 6, 10, 25, 26})
            EXPECT_NE(std::string(t->Lines.at(n)).find("<ProductName>"), std::string::npos);
    }
    EXPECT_EQ(vqpack::FindTranslation("DE"), vqpack::FindTranslation("de"));
    EXPECT_EQ(vqpack::FindTranslation("xx"), nullptr);
}

// The uninstaller reads the product's texts from the data file's last
// section; the section alone does not make a data file.
TEST(PackageTexts, UninstallerTextsTravelInTheDataFile) {
    const std::string entry =
        "[General]\r\nProgramName=Davo\r\nAfterUninstall=\r\nAfterUninstallParamString=\r\n[UninstallKey]\r\n"
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Davo=*\r\n";
    TUninstallData data = ParseUninstallData(entry +
                                             "[Texts]\r\n44=Möchten Sie %s entfernen?\r\n51=%s ist entfernt.\r\n"
                                             "junk\r\n9999=too far\r\nx=1\r\n");
    EXPECT_TRUE(data.Recognized);
    EXPECT_TRUE(data.Malformed.empty());
    EXPECT_EQ(data.Texts.size(), 2u);
    EXPECT_EQ(data.Texts[tlUninstallQuestion], "Möchten Sie %s entfernen?");
    EXPECT_FALSE(ParseUninstallData("[Texts]\r\n44=x\r\n").Recognized);

    texts::ProductTexts() = data.Texts;
    EXPECT_EQ(FinalNoticeText("Davo", {}, 0), "Davo ist entfernt.");
    std::string partly = FinalNoticeText("Davo", {{TProblemKind::Refused, "C:\\x", ""}}, 0);
    EXPECT_EQ(partly.find("Davo was removed, but"), 0u);  // no translation given: the default
    EXPECT_NE(partly.find("Refused, never removed by the uninstaller:\r\n    C:\\x"), std::string::npos);
    texts::ProductTexts().clear();
    EXPECT_EQ(FinalNoticeText("Davo", {}, 0), "Davo was successfully removed from your computer.");
}

// Which code page a package's texts are read in: only a package with the
// additions bit may say one; anything that is no number is no code page.
TEST(PackageTexts, CodePageOfAPackage) {
    const struct {
        bool additions;
        const char* line30;
        int want;
    } cases[] = {
        {false, "", kSystemCodePage},    {false, "65001", kSystemCodePage},  // a classic writer's own line
        {true, "", kSystemCodePage},     {true, "65001", kUtf8CodePage},
        {true, "932", 932},              {true, "1252", 1252},
        {true, "utf-8", -1},             {true, "0", -1},
        {true, "9999999", -1},           {true, " 932", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line30) + (c.additions ? " with the bit" : " classic"));
        EXPECT_EQ(PackageCodePageOf(c.additions, c.line30), c.want);
    }
}
