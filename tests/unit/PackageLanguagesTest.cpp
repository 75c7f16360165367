#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/Streams.h"
#include "storage/PackageLanguages.h"
#include "storage/PackageTexts.h"

using namespace ux;

namespace {
std::vector<TLanguageTable> ReadBack(const std::string& bytes) {
    TReadOnlyMemoryStream in(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return ReadLanguageTables(in);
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
    EXPECT_EQ(ParseLanguageList(""), std::vector<std::string>{});
    EXPECT_EQ(ParseLanguageList("de"), std::vector<std::string>{"de"});
    EXPECT_EQ(ParseLanguageList("de,fr,zh-Hans"), (std::vector<std::string>{"de", "fr", "zh-Hans"}));
    for (const char* bad : {",", "de,", ",de", "de,,fr", "de,DE", "de fr", "d\xC3\xA9", "abcdefghijklmnopq"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseLanguageList(bad), EReadError);
    }
}

// VQ_TEXTS round trip, and tables that do not go with the list: each is
// refused with its reason, never read as far as it goes.
TEST(PackageLanguages, TablesRoundTripAndRefusals) {
    const std::vector<TLanguageTable> tables = {{"fr", "Installation\r\n\xC3\xA9t\xC3\xA9\r\n"}, {"ja", std::string(3000, 'x')}};
    const std::string bytes = FormatLanguageTables(tables);
    const std::vector<TLanguageTable> back = ReadBack(bytes);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Code, "fr");
    EXPECT_EQ(back[0].Messages, tables[0].Messages);
    EXPECT_EQ(back[1].Messages, tables[1].Messages);
    EXPECT_EQ(CheckLanguageTables({"de", "fr", "ja"}, back), "");
    EXPECT_NE(CheckLanguageTables({"de", "fr"}, back), "");
    EXPECT_NE(CheckLanguageTables({"de", "ja", "fr"}, back), "");
    // Cut anywhere, a byte more, another start: refused.
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{5}, std::size_t{9}, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(ReadBack(bytes.substr(0, cut)), EReadError);
    }
    EXPECT_THROW(ReadBack(bytes + "x"), EReadError);
    EXPECT_THROW(ReadBack("VQTY" + bytes.substr(4)), EReadError);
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
