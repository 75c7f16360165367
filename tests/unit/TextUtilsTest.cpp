/*
 * Table-driven tests for installer text helpers: duration and size formatting, numbered folder
 * names and their search, message escapes, replacement, window centring, rewriting one INI
 * section, and the event log. The event log keeps its entries in shared state, so each test that
 * uses it resets the log before and after. Each table row pairs an input with the exact text
 * expected, and a failing row names itself through the streamed input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "base/Exceptions.h"
#include "install/tsUtils.h"
#include "TestFiles.h"

using namespace ux;

TEST(FormatDuration, HoursMinutesSeconds) {
    struct Case {
        std::int32_t s;
        const char* text;
    };
    // Once hours appear, minutes and seconds are shown even when zero; 3725 s is 1 hour with 125 s
    // left, which is 2 min 5 sec.
    const Case cases[] = {
        {0, "0 sec"},
        {59, "59 sec"},
        {61, "1 min 1 sec"},
        {3600, "1 hour 0 min 0 sec"},
        {3725, "1 hour 2 min 5 sec"},
        {86399, "23 hour 59 min 59 sec"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.s), c.text) << c.s;
}

TEST(NumberedFolder, FormatFillsTheOneNumber) {
    struct Case {
        const char* format;
        int n;
        std::string name;
    };
    // Width, precision and left-justify work as in printf, but the 0 flag pads with spaces. Only
    // the first %d directive is filled and %% becomes %. Other directives, including index 1:,
    // stay as written. Width is capped, so %999999d gives 254 spaces plus the digit.
    const Case cases[] = {
        {"Setup%d", 2, "Setup2"},
        {"Setup%3d", 2, "Setup  2"},
        {"Setup%-3d|", 2, "Setup2  |"},
        {"Setup%.3d", 12, "Setup012"},
        {"Setup%5.3d", 7, "Setup  007"},
        {"%0:d", 4, "4"},
        {"%05d", 5, "    5"},
        {"v%D", 1, "v1"},
        {"%.3d", -7, "-007"},
        {"%d-%d", 3, "3-%d"},
        {"100%% %s %d", 1, "100% %s 1"},
        {"Plain", 4, "Plain"},
        {"Setup%%d", 4, "Setup%d"},
        {"Setup%", 4, "Setup%"},
        {"%1:d %d", 6, "%1:d 6"},
        {"%x%d", 9, "%x9"},
        {"%999999d", 1, std::string(254, ' ') + "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFolderNumber(c.format, c.n), c.name) << c.format;
}

TEST(NumberedFolder, SearchEndsForTextsWithoutANumber) {
    struct Case {
        const char* format;
        std::vector<std::string> taken;
        bool found;
        std::string name;
    };
    const Case cases[] = {
        {"Setup%d", {}, true, "Setup1"},
        {"Setup%d", {"Setup1", "Setup2"}, true, "Setup3"},
        {"Setup%3d", {"Setup  1"}, true, "Setup  2"},
        {"Setup", {}, true, "Setup"},
        // The same name for every number: once taken, no other can come.
        {"Setup", {"Setup"}, false, ""},
        {"Setup%%d", {"Setup%d"}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        int asked = 0;
        std::string name;
        // The callback answers whether a name is taken. A format without a number repeats its
        // name, so the search stops within three asks.
        bool found = FindNumberedFolder(
            c.format,
            [&](const std::string& n) {
                ++asked;
                return std::find(c.taken.begin(), c.taken.end(), n) != c.taken.end();
            },
            name);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(name, c.name);
        EXPECT_LE(asked, 3);
    }
    // Every number taken: a bounded search, not an endless one.
    int asked = 0;
    std::string name;
    // When every name is reported taken, the search asks exactly kMaxFolderNumber times and then
    // returns false.
    EXPECT_FALSE(FindNumberedFolder(
        "Setup%d", [&](const std::string&) { return ++asked > 0; }, name));
    EXPECT_EQ(asked, kMaxFolderNumber);
}

TEST(FormatSize, UnitsAndSeparators) {
    struct Case {
        std::int32_t n;
        const char* text;
    };
    // Below 1024 the count is shown in bytes, 0 shows as None, and negatives stay in bytes. K is n
    // / 1024 truncated, so 1023999 gives 999K. From 1024000 the value is n / 1024000 with one
    // decimal: 2147483647 gives 2097.15…, shown as 2,097.2M.
    const Case cases[] = {
        {0, "None"},
        {1023, "1023B"},
        {1024, "1K"},
        {1023999, "999K"},
        {1024000, "1.0M"},
        {1536000, "1.5M"},
        {-5, "-5B"},
        {-2147483647 - 1, "-2147483648B"},
        {2147483647, "2,097.2M"},
        // halves: 1.15 is stored just below, 1.25 and 1.75 exactly (to even)
        {1177600, "1.1M"},
        {1280000, "1.2M"},
        {1792000, "1.8M"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatSizeWith(c.n, ',', '.'), c.text) << c.n;
    // The third and fourth arguments are the thousands and decimal separators; swapping them gives
    // 2.097,2M.
    EXPECT_EQ(FormatSizeWith(2147483647, '.', ','), "2.097,2M");
    EXPECT_EQ(FormatSizeWith(1536000, '\0', '.'), "1.5M");
}

TEST(MessageEscapes, LineBreaksAndDoubledBackslashes) {
    struct Case {
        const char* in;
        const char* single;
        const char* pair;
    };
    // With true, a doubled backslash collapses to one; with false, the pair is kept. Either way,
    // an unpaired backslash before n becomes CRLF, and a lone trailing backslash is kept.
    const Case cases[] = {
        {"a\\nb", "a\r\nb", "a\r\nb"},
        {"C:\\\\new", "C:\\new", "C:\\\\new"},    // a doubled backslash before n is no line break
        {"x\\\\\\ny", "x\\\r\ny", "x\\\\\r\ny"},  // pair, then an escape
        {"end\\", "end\\", "end\\"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeMessageEscapes(c.in, true), c.single) << c.in;
        EXPECT_EQ(DecodeMessageEscapes(c.in, false), c.pair) << c.in;
    }
    EXPECT_EQ(ConvertLineBreaks("one\\ntwo\\n"), "one\r\ntwo\r\n");
}

TEST(ReplaceAll, InsertedTextIsNotRescanned) {
    EXPECT_EQ(ReplaceAll("<P> and <P>", "<P>", "Hello"), "Hello and Hello");
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    // An empty pattern leaves the text unchanged.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(EventLog, EntriesLevelsAndSilentAbort) {
    ResetEventLog();
    // Entries are joined by three CRLFs, 80 asterisks and a CRLF; the log opens with a Created on
    // line ended directly by this separator.
    const std::string sep = "\r\n\r\n\r\n" + std::string(80, '*') + "\r\n";
    // The message is kept as given: "\n" in a path is no line break.
    LogEvent(0, "Welcome Message Code 259", "Hi\r\nC:\\T\\new folder");
    std::string first = EventLogText();
    ASSERT_EQ(first.rfind("Created on ", 0), 0u);
    std::string entry1 = "Hidden Message (Welcome Message Code 259): \r\n\r\nHi\r\nC:\\T\\new folder";
    ASSERT_GE(first.size(), sep.size() + entry1.size());
    EXPECT_EQ(first.substr(first.size() - sep.size() - entry1.size()), sep + entry1);
    EXPECT_EQ(first.find("\r\n"), first.find(sep));  // the date line ends with the separator

    // Level 8 is written as an Error entry and still recorded despite raising ESilentAbort; a
    // later level-0 entry leaves the level at 8.
    EXPECT_THROW(LogEvent(8, "Setup Extract Files Code 261", "100%"), ESilentAbort);
    LogEvent(0, "Locked Files Code 260", "x");
    EXPECT_EQ(EventLogLevel(), 8);
    EXPECT_EQ(EventLogText(), first + sep + "Error (Setup Extract Files Code 261): \r\n\r\n100%" + sep +
                                  "Hidden Message (Locked Files Code 260): \r\n\r\nx");
    ResetEventLog();
    EXPECT_EQ(EventLogText(), "");
    EXPECT_EQ(EventLogLevel(), 0);
}

TEST(EventLog, EntriesOfConcurrentCallsStayWhole) {
    ResetEventLog();
    const std::string body(2000, 'm');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) LogEvent(0, "C", body);
        });
    for (auto& th : threads) th.join();
    std::string text = EventLogText();
    const std::string entry = "Hidden Message (C): \r\n\r\n" + body;
    std::size_t count = 0;
    // Counts non-overlapping whole copies of the entry; 4 threads × 50 calls must give 200, so no
    // entry was split by another.
    for (std::size_t p = text.find(entry); p != std::string::npos; p = text.find(entry, p + entry.size())) ++count;
    EXPECT_EQ(count, 200u);
    ResetEventLog();
}

TEST(WindowCentring, CentresAndKeepsInsideTheArea) {
    struct Case {
        TRect32 ref, win;
        std::int32_t aw, ah, x, y;
    };
    // The window goes at the ref origin plus half the size difference, truncated, then is pushed
    // back inside the aw × ah area and clamped at 0. In the third row, 800 + (400 − 300) / 2 = 850
    // lies past 1000 − 300, so x becomes 700.
    const Case cases[] = {
        {{0, 0, 1000, 800}, {0, 0, 301, 201}, 1000, 800, 349, 299},      // halves truncated
        {{600, 500, 1000, 800}, {0, 0, 300, 200}, 1000, 800, 650, 550},  // over a reference window
        {{800, 700, 1200, 900}, {0, 0, 300, 200}, 1000, 800, 700, 600},  // pushed back inside
        {{-400, -300, 0, 0}, {0, 0, 300, 200}, 1000, 800, 0, 0},         // negatives become 0
        {{0, 0, 1000, 800}, {0, 0, 1200, 900}, 1000, 800, 0, 0},         // larger than the area
    };
    for (const Case& c : cases) {
        std::int32_t x = -1, y = -1;
        CenteredPosition(c.ref, c.win, c.aw, c.ah, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

static TStringList Lines(std::initializer_list<const char*> l) {
    TStringList s;
    for (const char* x : l) s.Add(x);
    return s;
}

TEST(ReplaceIniSection, ReplacesMovesOrAppends) {
    TempDir dir;
    struct Case {
        const char* before;
        const char* after;
    };
    // The section is written last with CRLF endings under the given name. An old one, matched
    // case-insensitively as [nEW] shows, is removed along with its blank trailing line.
    const Case cases[] = {
        {"", "[New]\r\na=1\r\nb=2\r\n"},                                                            // no file yet
        {"[Other]\r\nx=1\r\n", "[Other]\r\nx=1\r\n[New]\r\na=1\r\nb=2\r\n"},                        // appended
        {"[Other]\r\nx=1\r\n[New]\r\nold=1\r\n\r\n", "[Other]\r\nx=1\r\n[New]\r\na=1\r\nb=2\r\n"},  // last
        {"[nEW]\r\nold=1\r\n[Other]\r\nx=1\r\n", "[Other]\r\nx=1\r\n[New]\r\na=1\r\nb=2\r\n"},      // moved
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = dir.File("f" + std::to_string(n++) + ".ini");
        if (*c.before) test::WriteFileBytes(path, c.before);
        ReplaceIniSection(path, "New", Lines({"a=1", "b=2"}));
        EXPECT_EQ(test::ReadFileBytes(path), c.after) << c.before;
    }
    // A folder that does not exist makes the write fail with EFCreateError.
    EXPECT_THROW(ReplaceIniSection(dir.File("missing/x.ini"), "New", Lines({"a=1"})), EFCreateError);
}

TEST(RemoveEmptyLines, KeepsBlanksThatAreNotEmpty) {
    TStringList l = Lines({"", "a", "", "", " ", "b", ""});
    // Only zero-length lines are removed; a line holding a space stays.
    RemoveEmptyLines(l);
    EXPECT_EQ(l.Strings(), (std::vector<std::string>{"a", " ", "b"}));
}
