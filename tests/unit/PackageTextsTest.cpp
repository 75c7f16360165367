#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>
#include <string>

#include "CodePage.h"
#include "MessageLines.h"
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
        for (unsigned char c : std::string(line.Default)) EXPECT_FALSE(c < 0x20) << line.Index;
        // The builder knows every line by a key of its own.
        EXPECT_EQ(vqpack::FindMessageLine(vqpack::MessageLineName(line.Index)), line.Index);
    }
    EXPECT_EQ(next, tlTextLineEnd);
}

namespace {

// What must come through a translation as the English has it: the "%s"
// that FillNames fills, a "%" sign left beside them ("%%s Done" shows
// "%50"), the accelerator's "&" and the names vqpack fills in.
std::string Marks(const std::string& text) {
    int names = 0, signs = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "%s") == 0) {
            ++names;
            ++i;
        } else if (text[i] == '%') {
            ++signs;
        }
    }
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return std::to_string(n);
    };
    return "%s x" + std::to_string(names) + ", % x" + std::to_string(signs) + ", & x" + count("&") +
           ", <ProductName> x" + count("<ProductName>") + ", <SetupName> x" + count("<SetupName>");
}

// The key after a caption's "&", in lower case (Latin and Cyrillic letters).
unsigned AcceleratorOf(const std::string& caption) {
    std::size_t at = caption.find('&');
    if (at == std::string::npos || at + 1 >= caption.size()) return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(caption.data() + at + 1);
    unsigned c = b[0] < 0x80   ? b[0]
                 : b[0] < 0xE0 ? (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu)
                               : (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
    if ((c >= 'A' && c <= 'Z') || (c >= 0x410 && c <= 0x42F)) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

}  // namespace

namespace {
// The keys of the /? rows: each first cell up to its "=" or ":" (the
// placeholder after them is translated), in order.
std::vector<std::string> UsageKeys(const std::string& usage) {
    std::vector<std::string> keys;
    for (std::size_t at = 0; at <= usage.size();) {
        std::size_t end = usage.find("\\n", at);
        if (end == std::string::npos) end = usage.size();
        const std::string row = usage.substr(at, end - at);
        const std::size_t tab = row.find("\\t");
        if (tab != std::string::npos) {
            const std::string cell = row.substr(0, tab);
            const std::size_t mark = cell.find_first_of("=:");
            keys.push_back(mark == std::string::npos ? cell : cell.substr(0, mark + 1));
        }
        at = end + 2;
    }
    return keys;
}
}  // namespace

// /? lists every switch and exit code in every language, each in its own
// row of two cells, as the English does.
TEST(PackageTexts, EveryUsageListsEverySwitchAndExitCode) {
    const std::vector<std::string> english = UsageKeys(FindTextLine(tlSetupUsage)->Default);
    for (const char* key : {"/S", "/PASSWORD=", "/LOG=", "/LANG=", "/D=", "/wnd:", "/?", "0", "1", "2", "8", "1618", "3010"})
        EXPECT_NE(std::find(english.begin(), english.end(), key), english.end()) << key;
    for (const char* language : {"de", "fr", "es", "ja", "pl", "ru", "tr", "zh-Hans"}) {
        SCOPED_TRACE(language);
        EXPECT_EQ(UsageKeys(vqpack::FindTranslation(language)->Lines.at(tlSetupUsage)), english);
    }
}

// Every ready translation covers every text with a default, keeps what the
// stub and vqpack fill in, gives each button of a dialog its own key, fits
// the code page it names for CodePage=, and leaves the code page line to
// vqpack.
TEST(PackageTexts, TranslationsAreComplete) {
    for (const char* language : {"de", "fr", "es", "ja", "pl", "ru", "tr", "zh-Hans"}) {
        SCOPED_TRACE(language);
        const vqpack::TTranslation* t = vqpack::FindTranslation(language);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Lines.count(tlCodePage), 0u);
        // Line 2 is "<SetupName>" and 21 a folder name: no words.
        for (int n = 0; n < vqpack::kMessageLineCount; ++n) {
            if (*vqpack::MessageLine(n).Default && n != 2 && n != 21) {
                EXPECT_EQ(t->Lines.count(n), 1u) << "line " << n;
            }
        }
        for (const TTextLineInfo& line : TextLines()) {
            if (*line.Default) {
                EXPECT_EQ(t->Lines.count(line.Index), 1u) << vqpack::MessageLineName(line.Index);
            }
        }
        for (const auto& [n, text] : t->Lines) {
            SCOPED_TRACE("line " + std::to_string(n));
            const TTextLineInfo* added = FindTextLine(n);
            ASSERT_TRUE(n < vqpack::kMessageLineCount || added);
            EXPECT_EQ(Marks(text), Marks(added ? added->Default : vqpack::MessageLine(n).Default));
            // Line breaks are "\n" escapes: a real one would split the line
            // in the package and shift every line after it.
            for (unsigned char c : std::string(text)) EXPECT_FALSE(c < 0x20 && c != '\t');
            // The error for another code page names this one as the fix.
            EXPECT_NO_THROW(vqpack::ValueToCodePage(text, t->CodePage));
        }
        // Yes/No, the licence dialog, the download dialog, the download question.
        for (const std::vector<int>& dialog :
             std::vector<std::vector<int>>{{12, 13},
                                           {tlLicenseYes, tlLicenseNo},
                                           {tlDownloadButton, tlDownloadAbortButton},
                                           {tlDownloadAutomatic, tlDownloadManual, tlDownloadLocal}}) {
            std::set<unsigned> keys;
            for (int n : dialog) keys.insert(AcceleratorOf(t->Lines.at(n)));
            EXPECT_EQ(keys.size(), dialog.size()) << "dialog of line " << dialog[0];
        }
    }
    EXPECT_EQ(vqpack::FindTranslation("DE"), vqpack::FindTranslation("de"));
    EXPECT_EQ(vqpack::FindTranslation("ZH-hans"), vqpack::FindTranslation("zh-Hans"));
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
