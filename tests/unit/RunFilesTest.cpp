/*
 * Checks the setup's run file names and the line format of its run journal. RunFileName builds
 * names that IsRunFileName and IsBackupFileName must recognize again, and FormatJournalEntry
 * writes lines that ParseJournalEntry must read back unchanged. IsPrivateFolderName must accept
 * only one folder name shape. Each test gives both accepted and refused inputs, so a check that
 * grows looser or stricter fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "install/uxFileReplace.h"
#include "install/uxRunJournal.h"

using namespace ux;

TEST(RunFiles, NamesAreShortAndCarryTheMarker) {
    EXPECT_EQ(RunFileName(0x1a2b3, false), "~ux1a2b3.tmp");
    // Both numbers give 1a2b3, so only the low five hex digits are kept. That keeps the part
    // before the dot at eight characters.
    EXPECT_EQ(RunFileName(0xfff1a2b3, true), "~ux1a2b3.bak");  // five digits, whatever the number
    for (std::uint32_t n : {0u, 7u, 0xfffffu, 0x12345678u}) {
        for (bool backup : {false, true}) {
            std::string name = RunFileName(n, backup);
            // The three-character prefix and five digits make eight characters, and the dot and
            // extension make four more, so no name may pass twelve.
            EXPECT_LE(name.size(), 12u) << name;  // 8.3
            EXPECT_TRUE(IsRunFileName(name)) << name;
            EXPECT_EQ(IsBackupFileName(name), backup) << name;
        }
    }
    // What the cleaner must never take for one of its own.
    for (const char* name : {"tmp~00000.tmp", "tmp~00000.part", "~ux1a2b.tmp", "~ux1a2b33.tmp", "~ux1a2g3.tmp",
                             "~ux1a2b3.exe", "~ux1a2b3.tmp.lnk", "x~ux1a2b3.tmp", "", "~ux1a2b3"})
        EXPECT_FALSE(IsRunFileName(name)) << name;
}

TEST(RunJournal, EntriesRoundTripAndTornLinesAreSkipped) {
    const TJournalEntry entries[] = {
        {TJournalEntry::Temporary, "C:\\Program Files\\A b\\~ux00001.tmp", ""},
        {TJournalEntry::Backup, "C:\\P\\~ux00002.bak", "C:\\P\\app.exe"},
        {TJournalEntry::PrivateFolder, "C:\\users\\me\\Temp\\ux0123456789abcdef\\", ""},
        {TJournalEntry::Withdrawn, "C:\\P\\~ux00003.bak", ""},
        {TJournalEntry::LoaderFolder, "C:\\users\\me\\Temp\\uxfedcba9876543210", ""},
    };
    // Every kind must come back unchanged, including paths with blanks and a trailing backslash,
    // and every formatted line must end in CR LF.
    for (const TJournalEntry& e : entries) {
        std::string line = FormatJournalEntry(e);
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        TJournalEntry back;
        ASSERT_TRUE(ParseJournalEntry(line, back)) << line;
        EXPECT_EQ(back.Kind, e.Kind);
        EXPECT_EQ(back.Path, e.Path);
        EXPECT_EQ(back.Target, e.Target);
    }
    TJournalEntry e;
    // Refused lines include a missing or blank separator, an unknown kind letter, a backup with no
    // target or an empty one, a target on a temporary entry, and too many fields.
    for (const char* line : {"", "T", "T\t", "X\tC:\\a", "B\tC:\\a\\~ux00002.bak", "B\tC:\\a\\~ux00002.bak\t",
                             "T C:\\a", "T\tC:\\a\tC:\\b", "B\ta\tb\tc"})
        EXPECT_FALSE(ParseJournalEntry(line, e)) << line;
}

TEST(RunJournal, OnlyTheSetupsOwnPrivateFolderName) {
    EXPECT_TRUE(IsPrivateFolderName("ux0123456789abcdef"));
    // One digit short or long, another prefix, a non-hex letter or an unrelated name are all
    // refused.
    for (const char* name :
         {"ux0123456789abcde", "ux0123456789abcdefa", "uy0123456789abcdef", "ux0123456789abcdeg", "Temp", ""})
        EXPECT_FALSE(IsPrivateFolderName(name)) << name;
}
