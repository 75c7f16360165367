/*
 * Runs the parsers for the setup INF file's values on tables of lines: registry lines with their
 * markers, integers and booleans, hex data lists, command-line quoting, shortcut lines, INI entry
 * keys and the folder ids used for shortcuts. Each table row gives an input and every field the
 * parser must produce, so a change to one rule shows as the rows it breaks.
 */
#include <gtest/gtest.h>

#include "install/utsINFFiles.h"

using namespace ux;

namespace {

// A refused line's expected fields are placeholders that the test never compares.
struct RegCase {
    const char* line;
    bool ok;
    TRegMarker marker;
    const char* key;
    const char* name;
    TRegDataKind kind;
    const char* data;
};

}  // namespace

// Markers -(uk), -(uv), -(dk) and -(dv) count only in lower case; the key path runs to the first
// ":" or "=", the value name to the first "=", and blanks around both are trimmed. Data keeps any
// later "=", a "dword:" prefix makes DWord, and "hex:" in any case makes Binary with the prefix
// and following blank removed. A line with no "=" or with an empty or blank key path is refused.
TEST(InfGrammar, RegistryLines) {
    using M = TRegMarker;
    using K = TRegDataKind;
    const RegCase cases[] = {
        {"-(uk)Software\\Davo\\Tools:Path=<ProgramFilesDir>\\Davo", true, M::UninstallKey, "Software\\Davo\\Tools",
         "Path", K::String, "<ProgramFilesDir>\\Davo"},
        {"-(uv)Software\\A : Size = dword:16", true, M::UninstallValue, "Software\\A", "Size", K::DWord, "16"},
        {"-(dk)Software\\A=", true, M::DeleteKey, "Software\\A", "", K::String, ""},
        {"-(dv)Software\\A:Old=", true, M::DeleteValue, "Software\\A", "Old", K::String, ""},
        // markers are matched with their exact case; an unknown one stays in the key
        {"-(UK)Software\\A=x", true, M::None, "-(UK)Software\\A", "", K::String, "x"},
        {"Software\\A:Bin=HEX:01,ff, 10", true, M::None, "Software\\A", "Bin", K::Binary, "01,ff, 10"},
        {"Software\\A:Bin=hex: 0A", true, M::None, "Software\\A", "Bin", K::Binary, "0A"},
        {"Software\\A=default text", true, M::None, "Software\\A", "", K::String, "default text"},
        {"Software\\A:Url=http://x/y=z", true, M::None, "Software\\A", "Url", K::String, "http://x/y=z"},
        // the first ":" ends the key path, so a default value with a colon has no "=" left
        {"Software\\Davo=C:\\x", false, M::None, "", "", K::String, ""},
        {"Software\\A:Name", false, M::None, "", "", K::String, ""},
        {"NoEquals", false, M::None, "", "", K::String, ""},
        // an empty key path would address the root key itself
        {"-(dk)=", false, M::None, "", "", K::String, ""},
        {" :Name=1", false, M::None, "", "", K::String, ""},
    };
    for (const RegCase& c : cases) {
        SCOPED_TRACE(c.line);
        TRegistryLine r;
        ASSERT_EQ(ParseRegistryLine(c.line, r), c.ok);
        // Fields are compared only for accepted lines.
        if (!c.ok) continue;
        EXPECT_EQ(r.Marker, c.marker);
        EXPECT_EQ(r.KeyPath, c.key);
        EXPECT_EQ(r.ValueName, c.name);
        EXPECT_EQ(r.Kind, c.kind);
        EXPECT_EQ(r.Data, c.data);
    }
}

// Decimal with a sign, "$" and "0x" hex are accepted; hex wraps into 32 bits, so "$FFFFFFFF" is
// -1, while decimal past INT32_MAX and hex over 32 bits are refused.
TEST(InfGrammar, IntegersAndBooleans) {
    const struct {
        const char* text;
        std::int32_t value;
    } good[] = {{"16", 16},
                {"$10", 16},
                {"0x10", 16},
                {"-5", -5},
                {"+7", 7},
                {"$FFFFFFFF", -1},
                {"2147483647", INT32_MAX},
                {"-2147483648", INT32_MIN},
                {"-$10", -16}};
    for (const auto& g : good) EXPECT_EQ(StrToInt(g.text), g.value) << g.text;
    // Every refused text, the empty one included, throws EConvertError whose message quotes the
    // text.
    for (const char* bad : {"abc", "", "$", "0x", "12a", "2147483648", "$100000000", "1 2"}) {
        try {
            StrToInt(bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid integer value");
        }
    }
    // An empty value gives the default, and a number gives whether it is nonzero, so "0x0" is
    // false; "2" is true even with a false default.
    EXPECT_TRUE(IniBool("", true));
    EXPECT_TRUE(IniBool("yes", true));
    EXPECT_FALSE(IniBool("0", true));
    EXPECT_FALSE(IniBool("0x0", true));
    EXPECT_TRUE(IniBool("2", false));
}

// Items split at commas or blanks and may be quoted; an item wider than a byte keeps its low byte,
// so "1ff" gives FF. A "$" prefix, a bad digit or an empty item throws.
TEST(InfGrammar, HexData) {
    EXPECT_EQ(ParseHexData("01,ff, 10"), (std::vector<std::uint8_t>{0x01, 0xFF, 0x10}));
    EXPECT_EQ(ParseHexData("0A 1ff \"20\""), (std::vector<std::uint8_t>{0x0A, 0xFF, 0x20}));
    EXPECT_TRUE(ParseHexData("").empty());
    EXPECT_THROW(ParseHexData("01,zz"), EConvertError);
    EXPECT_THROW(ParseHexData("$10"), EConvertError);
    // an empty item between commas is no number
    EXPECT_THROW(ParseHexData("01,,02"), EConvertError);
    // the longest value the profile functions hand over fits
    std::string many;
    // 1024 items joined by commas with no leading comma.
    for (int i = 0; i < 1024; ++i) many += i ? ",7f" : "7f";
    EXPECT_EQ(ParseHexData(many).size(), 1024u);
    // Items are trimmed and unquoted, and a trailing comma leaves one empty last item.
    EXPECT_EQ(SplitCommaText("a, \"b c\" ,d,"), (std::vector<std::string>{"a", "b c", "d", ""}));
}

// A program path with a blank gets quotes around it when followed by a quoted argument; a path
// without blanks, the bare folder row and an already quoted path are left alone.
TEST(InfGrammar, CommandLineQuoting) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\Program Files\\Davo\\d.exe \"%1\"", "\"C:\\Program Files\\Davo\\d.exe\" \"%1\""},
        {"C:\\Davo\\d.exe \"%1\"", "C:\\Davo\\d.exe \"%1\""},
        {"C:\\Program Files\\Davo", "C:\\Program Files\\Davo"},
        // already quoted: a second pair would break the command
        {"\"C:\\Program Files\\Davo\\d.exe\" \"%1\"", "\"C:\\Program Files\\Davo\\d.exe\" \"%1\""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FixCommandLineQuoting(c.in), c.out) << c.in;
}

// The target runs to the arguments or the first ";", arguments sit between "<<" and the last ">>"
// (or the end when it is missing), and the icon is everything after the next ";", further
// semicolons included.
TEST(InfGrammar, LinkLines) {
    const struct {
        const char* value;
        const char* target;
        const char* args;
        const char* icon;
    } cases[] = {
        {"<ThisDir>\\d.exe", "<ThisDir>\\d.exe", "", ""},
        {"<ThisDir>\\d.exe <<-x \"a b\">>;<ThisDir>\\d.ico", "<ThisDir>\\d.exe", "-x \"a b\"", "<ThisDir>\\d.ico"},
        {"d.exe;i.ico;more", "d.exe", "", "i.ico;more"},
        // arguments ending in a macro keep the macro's closing bracket
        {"d.exe <<-f <ThisDir>>>", "d.exe", "-f <ThisDir>", ""},
        {"d.exe <<<ThisDir>\\a.txt>>;i.ico", "d.exe", "<ThisDir>\\a.txt", "i.ico"},
        {"d.exe <<-open", "d.exe", "-open", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TLinkLine l = ParseLinkLine(c.value);
        EXPECT_EQ(l.Target, c.target);
        EXPECT_EQ(l.Arguments, c.args);
        EXPECT_EQ(l.IconFile, c.icon);
    }
    // A 2000 character icon file is cut to 1024.
    EXPECT_EQ(ParseLinkLine("d.exe;" + std::string(2000, 'i')).IconFile.size(), 1024u);

    // ".lnk" is added unless the last part already has an extension, and "Tool 1.5" counts as
    // having ".5"; dots in folder parts do not count.
    EXPECT_EQ(LinkFileName("Davo"), "Davo.lnk");
    EXPECT_EQ(LinkFileName("Tool 1.5"), "Tool 1.5");
    EXPECT_EQ(LinkFileName("Davo\\Readme"), "Davo\\Readme.lnk");
    EXPECT_EQ(LinkFileName("Da.vo\\Readme"), "Da.vo\\Readme.lnk");
    EXPECT_EQ(LinkFileName("Davo\\Readme.url"), "Davo\\Readme.url");
}

// "-(ds)" erases the section named by the whole rest, colons included; "-(dv)" and plain keys
// split at the first colon, so "Path:Sub" stays one key name. A missing colon, an empty section or
// an empty name after a marker gives Ignore.
TEST(InfGrammar, IniEntries) {
    using A = TIniAction;
    const struct {
        const char* key;
        A action;
        const char* section;
        const char* name;
    } cases[] = {
        {"-(ds)Options", A::EraseSection, "Options", ""},
        {"-(ds)Odd:Name", A::EraseSection, "Odd:Name", ""},
        {"-(dv)Options:Old", A::DeleteKey, "Options", "Old"},
        {"Options:New", A::WriteKey, "Options", "New"},
        {"Options:Path:Sub", A::WriteKey, "Options", "Path:Sub"},
        {"NoColon", A::Ignore, "", ""},
        {"-(dv)NoColon", A::Ignore, "", ""},
        {"-(ds)", A::Ignore, "", ""},
        {":Key", A::Ignore, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        TIniEntry e = ParseIniEntry(c.key);
        EXPECT_EQ(e.Action, c.action);
        if (c.action == A::Ignore) continue;
        EXPECT_EQ(e.Section, c.section);
        EXPECT_EQ(e.Key, c.name);
    }
}

// Four of the five ids differ between the per-user and the all-users set; SendTo is 9 in both.
TEST(InfGrammar, LinkFolderIdsPerUserAndAllUsers) {
    TLinkFolderIds u = LinkFolderIds(false), a = LinkFolderIds(true);
    EXPECT_EQ((std::vector<int>{u.Desktop, u.StartMenu, u.Programs, u.StartUp, u.SendTo}),
              (std::vector<int>{0, 11, 2, 7, 9}));
    EXPECT_EQ((std::vector<int>{a.Desktop, a.StartMenu, a.Programs, a.StartUp, a.SendTo}),
              (std::vector<int>{25, 22, 23, 24, 9}));
}
