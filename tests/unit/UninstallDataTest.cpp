/*
 * Exercises the uninstaller's reading side and its closing report. ParseUninstallData turns a data
 * file's text into sections, a Recognized flag and a list of damaged lines. FinalNoticeText,
 * UninstallExitCode and KeepsRegistration turn a list of problems into the closing message, the
 * exit code and whether the program's entry stays. CheckSeal decides from registry entries whether
 * the data file still matches its digest. The last test covers a repeated setup, where
 * DataFileSection reads one section of an earlier file and MergeLines folds it into the current
 * list. Every input is built in memory and only returned values are checked.
 */
#include <gtest/gtest.h>

#include "install/uxSetupUninstInt.h"
#include "uninstall/UninstallData.h"
#include "uninstall/UninstallReport.h"
#include "uninstall/UninstallSeal.h"

using namespace ux;

TEST(UninstallData, ReadsWhatTheSetupWrites) {
    // As a repeated setup leaves it: the path sections moved to the end,
    // the COM servers after them.
    const std::string text =
        "[General]\r\nProgramName=Davo Tools\r\nAfterUninstall=<WindowsDir>\\notepad.exe\r\n"
        "AfterUninstallParamString=C:\\Davo\\bye.txt\r\n"
        "[Registry]\r\nHKEY_CURRENT_USER\\Software\\Davo\\Tools=*\r\nHKEY_CURRENT_USER\\Software\\Davo=Version\r\n"
        "HKEY_CURRENT_USER\\Software\\Davo\\Old=\r\n"
        "[UninstallKey]\r\nHKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Davo "
        "Tools=*\r\n"
        "[Files]\r\nC:\\Program Files\\Davo\\davo.exe\r\nC:\\Program Files\\Davo\\a=b.txt\r\n"
        "C:\\Users\\me\\Desktop\\Davo.lnk\r\n"
        "[Folders]\r\nC:\\Program Files\\Davo\r\nC:\\Program Files\\Davo\\bin\r\n"
        "[ActiveX]\r\nC:\\Program Files\\Davo\\davo.ocx\r\n";
    // Section order in the text does not matter: [Files] and [ActiveX] placed after the other
    // sections are still read into their lists.
    TUninstallData d = ParseUninstallData(text);
    EXPECT_EQ(d.ProgramName, "Davo Tools");
    EXPECT_EQ(d.AfterUninstall, "<WindowsDir>\\notepad.exe");
    EXPECT_EQ(d.AfterUninstallParams, "C:\\Davo\\bye.txt");
    // A Files line is taken whole to its end even when it holds an "=", as "a=b.txt" shows.
    EXPECT_EQ(d.Files,
              (std::vector<std::string>{"C:\\Program Files\\Davo\\davo.exe", "C:\\Program Files\\Davo\\a=b.txt",
                                        "C:\\Users\\me\\Desktop\\Davo.lnk"}));
    EXPECT_EQ(d.Folders, (std::vector<std::string>{"C:\\Program Files\\Davo", "C:\\Program Files\\Davo\\bin"}));
    EXPECT_EQ(d.ActiveX, (std::vector<std::string>{"C:\\Program Files\\Davo\\davo.ocx"}));
    // Registry lines keep their file order: "=*" marks the whole key, other text after the "="
    // names one value, and nothing after it means the key's default value.
    ASSERT_EQ(d.Registry.size(), 3u);
    EXPECT_TRUE(d.Registry[0].WholeKey);
    EXPECT_EQ(d.Registry[0].Key, "HKEY_CURRENT_USER\\Software\\Davo\\Tools");
    EXPECT_FALSE(d.Registry[1].WholeKey);
    EXPECT_EQ(d.Registry[1].Value, "Version");
    EXPECT_FALSE(d.Registry[2].WholeKey);  // the key's default value
    EXPECT_EQ(d.Registry[2].Value, "");
    // The entry is stored without its "=*"; the damaged-lines test shows that other forms are
    // refused in this section.
    EXPECT_EQ(d.UninstallKeys,
              std::vector<std::string>{
                  "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Davo Tools"});
    // A well-formed file leaves Malformed empty, because it only collects reports of damaged
    // lines.
    EXPECT_TRUE(d.Malformed.empty());
}

TEST(UninstallData, OlderFileWithoutComServersAndOtherSpellings) {
    // LF line ends, sections in other letter case, blanks, comments, a
    // repeated key (the first counts, as for the profile functions), a
    // section of a later version that this one does not know.
    TUninstallData d = ParseUninstallData(
        "; written by hand\n[files]\n  C:\\P\\a.txt  \n\n[ GENERAL ]\nprogramname = P\nProgramName=Other\n"
        "[Future]\nanything at all\n[Folders]\nC:\\P");
    // Blanks around a path are dropped and blank lines are skipped; section headers match whatever
    // their letter case and blanks inside the brackets.
    EXPECT_EQ(d.Files, std::vector<std::string>{"C:\\P\\a.txt"});
    EXPECT_EQ(d.Folders, std::vector<std::string>{"C:\\P"});
    EXPECT_TRUE(d.ActiveX.empty());
    // Key names match without regard to letter case or blanks around the "=", so "programname = P"
    // is the first ProgramName and wins over the later one.
    EXPECT_EQ(d.ProgramName, "P");
    // Lines under the unknown [Future] section are passed over without a report, so a later
    // version's file still parses cleanly.
    EXPECT_TRUE(d.Malformed.empty());
}

TEST(UninstallData, DamagedLinesAreReportedAndSkipped) {
    // Each report begins with the prefix "line N:", counting lines from 1; the trailing comments
    // give the number each line has.
    const std::string text = std::string("C:\\before\\section.txt\r\n") +  // 1: outside any section
                             "[Files\r\n" +                                // 2: broken header
                             "C:\\not\\taken.txt\r\n" +                    // 3: not for [Files]
                             "[Registry]\r\n" +                            // 4
                             "HKEY_CURRENT_USER\\Software\\Vendor\r\n" +   // 5: no "="
                             "=*\r\n" +                                    // 6: no key
                             "HKEY_CURRENT_USER\\Software\\Vendor\\P=*\r\n" + "[UninstallKey]\r\n" +
                             "HKEY_LOCAL_MACHINE\\X=Y\r\n" +                                    // 9: not "=*"
                             "[General]\r\n" + "ProgramName\r\n" +                              // 11: no "="
                             "[Files]\r\n" + "C:\\P\\a" + std::string(1, '\0') + "b.txt\r\n" +  // 13: a NUL
                             "C:\\P\\ok.txt\r\n";
    // A path holding a NUL byte is rejected rather than cut short at the NUL, and the next line of
    // the same section is still taken.
    TUninstallData d = ParseUninstallData(text);
    EXPECT_EQ(d.Files, std::vector<std::string>{"C:\\P\\ok.txt"});
    ASSERT_EQ(d.Registry.size(), 1u);
    EXPECT_EQ(d.Registry[0].Key, "HKEY_CURRENT_USER\\Software\\Vendor\\P");
    EXPECT_TRUE(d.UninstallKeys.empty());
    // Seven reports are expected: the six checked by prefix below and the NUL line, which is
    // expected last.
    ASSERT_EQ(d.Malformed.size(), 7u);
    for (const char* n : {"line 1:", "line 2:", "line 5:", "line 6:", "line 9:", "line 11:"}) {
        bool found = false;
        for (const std::string& m : d.Malformed) found |= m.compare(0, std::string(n).size(), n) == 0;
        EXPECT_TRUE(found) << n;
    }
    EXPECT_NE(d.Malformed.back().find("line 13:"), std::string::npos) << d.Malformed.back();
}

TEST(UninstallData, BinaryGarbageNeverThrows) {
    std::string junk;
    // Because 7919 is odd, multiplying by it and keeping the low byte cycles through all 256 byte
    // values, NUL and line ends included, 16 times over 4096 bytes.
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) & 0xFF);
    TUninstallData d = ParseUninstallData(junk);
    EXPECT_TRUE(d.Files.empty());
    EXPECT_FALSE(d.Malformed.empty());
    // Recognized stays false for garbage and for an empty text, so neither can pass as a data
    // file.
    EXPECT_FALSE(d.Recognized);
    EXPECT_FALSE(ParseUninstallData("").Recognized);
}

TEST(UninstallData, RecognisedOnlyByTheSectionsWrittenTogether) {
    const std::string general = "[General]\r\nProgramName=P\r\nAfterUninstall=\r\nAfterUninstallParamString=\r\n";
    const std::string entry =
        "[UninstallKey]\r\nHKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
        "Uninstall\\P=*\r\n";
    // Recognition needs [General] with ProgramName, AfterUninstall and AfterUninstallParamString,
    // together with an [UninstallKey] section. The last case drops only AfterUninstallParamString
    // and is refused, while surrounding [Files] or [Registry] sections change nothing.
    const struct {
        std::string text;
        bool recognised;
    } cases[] = {
        {general + entry, true},
        {"[Files]\r\nC:\\P\\a.txt\r\n" + general + "[Registry]\r\n" + entry, true},
        // the byte-order mark a setup writes does not hide the first section
        {"\xEF\xBB\xBF" + general + entry, true},
        // a settings file with a [General] section, or any one section alone
        {"[General]\r\nProgramName=Editor\r\nWindowSize=800\r\n[Files]\r\nC:\\Users\\me\\a.txt\r\n", false},
        {general, false},
        {entry, false},
        {"[general]\r\n", false},
        {"[Future]\r\nC:\\x\r\n", false},
        {"[General]\r\nProgramName=P\r\nAfterUninstall=\r\n" + entry, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TUninstallData d = ParseUninstallData(c.text);
        EXPECT_EQ(d.Recognized, c.recognised);
        // Only the recognised texts are checked further; each of them carries ProgramName=P and no
        // damaged line.
        if (c.recognised) {
            EXPECT_EQ(d.ProgramName, "P");
            EXPECT_TRUE(d.Malformed.empty());
        }
    }
}

TEST(UninstallReport, FinalNotice) {
    // With no problems the notice is a single sentence built around the program name.
    EXPECT_EQ(FinalNoticeText("Davo", {}, 8), "Davo was successfully removed from your computer.");
    std::vector<TProblem> problems = {
        {TProblemKind::NotEmpty, "C:\\P", ""},
        {TProblemKind::InUse, "C:\\P\\a.dll", ""},
        {TProblemKind::Refused, "C:\\Windows\\win.ini", "in the Windows folder"},
        {TProblemKind::InUse, "C:\\P\\b.dll", ""},
        {TProblemKind::InUse, "C:\\P\\c.dll", ""},
    };
    // The third argument caps the paths listed per group, so a cap of 2 shows two of the three
    // in-use files and "... and 1 more". Groups come in a fixed order (in use, not empty, refused)
    // whatever the order of the problems, and a detail follows its path in parentheses.
    EXPECT_EQ(FinalNoticeText("Davo", problems, 2),
              "Davo was removed, but some items could not be removed.\r\n\r\n"
              "In use, removed when the computer restarts:\r\n    C:\\P\\a.dll\r\n    C:\\P\\b.dll\r\n"
              "    ... and 1 more\r\n\r\n"
              "Folders not empty, kept:\r\n    C:\\P\r\n\r\n"
              "Refused, never removed by the uninstaller:\r\n    C:\\Windows\\win.ini (in the Windows folder)");
    // Damaged lines under their own heading; notes last.
    EXPECT_EQ(FinalNoticeText("Davo", {{TProblemKind::Damaged, "line 3: no \"=\": x", ""}}, 8, {"a note"}, true),
              "Davo was removed, but some items could not be removed.\r\n\r\n"
              "Damaged lines of the uninstall data file, skipped:\r\n    line 3: no \"=\": x\r\n\r\n"
              "Davo stays in the list of installed programs, so that it can be removed again once the items above "
              "are free.\r\n\r\nNotes:\r\n    a note");
}

TEST(UninstallReport, ExitCodeAndTheEntry) {
    const TProblem inUse{TProblemKind::InUse, "C:\\P\\a.dll", ""};
    const TProblem failed{TProblemKind::Failed, "C:\\P\\b.dll", "Access denied."};
    const TProblem refused{TProblemKind::Refused, "C:\\Windows\\win.ini", "in the Windows folder"};
    const TProblem notEmpty{TProblemKind::NotEmpty, "C:\\P", ""};
    // Traced from the cases: in-use problems alone give 3010, and any refused or failed item gives
    // 2. A not-empty folder on its own leaves 0. The entry stays only when an item failed, not
    // when one was refused or is merely in use.
    const struct {
        std::vector<TProblem> problems;
        int code;
        bool keepsEntry;
    } cases[] = {
        {{}, 0, false},
        {{inUse, inUse}, 3010, false},
        {{inUse, refused}, 2, false},
        {{inUse, failed}, 2, true},
        // The customer's files keep their folder; the record was removed all the same.
        {{notEmpty}, 0, false},
        {{notEmpty, inUse}, 3010, false},
        {{notEmpty, refused}, 2, false},
        {{notEmpty, failed}, 2, true},
    };
    for (const auto& c : cases) {
        // The trace carries the whole notice, so a failing case shows its message.
        SCOPED_TRACE(FinalNoticeText("P", c.problems, 0));
        EXPECT_EQ(UninstallExitCode(c.problems), c.code);
        EXPECT_EQ(KeepsRegistration(c.problems), c.keepsEntry);
    }
    // Removed, and the folder the customer's files kept is still named.
    EXPECT_EQ(FinalNoticeText("P", {{TProblemKind::NotEmpty, "C:\\P", "notes.txt"}}, 8),
              "P was successfully removed from your computer.\r\n\r\n"
              "Folders not empty, kept:\r\n    C:\\P (notes.txt)");
    // Only the first 60 characters are compared, which is enough to pin the opening sentence used
    // when files are in use.
    EXPECT_EQ(FinalNoticeText("P", {inUse}, 0).substr(0, 60),
              std::string("P was removed. Some files are in use; they are removed when the computer restarts.")
                  .substr(0, 60));
}

TEST(UninstallSeal, FoundByTheEntryWhoseCommandNamesTheDataFile) {
    // Digests are 64 hex characters. The intact case stores the same digest in capitals and still
    // passes, so the comparison ignores letter case.
    const std::string digest(64, 'a'), other(64, 'b');
    const std::string uninst = "\"C:\\windows\\system32\\uxUninst.exe\"  ";
    auto entry = [&](const std::string& name, const std::string& file, const std::string& d,
                     const std::string& next = "") {
        // Each entry holds its name, the normal and silent uninstall commands (both naming the
        // file in quotes), the stored digest and a pending one.
        return TUninstallEntry{name, uninst + "\"" + file + "\" ", uninst + "/silent \"" + file + "\" ", d, next};
    };
    // The data file's own names differ from the commands' spelling in letter case, slash direction
    // and short form; CheckSeal has to match across such differences for the intact case to find
    // P.
    const std::vector<std::string> names = {"c:/program files/p/P.del", "C:\\PROGRA~1\\p\\P.del"};
    const struct {
        const char* what;
        std::vector<TUninstallEntry> entries;
        TSealState state;
        const char* entryName;
    } cases[] = {
        {"intact", {entry("P", "C:\\Program Files\\P\\P.del", std::string(64, 'A'))}, TSealState::Intact, "P"},
        {"changed", {entry("P", "C:\\Program Files\\P\\P.del", other)}, TSealState::Broken, "P"},
        {"no digest", {entry("P", "C:\\Program Files\\P\\P.del", "")}, TSealState::Unsealed, "P"},
        {"damaged digest", {entry("P", "C:\\Program Files\\P\\P.del", "zz")}, TSealState::Broken, "P"},
        // a save that stopped between its two seals: either one seals the file
        {"saved, not yet sealed", {entry("P", "C:\\Program Files\\P\\P.del", other, digest)}, TSealState::Intact, "P"},
        {"sealed, new seal pending",
         {entry("P", "C:\\Program Files\\P\\P.del", digest, other)},
         TSealState::Intact,
         "P"},
        {"first save stopped", {entry("P", "C:\\Program Files\\P\\P.del", "", digest)}, TSealState::Intact, "P"},
        {"neither seals it", {entry("P", "C:\\Program Files\\P\\P.del", other, other)}, TSealState::Broken, "P"},
        {"only a pending seal, another file",
         {entry("P", "C:\\Program Files\\P\\P.del", "", other)},
         TSealState::Broken,
         "P"},
        {"another product's entry", {entry("Q", "C:\\Program Files\\Q\\Q.del", digest)}, TSealState::NoEntry, ""},
        // an edited file cannot borrow the seal of an entry it names itself:
        // only the command counts, and a broken seal wins
        {"two entries",
         {entry("Q", "C:\\Program Files\\Q\\Q.del", digest), entry("P", "C:\\Program Files\\P\\P.del", other),
          entry("R", "C:\\Program Files\\P\\P.del", digest)},
         TSealState::Broken,
         "P"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Either the stored or the pending digest may seal the file. Both wrong, or a damaged
        // digest such as "zz", gives Broken. An empty stored digest is Unsealed only when no
        // pending digest is given; with a wrong pending one it is Broken.
        TSealCheck check = CheckSeal(c.entries, names, digest);
        EXPECT_EQ(check.State, c.state);
        // Entry names the entry whose command named the file, or is empty with NoEntry. In "two
        // entries" R names P.del with the right digest, yet P's broken seal decides.
        EXPECT_EQ(check.Entry, c.entryName);
    }
    // only the uninstaller's command forms name a data file
    EXPECT_FALSE(CommandNamesDataFile("notepad.exe \"C:\\Program Files\\P\\P.del\" extra", names));
    EXPECT_TRUE(CommandNamesDataFile("C:\\windows\\system32\\uxUninst.exe C:\\PROGRA~1\\p\\P.del", names));
}

// What a second setup of the product takes over from the first one's file.
TEST(UninstallData, MergeKeepsEarlierLinesFirstAndEachPathOnce) {
    // The earlier file has a byte-order mark, a comment, a blank line and a second, lower-case
    // [files] header.
    const std::string earlier =
        "\xEF\xBB\xBF[General]\r\nProgramName=P\r\n[Files]\r\nC:\\P\\a.exe\r\n; a comment\r\n\r\nC:\\P\\old.dll\r\n"
        "[files]\r\nC:\\P\\again.txt\r\n[Folders]\r\nC:\\P\r\n";
    // DataFileSection gathers a section's lines from every header of that name in any case,
    // dropping comments and blanks. General lines come back whole as key=value, and a missing
    // section yields an empty list.
    EXPECT_EQ(DataFileSection(earlier, "Files"),
              (std::vector<std::string>{"C:\\P\\a.exe", "C:\\P\\old.dll", "C:\\P\\again.txt"}));
    EXPECT_EQ(DataFileSection(earlier, "General"), std::vector<std::string>{"ProgramName=P"});
    EXPECT_TRUE(DataFileSection(earlier, "ActiveX").empty());
    TStringList now;
    now.Add("c:\\p\\A.EXE");  // the same file, spelt otherwise
    now.Add("C:\\P\\new.dll");
    // MergeLines puts the earlier lines first and drops a current line that repeats one of them
    // without regard to case, so "c:\p\A.EXE" gives way to "C:\P\a.exe". New lines then follow in
    // their order.
    MergeLines(now, DataFileSection(earlier, "Files"));
    EXPECT_EQ(now.Strings(),
              (std::vector<std::string>{"C:\\P\\a.exe", "C:\\P\\old.dll", "C:\\P\\again.txt", "C:\\P\\new.dll"}));
}
