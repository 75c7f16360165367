#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/PackageLanguages.h"
#include "storage/PackageTexts.h"

using namespace ux;

namespace {
bool ReadBack(const std::string& bytes, std::vector<TLanguageTable>& tables) {
    return ReadLanguageTables(bytes.data(), bytes.size(), tables);
}
std::vector<std::string> List(const std::string& line) {
    std::vector<std::string> codes;
    EXPECT_TRUE(ParseLanguageList(line, codes)) << line;
    return codes;
}
}  // namespace

// Which table the stub shows: /LANG= first (any case; a code the setup
// does not carry is -1, refused), then the UI language by its primary
// language, Chinese by its script, else the first table.
TEST(PackageLanguages, ChoosesTheTable) {
    const std::vector<std::string> codes = {"de", "fr", "ja", "zh-Hans", "en"};
    const struct {
        const char* wanted;
        std::uint16_t ui;
        int chosen;
    } cases[] = {
        {"", 0x040C, 1},      // French (France)
        {"", 0x0C0C, 1},      // French (Canada): the primary language decides
        {"", 0x0411, 2},      // Japanese
        {"", 0x0809, 4},      // English (United Kingdom)
        {"", 0x0804, 3},      // Chinese (PRC): Simplified
        {"", 0x1004, 3},      // Chinese (Singapore): Simplified
        {"", 0x0404, 0},      // Chinese (Taiwan): Traditional, not carried
        {"", 0x0C04, 0},      // Chinese (Hong Kong): Traditional
        {"", 0x0419, 0},      // Russian: not carried, the first
        {"", 0x0000, 0},      // no UI language at all
        {"ja", 0x040C, 2},    // /LANG= wins over the UI language
        {"FR", 0x0411, 1},    // in any case
        {"zh-hans", 0, 3},
        {"ru", 0x0419, -1},   // not carried: refused, even when it is the UI's
        {"d", 0x0407, -1},    // no prefix match
        {"de,fr", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wanted) + " " + std::to_string(c.ui));
        EXPECT_EQ(ChooseLanguage(codes, c.wanted, c.ui), c.chosen);
    }
}

// Line 96 is a list of codes; one that is damaged must not choose texts.
TEST(PackageLanguages, ListOfCodes) {
    EXPECT_EQ(List(""), std::vector<std::string>{});
    EXPECT_EQ(List("de"), std::vector<std::string>{"de"});
    EXPECT_EQ(List("de,fr,zh-Hans"), (std::vector<std::string>{"de", "fr", "zh-Hans"}));
    for (const char* bad : {",", "de,", ",de", "de,,fr", "de,DE", "de fr", "d\xC3\xA9", "abcdefghijklmnopq"}) {
        SCOPED_TRACE(bad);
        std::vector<std::string> codes;
        EXPECT_FALSE(ParseLanguageList(bad, codes));
    }
}

// VQ_TEXTS round trip, and tables that do not go with the list: each is
// refused with its reason, never read as far as it goes.
TEST(PackageLanguages, TablesRoundTripAndRefusals) {
    const std::vector<TLanguageTable> tables = {{"fr", "Installation\r\n\xC3\xA9t\xC3\xA9\r\n"}, {"ja", std::string(3000, 'x')}};
    const std::string bytes = FormatLanguageTables(tables);
    std::vector<TLanguageTable> back;
    ASSERT_TRUE(ReadBack(bytes, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Code, "fr");
    EXPECT_EQ(back[0].Messages, tables[0].Messages);
    EXPECT_EQ(back[1].Messages, tables[1].Messages);
    EXPECT_TRUE(LanguageTablesMatch({"de", "fr", "ja"}, back));
    EXPECT_TRUE(LanguageTablesMatch({"de", "FR", "ja"}, back));
    EXPECT_FALSE(LanguageTablesMatch({"de", "fr"}, back));
    EXPECT_FALSE(LanguageTablesMatch({"de", "ja", "fr"}, back));
    EXPECT_FALSE(LanguageTablesMatch({"de", "fr", "ja", "es"}, back));
    // The stub's pick checks the same and takes the one table it shows.
    std::string picked;
    EXPECT_TRUE(PickLanguageTable(bytes.data(), bytes.size(), {"de", "fr", "ja"}, 1, picked));
    EXPECT_EQ(picked, tables[0].Messages);
    EXPECT_TRUE(PickLanguageTable(bytes.data(), bytes.size(), {"de", "fr", "ja"}, 2, picked));
    EXPECT_EQ(picked, tables[1].Messages);
    for (const std::vector<std::string>& codes : std::vector<std::vector<std::string>>{
             {"de", "fr"}, {"de", "ja", "fr"}, {"de", "fr", "ja", "es"}}) {
        EXPECT_FALSE(PickLanguageTable(bytes.data(), bytes.size(), codes, 1, picked)) << codes.size();
    }
    // Cut anywhere, a byte more, another start, a count the bytes cannot
    // hold: refused.
    std::string huge = bytes.substr(0, 4) + "\xFF\xFF";
    for (const std::string& bad : {bytes.substr(0, 0), bytes.substr(0, 3), bytes.substr(0, 5), bytes.substr(0, 9),
                                   bytes.substr(0, bytes.size() - 1), bytes + "x", "VQTY" + bytes.substr(4), huge}) {
        SCOPED_TRACE(bad.size());
        EXPECT_FALSE(ReadBack(bad, back));
        EXPECT_FALSE(PickLanguageTable(bad.data(), bad.size(), {"de", "fr", "ja"}, 1, picked));
    }
}

// The settings among the lines stay the first table's whatever language
// is shown; the texts (buttons, the licence, the usage) go with it.
TEST(PackageLanguages, OnlyTextsGoWithTheLanguage) {
    for (int n : {1, 21, static_cast<int>(tlAppendFolderName), static_cast<int>(tlFileFlags),
                  static_cast<int>(tlCodePage), static_cast<int>(tlLanguages)}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(IsLanguageLine(n));
    }
    for (int n : {0, 3, 12, 20, static_cast<int>(tlCancelQuestion), static_cast<int>(tlUninstallQuestion),
                  static_cast<int>(tlSetupUsage)}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(IsLanguageLine(n));
    }
}
