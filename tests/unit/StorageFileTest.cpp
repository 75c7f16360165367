/*
 * Builds storage files with TStgWriter and reads them back through the flat StgOpen, StgFindFirst,
 * StgExtract and StgClose calls and through TtsFileStg directly. It covers round trips, header
 * layout, find rules, compaction of deleted entries and refusal of damaged files. MakeStorage
 * writes a whole file, OpenOk opens it expecting 0, and IdOf looks up an entry's Id by name and
 * closes its find. As these tests use them, 0 is success, 1 a failed extraction, 2 a missing file,
 * 4 a bad handle, 5 a wrong password, 7 a malformed file, 9 already open, 14 nothing found, and 15
 * an unknown entry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/OsApi.h"
#include "storage/tsStgImp.h"
#include "storage/tssMain.h"
#include "storage/tssWriter.h"

using namespace ux;
using ux::test::ReadFileBytes;
using ux::test::WriteFileBytes;

namespace {

std::string Content(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        // Each step is a linear congruential update. Two bytes of every three are letters from A
        // to P taken from the top four bits, and the third is the top byte. The data is thus
        // partly compressible and partly noise, and the seed makes it repeatable.
        s[i] = (i % 3) ? static_cast<char>('A' + (x >> 28)) : static_cast<char>(x >> 24);
    }
    return s;
}

struct Item {
    std::string name;
    std::string data;
    // Items default to eaFile, the attribute the find masks select on.
    std::uint16_t attributes = eaFile;
};

void MakeStorage(const std::string& path, const TStgWriterOptions& o, const std::vector<Item>& items) {
    TStgWriter w(path, o);
    for (const Item& it : items) {
        TStgEntryOptions e;
        e.Name = it.name;
        e.Attributes = it.attributes;
        w.AddEntry(e, it.data);
    }
    w.Finish();
}

// Opens through the flat interface and checks the result code.
StgHandle OpenOk(const std::string& path, const char* pw = "") {
    StgHandle h = nullptr;
    EXPECT_EQ(StgOpen(path.c_str(), pw, &h), 0);
    return h;
}

std::int32_t IdOf(StgHandle h, const std::string& name) {
    // The mask 0xFFFF accepts any attribute, so only the name decides, and -1 means no match.
    StgFindFilter f = MakeStgFindFilter(name.c_str(), 0xFFFF);
    StgEntryInfo info{};
    std::int16_t r = StgFindFirst(h, &f, &info);
    std::int32_t id = r == 0 ? info.Id : -1;
    // The find is closed even without a match, because StgFindFirst allocates its handle in that
    // case too.
    EXPECT_EQ(StgFindClose(h, &info), 0);
    return id;
}

void Patch(std::string& bytes, std::size_t at, std::uint32_t value, int width = 4) {
    // Writes value low byte first over width bytes. For example, 0x10000000 at 192 writes 00 00 00
    // 10 into bytes 192 to 195.
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Scrambles or unscrambles a directory record in a file image.
void XorRecord(std::string& bytes, std::size_t at, int n) { TXORScrambler().Scramble(&bytes[at], n); }

}  // namespace

TEST(StorageFile, RoundTripsEveryAttributeCombinationPasswordAndVersion) {
    TempDir dir;
    const std::vector<Item> items = {
        {"empty.txt", ""}, {"small.dat", "thirteen byte"}, {"Big File.bin", Content(70001, 3)}};
    // Eight combinations of the three attribute bits, two passwords and two versions make 32
    // storages. Each holds an empty entry, a small one and one of 70001 bytes.
    for (int combo = 0; combo < 8; ++combo)
        for (const char* pw : {"", "Sesame"})
            for (std::uint16_t version : {256, 257}) {
                SCOPED_TRACE("combo " + std::to_string(combo) + " pw '" + pw + "' v" + std::to_string(version));
                TStgWriterOptions o;
                o.Version = version;
                o.Attributes = static_cast<std::uint16_t>(
                    ((combo & 1) ? saEncrypted : 0) | ((combo & 2) ? saPacked : 0) | ((combo & 4) ? saScrambled : 0));
                o.Password = pw;
                // Only version 257 carries extra header bytes.
                if (version == 257) o.Extra = {1, 2, 3};
                std::string path = dir.File("s.stg");
                MakeStorage(path, o, items);
                StgHandle h = OpenOk(path, pw);
                ASSERT_NE(h, nullptr);
                for (const Item& it : items) {
                    std::int32_t id = IdOf(h, it.name);
                    // Ids found here are positive, since IdOf gives -1 when nothing matches.
                    ASSERT_GT(id, 0);
                    std::string out = dir.File("out");
                    EXPECT_EQ(StgExtract(h, id, out.c_str()), 0);
                    EXPECT_EQ(ReadFileBytes(out), it.data);
                }
                EXPECT_EQ(StgClose(h), 0);
            }
}

TEST(StorageFile, HeaderLayoutAndEntryHeaderSize) {
    TempDir dir;
    std::string path = dir.File("h.stg");
    TStgWriterOptions o;
    o.Version = 257;
    o.Attributes = saPacked | saEncrypted | saScrambled;
    o.Extra = {9, 9};
    o.Reserved188 = 0xCAFEBABE;
    MakeStorage(path, o, {{"a", "abc"}});
    std::string b = ReadFileBytes(path);
    // The header opens with two fixed bytes, then a length byte and that many bytes of text, which
    // must contain 1.1.
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x77);
    EXPECT_EQ(static_cast<unsigned char>(b[1]), 0x77);
    EXPECT_NE(b.substr(3, static_cast<unsigned char>(b[2])).find("1.1"), std::string::npos);
    // Version 257 is 0x0101, stored as the two bytes 1, 1 at offset 168.
    EXPECT_EQ(b[168], 1);
    EXPECT_EQ(b[169], 1);
    EXPECT_EQ(b[196], 34);  // 2 + 8 * 4 filters
    TtsFileStg s;
    ASSERT_EQ(s.Open(path, ""), 0);
    EXPECT_EQ(s.Header().Reserved188, 0xCAFEBABEu);
    EXPECT_EQ(s.Header().Extra, (std::vector<std::uint8_t>{9, 9}));
    // 206 is the 200-byte header plus six bytes of version-257 extra header, which include the two
    // Extra bytes. The first entry's data starts right there.
    EXPECT_EQ(s.Header().DataStart(), 206);
    EXPECT_EQ(s.Entry(0).Offset(), 206);
}

TEST(StorageFile, EmptyStorageHasScrambledZeroCount) {
    TempDir dir;
    std::string path = dir.File("e.stg");
    MakeStorage(path, TStgWriterOptions{}, {});
    std::string b = ReadFileBytes(path);
    // With no entries the file is the 200-byte header plus a 4-byte entry count. The count is
    // stored scrambled, so its bytes are not all zero.
    ASSERT_EQ(b.size(), 204u);
    EXPECT_EQ(b.substr(200), std::string("\x1A\x4A\x72\x39", 4));
    StgHandle h = OpenOk(path);
    StgEntryInfo info{};
    // Without a filter, 14 means the storage has no entry at all.
    EXPECT_EQ(StgFindFirst(h, nullptr, &info), 14);
    EXPECT_NE(+info.FindHandle, nullptr);  // allocated even without a match
    EXPECT_EQ(StgFindClose(h, &info), 0);
    EXPECT_EQ(StgClose(h), 0);
}

TEST(StorageFile, OpenRules) {
    TempDir dir;
    std::string v256 = dir.File("v256.stg"), v257 = dir.File("v257.stg"), prot = dir.File("prot.stg");
    TStgWriterOptions o;
    o.Magic = 0x1234;  // not checked for version 256
    MakeStorage(v256, o, {{"a", "x"}});
    o.Version = 257;
    MakeStorage(v257, o, {{"a", "x"}});
    TStgWriterOptions p;
    p.Password = "0123456789abcdefTAIL";  // only the first 16 characters count
    p.Attributes = saEncrypted;
    MakeStorage(prot, p, {{"a", "secret data"}});

    StgHandle h = nullptr;
    EXPECT_EQ(StgOpen(v256.c_str(), "", &h), 0);
    EXPECT_EQ(StgClose(h), 0);
    // Version 257 with the wrong magic is refused with 7, and the handle stays null.
    EXPECT_EQ(StgOpen(v257.c_str(), "", &h), 7);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(StgOpen(dir.File("missing.stg").c_str(), "", &h), 2);
    // A wrong 16th character, an empty password and a null one all give 5. Anything whose first 16
    // characters are right opens.
    EXPECT_EQ(StgOpen(prot.c_str(), "0123456789abcdeX", &h), 5);
    EXPECT_EQ(StgOpen(prot.c_str(), "", &h), 5);
    EXPECT_EQ(StgOpen(prot.c_str(), nullptr, &h), 5);
    EXPECT_EQ(StgOpen(prot.c_str(), "0123456789abcdef and more", &h), 0);
    std::string out = dir.File("a.out");
    EXPECT_EQ(StgExtract(h, 1, out.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(out), "secret data");
    // The storage holds no Id 99, so the result is 15.
    EXPECT_EQ(StgExtract(h, 99, out.c_str()), 15);
    EXPECT_EQ(StgClose(h), 0);

    // Handles: closed, never opened, null: 4, and nothing behind them is read.
    EXPECT_EQ(StgClose(h), 4);
    int local = 0;
    StgEntryInfo info{};
    for (StgHandle bad : {h, static_cast<StgHandle>(&local), static_cast<StgHandle>(nullptr)}) {
        EXPECT_EQ(StgClose(bad), 4);
        EXPECT_EQ(StgFindFirst(bad, nullptr, &info), 4);
        EXPECT_EQ(StgFindClose(bad, &info), 4);
        EXPECT_EQ(StgExtract(bad, 1, out.c_str()), 4);
    }

    TtsFileStg s;
    ASSERT_EQ(s.Open(v256, ""), 0);
    // A TtsFileStg that is already open refuses a second Open with 9.
    EXPECT_EQ(s.Open(v256, ""), 9);
}

TEST(StorageFile, FindFirstByNameIgnoringCaseAndByMask) {
    TempDir dir;
    std::string path = dir.File("f.stg");
    MakeStorage(path, TStgWriterOptions{},
                {{"readme.txt", "r", 0x0001}, {"setup.inf", "s", eaFile}, {"lib.dll", "l", eaFile}});
    StgHandle h = OpenOk(path);
    struct Case {
        const char* name;
        std::uint16_t mask;
        std::int16_t result;
        const char* found;
    } cases[] = {
        {"SETUP.INF", 0xFFFF, 0, "setup.inf"},
        {"", eaFile, 0, "setup.inf"},    // first with the bit, whatever its name
        {"readme.txt", eaFile, 14, ""},  // name matches, attributes do not
        {"readme", 0xFFFF, 14, ""},      // whole names only
        {"Lib.Dll", eaFile, 0, "lib.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StgFindFilter f = MakeStgFindFilter(c.name, c.mask);
        StgEntryInfo info{};
        EXPECT_EQ(StgFindFirst(h, &f, &info), c.result);
        if (c.result == 0) {
            EXPECT_EQ(std::string(info.Name, info.NameLength), c.found);
            ASSERT_NE(+info.FindHandle, nullptr);
            StgFindHandle* fh = info.FindHandle;
            // A successful find leaves a non-null handle whose Index is not negative.
            EXPECT_GE(fh->Index, 0);
        }
        EXPECT_EQ(StgFindClose(h, &info), 0);
        // StgFindClose sets FindHandle back to null.
        EXPECT_EQ(+info.FindHandle, nullptr);
    }
    StgEntryInfo info{};
    // With no filter the first entry is returned, whatever its attributes.
    EXPECT_EQ(StgFindFirst(h, nullptr, &info), 0);
    EXPECT_EQ(std::string(info.Name, info.NameLength), "readme.txt");
    StgClose(h);
}

TEST(StorageFile, EntryInfoCarriesFieldsInInterfaceOrder) {
    TempDir dir;
    std::string path = dir.File("i.stg");
    {
        TStgWriter w(path, TStgWriterOptions{});
        TStgEntryOptions e;
        e.Name = "x";
        e.Id = 42;
        e.Attributes = eaFile | 0x0001;
        e.Word81 = -2;
        e.Value73 = 73;
        // Values85[i] is 85 + 4i, giving 85, 89, 93, 97, 101 and 105. Each must land in the field
        // of the same number, so a field out of place fails.
        for (int i = 0; i < 6; ++i) e.Values85[i] = 85 + 4 * i;
        w.AddEntry(e, "data");
        w.Finish();
    }
    StgHandle h = OpenOk(path);
    StgEntryInfo info{};
    ASSERT_EQ(StgFindFirst(h, nullptr, &info), 0);
    // Unary + gives each field as a plain value for the comparison.
    EXPECT_EQ(+info.Id, 42);
    EXPECT_EQ(+info.Attributes, eaFile | 0x0001);
    EXPECT_EQ(+info.Word81, -2);
    EXPECT_EQ(+info.Value73, 73);
    // Size is the length of the stored data, here the four bytes of data.
    EXPECT_EQ(+info.Size, 4);
    EXPECT_EQ(+info.Value93, 93);
    EXPECT_EQ(+info.Value97, 97);
    EXPECT_EQ(+info.Value85, 85);
    EXPECT_EQ(+info.Value89, 89);
    EXPECT_EQ(+info.Value101, 101);
    EXPECT_EQ(+info.Value105, 105);
    StgFindClose(h, &info);
    StgClose(h);
}

TEST(StorageFile, DeletedEntryLivesUntilCompaction) {
    TempDir dir;
    std::string path = dir.File("c.stg");
    TStgWriterOptions o;
    o.Attributes = saPacked | saScrambled;
    const std::string keep1 = Content(5000, 1), gone = Content(9000, 2), keep2 = Content(300, 3);
    MakeStorage(path, o, {{"keep1", keep1}, {"gone", gone, eaFile | eaDeleted}, {"keep2", keep2}});
    const std::string before = ReadFileBytes(path);

    TtsFileStg s;
    ASSERT_EQ(s.Open(path, ""), 0);
    StgFindFilter f = MakeStgFindFilter("gone", 0xFFFF);
    StgEntryInfo info{};
    // Before compaction a deleted entry is still found by name and extracts in full.
    EXPECT_EQ(s.FindFirst(&f, &info), 0);
    s.FindClose(&info);
    std::string out = dir.File("out");
    EXPECT_EQ(s.ExtractEntry(2, out), 0);
    EXPECT_EQ(ReadFileBytes(out), gone);

    // Compact removes the deleted entry but leaves the storage open and Compacted set. Id 2 then
    // gives 15, while the kept entries keep their Ids.
    EXPECT_EQ(s.Compact(), 0);
    EXPECT_TRUE(s.IsOpen());
    EXPECT_TRUE(s.Compacted());
    EXPECT_EQ(s.EntryCount(), 2);
    EXPECT_EQ(s.ExtractEntry(2, out), 15);
    EXPECT_EQ(s.ExtractEntry(3, out), 0);
    EXPECT_EQ(ReadFileBytes(out), keep2);
    s.Close();
    const std::string after = ReadFileBytes(path);
    EXPECT_LT(after.size(), before.size());
    std::int32_t dataSize;
    std::memcpy(&dataSize, after.data() + 192, 4);
    // The data size at 192 must equal the file size minus the 200-byte header, the 4-byte count
    // and two 145-byte directory records, one per kept entry.
    EXPECT_EQ(dataSize, static_cast<std::int32_t>(after.size() - 200 - 4 - 2 * 145));

    // Nothing deleted and a consistent data size: the file stays as it is.
    TtsFileStg t;
    // A second Compact on the compacted file has nothing to remove, so it leaves every byte as it
    // was.
    ASSERT_EQ(t.Open(path, ""), 0);
    EXPECT_EQ(t.Compact(), 0);
    EXPECT_FALSE(t.Compacted());
    t.Close();
    EXPECT_EQ(ReadFileBytes(path), after);
}

TEST(StorageFile, AutoCompactOnOpen) {
    TempDir dir;
    std::string path = dir.File("auto.stg");
    TStgWriterOptions o;
    o.Attributes = saAutoCompact | saEncrypted;
    o.Password = "pw";
    // The data must be big enough that removing old visibly shrinks the file.
    MakeStorage(path, o, {{"old", Content(4000, 9), eaDeleted}, {"new", "fresh"}});
    const auto size0 = ReadFileBytes(path).size();
    StgHandle h = OpenOk(path, "pw");
    ASSERT_NE(h, nullptr);
    StgEntryInfo info{};
    StgFindFilter f = MakeStgFindFilter("old", 0xFFFF);
    // saAutoCompact makes the open itself drop deleted entries: old is no longer found, and new
    // keeps Id 2.
    EXPECT_EQ(StgFindFirst(h, &f, &info), 14);
    StgFindClose(h, &info);
    std::string out = dir.File("o");
    EXPECT_EQ(StgExtract(h, 2, out.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(out), "fresh");
    StgClose(h);
    EXPECT_LT(ReadFileBytes(path).size(), size0);
}

TEST(StorageFile, MalformedFilesAreRefusedOrFailCleanly) {
    TempDir dir;
    std::string good = dir.File("good.stg");
    TStgWriterOptions o;
    o.Attributes = saPacked;
    MakeStorage(good, o, {{"one", Content(3000, 5)}, {"two", "2"}});
    const std::string base = ReadFileBytes(good);
    // The directory is at the end of the file: a 4-byte count, then one 145-byte record per entry,
    // two here. rec0 is the first record.
    const std::size_t dirStart = base.size() - 4 - 2 * 145;
    const std::size_t rec0 = dirStart + 4;

    struct Case {
        const char* what;
        void (*mutate)(std::string& b, std::size_t dirStart, std::size_t rec0);
        std::int16_t openResult;
    } cases[] = {
        {"short header", [](std::string& b, std::size_t, std::size_t) { b.resize(150); }, 7},
        {"data size past the end", [](std::string& b, std::size_t, std::size_t) { Patch(b, 192, 0x10000000); }, 7},
        {"negative data size", [](std::string& b, std::size_t, std::size_t) { Patch(b, 192, 0xFFFFFFF0); }, 7},
        {"count cannot fit",
         [](std::string& b, std::size_t d, std::size_t) {
             // The count is scrambled like the records, so it is unscrambled, set to 3 and
             // scrambled again. Three records cannot fit in space that holds two.
             XorRecord(b, d, 4);
             Patch(b, d, 3);
             XorRecord(b, d, 4);
         },
         7},
        {"huge count",
         [](std::string& b, std::size_t d, std::size_t) {
             XorRecord(b, d, 4);
             Patch(b, d, 0x7FFFFFFF);
             XorRecord(b, d, 4);
         },
         7},
        {"name length 65",
         [](std::string& b, std::size_t, std::size_t r) {
             // Byte 0 of a record is the name length, and 65 is one more than the writer accepts.
             XorRecord(b, r, 145);
             b[r] = 65;
             XorRecord(b, r, 145);
         },
         7},
        {"offset past the end",
         [](std::string& b, std::size_t, std::size_t r) {
             XorRecord(b, r, 145);
             // Offset 69 of a record holds the entry's data offset.
             Patch(b, r + 69, 0x7FFFFF00);
             XorRecord(b, r, 145);
         },
         7},
        {"negative offset",
         [](std::string& b, std::size_t, std::size_t r) {
             XorRecord(b, r, 145);
             Patch(b, r + 69, 0xFFFFFF00);
             XorRecord(b, r, 145);
         },
         7},
        {"size past the data area",
         [](std::string& b, std::size_t, std::size_t r) {
             XorRecord(b, r, 145);
             // Offset 77 of a record holds the entry's size, here set beyond the data area.
             Patch(b, r + 77, 0x00100000);
             XorRecord(b, r, 145);
         },
         7},
        {"version 257 without room for its extra header",
         [](std::string& b, std::size_t, std::size_t) {
             // Setting 168 and 169 to 1 makes the file claim version 257, and the extra header
             // length at 200 is set far past the end of the file.
             b[168] = 1;
             b[169] = 1;
             Patch(b, 200, 0x7FFFFFFF);
         },
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string b = base;
        c.mutate(b, dirStart, rec0);
        std::string path = dir.File("bad.stg");
        WriteFileBytes(path, b);
        StgHandle h = nullptr;
        EXPECT_EQ(StgOpen(path.c_str(), "", &h), c.openResult);
        // Closes only an open that succeeded against expectation, so a failing case does not keep
        // the file held.
        if (h) StgClose(h);
    }

    // An entry whose filter headers promise more than its recorded size:
    // that extraction fails with 1, leaves no output, and the storage stays usable.
    std::string b = base;
    Patch(b, 200 + 2 + 4, 0x00100000);  // source OutCount of entry 1
    std::string path = dir.File("bad.stg");
    WriteFileBytes(path, b);
    StgHandle h = OpenOk(path);
    std::string out = dir.File("out.bin");
    // Only entry 1 is damaged, so entry 2 must still extract after the failure.
    EXPECT_EQ(StgExtract(h, 1, out.c_str()), 1);
    EXPECT_FALSE(os::FileExists(out));
    EXPECT_EQ(StgExtract(h, 2, out.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(out), "2");
    // Output that cannot be created: 1.
    EXPECT_EQ(StgExtract(h, 2, dir.File("no/such/folder/x").c_str()), 1);
    StgClose(h);

    // Compressed data that inflates past the content size its zip filter
    // header promises (3000 bytes under a size of 10): damaged, not the
    // first 10 bytes.
    b = base;
    Patch(b, 200 + 2 + 8, 10);  // the zip filter's PlainCount of entry 1
    WriteFileBytes(path, b);
    h = OpenOk(path);
    EXPECT_EQ(StgExtract(h, 1, out.c_str()), 1);
    EXPECT_FALSE(os::FileExists(out));
    StgClose(h);

    // Damaged compressed data: 1.
    b = base;
    // A byte inside entry 1's compressed stream is flipped. Open still succeeds, and only
    // extraction reports 1.
    b[200 + 18 + 10] ^= 0x55;
    WriteFileBytes(path, b);
    h = OpenOk(path);
    EXPECT_EQ(StgExtract(h, 1, out.c_str()), 1);
    StgClose(h);
}

// Writer refusals throw Exception. Version 300 fails in the constructor, a name must be 1 to 64
// characters, and an Id may be used only once.
TEST(StorageWriter, RefusesWhatTheFormatCannotHold) {
    TempDir dir;
    std::string path = dir.File("w.stg");
    TStgWriterOptions bad;
    bad.Version = 300;
    EXPECT_THROW(TStgWriter(path, bad), Exception);
    {
        TStgWriter w(path, TStgWriterOptions{});
        TStgEntryOptions e;
        e.Name = std::string(65, 'n');
        EXPECT_THROW(w.AddEntry(e, "x"), Exception);
        e.Name = "";
        EXPECT_THROW(w.AddEntry(e, "x"), Exception);
        e.Name = "a";
        e.Id = 5;
        // This entry takes Id 5, so the next AddEntry with Id 5 throws.
        w.AddEntry(e, "x");
        EXPECT_THROW(w.AddEntry(e, "y"), Exception);
    }
    EXPECT_FALSE(os::FileExists(path));  // never finished: removed
}
