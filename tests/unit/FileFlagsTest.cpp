/*
 * Checks the per-file flag table. FormatFileFlags writes space-separated records as index, flag
 * letters, version and hex file time, and ParseFileFlags reads that text back for a given record
 * count, refusing damaged text with EReadError. The tests also check the decision whether an
 * existing file is kept, and the mapping from project words to flag bits.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Exceptions.h"
#include "storage/FileFlags.h"

using namespace ux;

TEST(FileFlags, TableRoundTrip) {
    std::vector<TFileFlags> table(5);
    table[0].Flags = ffOnlyIfNew | ffKeep;
    table[3].Flags = ffIfNewer;
    table[3].HasVersion = true;
    table[3].Version[0] = 2;
    table[3].Version[1] = 65535;
    table[3].FileTime = 0x01D9A1B2C3D4E5F6ull;
    table[4].Flags = ffKeep;
    // Records 1 and 2 have no flags and are left out. A record without a version or time keeps
    // those fields empty, as in "4:k::".
    const std::string text = FormatFileFlags(table);
    EXPECT_EQ(text, "0:nk:: 3:u:2.65535.0.0:01D9A1B2C3D4E5F6 4:k::");
    // The count of 5 sets the table size, so records left out of the text come back with zero
    // flags.
    const std::vector<TFileFlags> back = ParseFileFlags(text, 5);
    ASSERT_EQ(back.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].Flags, table[i].Flags);
        EXPECT_EQ(back[i].HasVersion, table[i].HasVersion);
        EXPECT_EQ(back[i].FileTime, table[i].FileTime);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(back[i].Version[k], table[i].Version[k]);
    }
    EXPECT_EQ(FileFlagWords(back[0].Flags), "onlyifnew keep");
    EXPECT_EQ(FileFlagDetails(back[3]), " (version 2.65535.0.0, time 2023-06-18 07:01:54 UTC)");
    // An empty line is no table: every file as it always was.
    EXPECT_EQ(ParseFileFlags("", 2).size(), 2u);
    EXPECT_EQ(ParseFileFlags("", 2)[1].Flags, 0);
}

TEST(FileFlags, DamagedTablesAreRefused) {
    // A table that decides about a customer's file must be whole.
    const char* const cases[] = {
        "3:n::",                  // no such record
        "0:n:: 0:k::",            // a record twice
        "0:x::",                  // an unknown flag
        "0:::",                   // no flag
        "0:nn::",                 // a flag twice
        "0:nu::",                 // never replace and replace if older
        "0:u:1.2.3:",             // three parts
        "0:u:1.2.3.65536:",       // a part past 16 bits
        "0:u::12345",             // a short time
        "0:u::01D9A1B2C3D4E5FG",  // no hex
        "0:n:",                   // three fields
        "a:n::",                  // no record number
        "-1:n::",
    };
    // With a count of 2, only indexes 0 and 1 exist, which is why a record numbered 3 is refused.
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseFileFlags(text, 2), EReadError);
    }
}

TEST(FileFlags, WhatKeepsAnExistingFile) {
    // Only the major version is set, so the version comparisons below turn on that part alone.
    auto entry = [](std::uint8_t flags, bool hasVersion, std::uint16_t major, std::uint64_t time) {
        TFileFlags f;
        f.Flags = flags;
        f.HasVersion = hasVersion;
        f.Version[0] = major;
        f.FileTime = time;
        return f;
    };
    auto existing = [](bool hasVersion, std::uint16_t major, std::uint64_t time) {
        TExistingFile e;
        e.HasVersion = hasVersion;
        e.Version[0] = major;
        e.FileTime = time;
        return e;
    };
    // Onlyifnew keeps any existing file. Ifnewer compares versions when both sides have one and
    // keeps an equal or newer file. When either side lacks a version, the times decide. With no
    // version and a zero time in the package, the file is replaced.
    const struct {
        const char* name;
        TFileFlags flags;
        TExistingFile file;
        bool keeps;
    } cases[] = {
        {"onlyifnew keeps any file", entry(ffOnlyIfNew, false, 0, 0), existing(false, 0, 1), true},
        {"keep alone replaces", entry(ffKeep, false, 0, 0), existing(false, 0, 1), false},
        {"a newer version stays", entry(ffIfNewer, true, 2, 500), existing(true, 3, 100), true},
        {"the same version stays", entry(ffIfNewer, true, 2, 500), existing(true, 2, 100), true},
        // The version decides over the time when both files have one.
        {"an older version goes, however new its time", entry(ffIfNewer, true, 2, 100), existing(true, 1, 900), false},
        {"no version there: by time, newer stays", entry(ffIfNewer, true, 2, 100), existing(false, 0, 200), true},
        {"no version there: by time, older goes", entry(ffIfNewer, true, 2, 300), existing(false, 0, 200), false},
        {"no version in the package: by time", entry(ffIfNewer, false, 0, 300), existing(true, 9, 200), false},
        {"nothing to compare replaces", entry(ffIfNewer, false, 0, 0), existing(false, 0, 200), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(KeepsExistingFile(c.flags, c.file, why), c.keeps);
        if (c.keeps) {
            // Every kept file must come with a reason written into why.
            EXPECT_FALSE(why.empty());  // the log says why
        }
    }
}

TEST(FileFlags, ProjectWords) {
    // Words match regardless of case, and a word that names no flag gives 0.
    EXPECT_EQ(FileFlagOfWord("OnlyIfNew"), ffOnlyIfNew);
    EXPECT_EQ(FileFlagOfWord("keep"), ffKeep);
    EXPECT_EQ(FileFlagOfWord("IFNEWER"), ffIfNewer);
    EXPECT_EQ(FileFlagOfWord("zlib"), 0);
    EXPECT_EQ(FileFlagOfWord("target"), 0);
}
