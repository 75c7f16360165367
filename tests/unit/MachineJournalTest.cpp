#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/uxMachineJournal.h"

using namespace ux;

namespace {

TUndoStep Step(TUndoKind kind, const std::string& path, const std::string& name = "", const std::string& extra = "",
               std::uint32_t root = 0) {
    TUndoStep s;
    s.Kind = kind;
    s.Path = path;
    s.Name = name;
    s.Extra = extra;
    s.Root = root;
    return s;
}

void ExpectSame(const TUndoStep& a, const TUndoStep& b) {
    EXPECT_EQ(static_cast<char>(a.Kind), static_cast<char>(b.Kind));
    EXPECT_EQ(a.Path, b.Path);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Extra, b.Extra);
    EXPECT_EQ(a.Root, b.Root);
    EXPECT_EQ(a.Existed, b.Existed);
    EXPECT_EQ(a.Type, b.Type);
    EXPECT_EQ(a.Data, b.Data);
}

// One of each kind, with the texts and bytes a line could be cut by.
std::vector<TUndoStep> EveryKind() {
    std::vector<TUndoStep> steps = {
        Step(TUndoKind::File, "C:\\Program Files\\Caf\xc3\xa9\\a\tb.txt"),
        Step(TUndoKind::Replaced, "C:\\P\\app.exe", "", "C:\\P\\~ux0a1b2.bak"),
        Step(TUndoKind::Folder, "C:\\P\\new\nline\\\\twice"),
        Step(TUndoKind::Key, "Software\\Vendor\\\xe6\x97\xa5\xe6\x9c\xac", "", "", 0x80000002u),
        Step(TUndoKind::Value, "S-1-5-21-1-2-3-1001\\Software\\Vendor", "Na\tme\r\n", "", 0x80000003u),
        Step(TUndoKind::Ini, "C:\\win.ini", "Sec\\tion", "key=\\n"),
        // A whole section: its lines end in NULs.
        Step(TUndoKind::IniSection, "C:\\a.ini", "S", std::string("a=1\0b=2\0", 8)),
        Step(TUndoKind::Index, "C:\\Windows\\uxUninst.dat", "Product \xe2\x84\xa2", "C:\\P\\X.del"),
        Step(TUndoKind::Server, "C:\\P\\srv.dll"),
        Step(TUndoKind::Link, "C:\\Users\\me\\Desktop\\X.lnk"),
        Step(TUndoKind::Withdrawn, "C:\\P\\~ux00003.bak"),
    };
    // Registry data as stored: a UTF-16 string with its NUL, and bytes that
    // look like line ends and field separators.
    steps[4].Existed = true;
    steps[4].Type = 7;
    steps[4].Data = {'a', 0, '\n', 0, '\t', 0, 0, 0, 0xff, 0x80, '\\', 0};
    steps[5].Existed = true;
    steps[5].Data = {'o', 'l', 'd'};
    steps[6].Existed = true;
    return steps;
}

}  // namespace

TEST(MachineJournal, EveryStepKindRoundTrips) {
    for (const TUndoStep& s : EveryKind()) {
        const std::string line = FormatUndoStep(s);
        ASSERT_EQ(line.find('\n'), line.size() - 1) << line;  // one line, whatever the texts hold
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        EXPECT_EQ(line.find('\0'), std::string::npos) << line;
        TUndoStep back;
        ASSERT_TRUE(ParseUndoStep(line, back)) << line;
        ExpectSame(back, s);
    }
}

TEST(MachineJournal, JournalReadsWholeLinesInOrderAndSkipsATornLast) {
    const std::vector<TUndoStep> steps = EveryKind();
    std::string text;
    for (const TUndoStep& s : steps) text += FormatUndoStep(s);
    std::vector<TUndoStep> back = ParseUndoSteps(text);
    ASSERT_EQ(back.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) ExpectSame(back[i], steps[i]);

    // Killed while writing the next line: whatever part of it reached the
    // file, that step's change was never made and nothing of it is read.
    const std::string next = FormatUndoStep(Step(TUndoKind::File, "C:\\P\\late.txt"));
    for (std::size_t cut = 1; cut < next.size(); ++cut) {
        back = ParseUndoSteps(text + next.substr(0, cut));
        ASSERT_EQ(back.size(), steps.size()) << cut;
        ExpectSame(back.back(), steps.back());
    }
    // A line that is no step among good ones is skipped alone.
    back = ParseUndoSteps(FormatUndoStep(steps[0]) + "garbage\n" + FormatUndoStep(steps[1]));
    ASSERT_EQ(back.size(), 2u);
    ExpectSame(back[1], steps[1]);
}

TEST(MachineJournal, RefusesLinesThatAreNoStep) {
    const std::string good = FormatUndoStep(Step(TUndoKind::Value, "Software\\V", "n", "", 0x80000002u));
    TUndoStep s;
    ASSERT_TRUE(ParseUndoStep(good, s));
    const char* bad[] = {
        "",
        "F",
        // unknown kind
        "Q\t00000000\t00000000\t00000000\tC:\\a\t\t\t\n",
        // a field missing, a field too many
        "F\t00000000\t00000000\t00000000\tC:\\a\t\t\n",
        "F\t00000000\t00000000\t00000000\tC:\\a\t\t\t\t\n",
        // no path
        "F\t00000000\t00000000\t00000000\t\t\t\t\n",
        // numbers that are not eight lower-case hex digits, existed not 0/1
        "F\t0000000\t00000000\t00000000\tC:\\a\t\t\t\n",
        "F\t00000000\t0000000G\t00000000\tC:\\a\t\t\t\n",
        "F\t00000000\t00000002\t00000000\tC:\\a\t\t\t\n",
        // an escape that means nothing, a backslash at the end
        "F\t00000000\t00000000\t00000000\tC:\\q\t\t\t\n",
        "F\t00000000\t00000000\t00000000\tC:\\\\a\\\t\t\t\n",
        // data of odd length or not hex
        "V\t80000002\t00000001\t00000001\tSoftware\\\\V\tn\t\tabc\n",
        "V\t80000002\t00000001\t00000001\tSoftware\\\\V\tn\t\tzz\n",
        // a registry step whose root is a handle of the dead run, or none;
        // a file step with a root
        "V\t00e81234\t00000000\t00000000\tSoftware\\\\V\tn\t\t\n",
        "K\t00000000\t00000000\t00000000\tSoftware\\\\V\t\t\t\n",
        "K\t80000006\t00000000\t00000000\tSoftware\\\\V\t\t\t\n",
        "F\t80000002\t00000000\t00000000\tC:\\\\a\t\t\t\n",
    };
    for (const char* line : bad) EXPECT_FALSE(ParseUndoStep(line, s)) << line;
}
