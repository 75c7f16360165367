/*
 * Round-trips files through EncodeLzmaBlock and TLzmaBlockReader, and checks the records the
 * encoder fills in, skipped files, progress ticks, refusal of damaged blocks, how FindLzmaBlock
 * groups records, repeatable output and the chosen literal context bits. Encode builds one record
 * per input and keeps the encoded bytes. StreamSize asks FindLzmaBlock for the block that starts
 * at record 0. Decode hands the bytes and that size to a reader, reads each file in record order
 * and then calls Finish. The damage tests change bytes or records between Encode and Decode.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "storage/LzmaBlock.h"
#include "storage/LzmaBlockWriter.h"
#include "storage/ZLib4.h"
#include "TestFiles.h"

using namespace ux;

namespace {

std::string Text(std::size_t n) {
    std::string s;
    while (s.size() < n) s += "line " + std::to_string(s.size() % 7919) + " of a setup's readme\n";
    // The last line is cut off so the result is exactly n bytes, which lets sizes land on any
    // boundary.
    s.resize(n);
    return s;
}

struct TBlock {
    std::vector<TFileInfo> records;
    std::string stored;
};

// Records are named f0, f1 and so on, and DecodedSize is taken from each input; the encoder fills
// in the coding, PlainSize and StoredSize that the tests check. The callback opens a fresh
// read-only stream over file k whenever the encoder asks for that index.
TBlock Encode(const std::vector<std::string>& files, const std::string& password, std::uint32_t dictionary = 1 << 20) {
    TBlock b;
    b.records.resize(files.size());
    std::vector<TFileInfo*> ptrs;
    for (std::size_t k = 0; k < files.size(); ++k) {
        b.records[k].Name = "f" + std::to_string(k);
        b.records[k].DecodedSize = static_cast<std::uint32_t>(files[k].size());
        ptrs.push_back(&b.records[k]);
    }
    TMemoryStream out;
    EncodeLzmaBlock(
        ptrs,
        [&](int k) -> std::unique_ptr<TStream> {
            const std::string& f = files[static_cast<std::size_t>(k)];
            return std::make_unique<TReadOnlyMemoryStream>(f.data(), static_cast<std::int64_t>(f.size()));
        },
        out, password, dictionary);
    b.stored.assign(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
    return b;
}

// Looks up the block from record 0 across all records and returns only its StreamSize, which the
// reader and the damage cases that rewrite the header both use.
std::uint64_t StreamSize(const std::vector<TFileInfo>& records) {
    return FindLzmaBlock(
               static_cast<int>(records.size()),
               [&](int i) -> const TFileInfo& { return records[static_cast<std::size_t>(i)]; }, 0)
        .StreamSize;
}

// Decodes every file of the block (null entries in `skip` are thrown away)
// and returns their contents; raises what the reader raises.
std::vector<std::string> Decode(const TBlock& b, const std::string& password, const std::vector<bool>& skip = {}) {
    TReadOnlyMemoryStream in(b.stored.data(), static_cast<std::int64_t>(b.stored.size()));
    // The reader gets the first record's PlainSize and the stream size worked out from the
    // records, so it can cross-check them against the header stored in the block.
    TLzmaBlockReader reader(in, password, b.records[0].PlainSize, StreamSize(b.records));
    std::vector<std::string> out;
    for (std::size_t k = 0; k < b.records.size(); ++k) {
        TMemoryStream m;
        bool skipped = k < skip.size() && skip[k];
        // A null output still decodes the file's bytes, so the reader stays positioned for the
        // next file, and m stays empty, which yields "".
        reader.ReadFile(skipped ? nullptr : &m, b.records[k].DecodedSize);
        out.emplace_back(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.GetSize()));
    }
    // Finish is called only after every file has been read; errors from here count the same as
    // errors from the constructor or ReadFile.
    reader.Finish();
    return out;
}

}  // namespace

TEST(LzmaBlock, FilesRoundTripWithAndWithoutPassword) {
    // Sizes cross the reader's 64 KiB input pieces and 1 MiB output steps,
    // and the 64 KiB dictionary below wraps many times.
    const std::vector<std::vector<std::string>> cases = {
        {""},
        {"", "", ""},
        {"a", "", ux::test::RandomBytes(70000, 1), Text(3 << 20), "", "tail"},
        {Text(300000), Text(300000), ux::test::RandomBytes(1 << 16, 2)},
    };
    // With 1 << 16 the dictionary is smaller than the 3 MiB text, so matches must wrap; 64 << 20
    // is larger than any case.
    for (std::uint32_t dictionary : {1u << 16, 64u << 20}) {
        for (const std::string password : {"", "pw"}) {
            for (std::size_t c = 0; c < cases.size(); ++c) {
                SCOPED_TRACE("case " + std::to_string(c) + " password '" + password + "' dictionary " +
                             std::to_string(dictionary));
                TBlock b = Encode(cases[c], password, dictionary);
                // All stored bytes are charged to the first record: later records are marked as
                // continuations with no stored bytes of their own.
                EXPECT_EQ(b.records[0].Compressed, kCodingLzmaFirst);
                for (std::size_t k = 1; k < b.records.size(); ++k) {
                    EXPECT_EQ(b.records[k].Compressed, kCodingLzmaNext);
                    EXPECT_EQ(b.records[k].StoredSize, 0u);
                }
                EXPECT_EQ(b.records[0].StoredSize, b.stored.size());
                if (!password.empty()) {
                    // With a password the stored length is a multiple of 8, and PlainSize is the
                    // unpadded length, so the padding is 0 to 7 bytes.
                    EXPECT_EQ(b.stored.size() % 8, 0u);
                    EXPECT_LT(b.stored.size() - b.records[0].PlainSize, 8u);
                }
                EXPECT_EQ(Decode(b, password), cases[c]);
            }
        }
    }
}

TEST(LzmaBlock, SkippedFileIsDecodedAwayAndTheNextOneIsRight) {
    const std::vector<std::string> files = {Text(100000), ux::test::RandomBytes(5000, 3), Text(200001)};
    TBlock b = Encode(files, "");
    // Files 0 and 2 are decoded into nothing; file 1 must still come out whole, which shows that
    // skipping advances the stream correctly.
    std::vector<std::string> got = Decode(b, "", {true, false, true});
    EXPECT_EQ(got[0], "");
    EXPECT_EQ(got[1], files[1]);
    EXPECT_EQ(got[2], "");
}

TEST(LzmaBlock, DictionaryIsNoLargerThanTheStreamAndProgressComesPerMebibyte) {
    const std::string big = Text(5 << 20);
    TBlock b = Encode({big}, "", 64u << 20);
    TReadOnlyMemoryStream in(b.stored.data(), static_cast<std::int64_t>(b.stored.size()));
    TLzmaBlockReader reader(in, "", 0, StreamSize(b.records));
    // Even though 64 MiB was requested, the reader reserves no more than the stream can hold: the
    // file plus its check bytes.
    EXPECT_LE(reader.DictionaryBytes(), big.size() + kLzmaFileCheckSize);
    {
        // Properties that ask for more than any builder writes are refused
        // before anything is reserved.
        std::string stored = b.stored;
        // Bytes 1 to 4 of the stored header are all set to 0xFF, the largest value they can hold.
        for (int i = 1; i < 5; ++i) stored[static_cast<std::size_t>(i)] = static_cast<char>(0xFF);
        TReadOnlyMemoryStream in2(stored.data(), static_cast<std::int64_t>(stored.size()));
        EXPECT_THROW(TLzmaBlockReader(in2, "", 0, StreamSize(b.records)), EReadError);
    }
    std::vector<std::uint64_t> ticks;
    TNullStream sink;
    // The callback is a plain function pointer plus a context pointer; here it records each
    // cumulative byte count it is given.
    TLzmaBlockReader::TTick tick{
        [](void* data, std::uint64_t n) { static_cast<std::vector<std::uint64_t>*>(data)->push_back(n); }, &ticks};
    reader.ReadFile(&sink, b.records[0].DecodedSize, tick);
    reader.Finish();
    ASSERT_FALSE(ticks.empty());
    // The final tick reports the whole file, and the loop below checks that no two ticks are more
    // than 1 MiB apart.
    EXPECT_EQ(ticks.back(), big.size());
    std::uint64_t last = 0;
    for (std::uint64_t t : ticks) {
        EXPECT_LE(t - last, 1u << 20);
        last = t;
    }
}

TEST(LzmaBlock, DamageNeverPassesAsAFile) {
    const std::vector<std::string> files = {Text(40000), ux::test::RandomBytes(3000, 4), Text(90000)};
    struct Case {
        const char* what;
        std::string password;
        std::function<void(TBlock&)> damage;
    };
    const std::vector<Case> cases = {
        {"byte flipped in the LZMA data", "", [](TBlock& b) { b.stored[b.stored.size() / 2] ^= 0x20; }},
        {"byte flipped, password", "pw", [](TBlock& b) { b.stored[b.stored.size() / 2] ^= 0x20; }},
        {"stored bytes cut", "", [](TBlock& b) { b.stored.resize(b.stored.size() - 10); }},
        {"stored bytes cut, password", "pw",
         [](TBlock& b) {
             // With a password the cut is a whole 8 bytes and StoredSize shrinks to match, so the
             // damage cannot be caught by a length check and must be caught in the data.
             b.stored.resize(b.stored.size() - 8);
             b.records[0].StoredSize -= 8;
         }},
        {"bytes after the stream", "", [](TBlock& b) { b.stored += "xyz"; }},
        {"record claims more than the stream holds", "",
         [](TBlock& b) {
             // The eight bytes from offset 5 are rewritten with the new StreamSize, low byte
             // first, so the header and the records agree on a size the stream cannot produce.
             b.records[2].DecodedSize += 1;
             // The header agrees, so only the stream can tell.
             std::uint64_t size = StreamSize(b.records);
             for (int i = 0; i < 8; ++i) b.stored[5 + i] = static_cast<char>(size >> (8 * i));
         }},
        {"record claims less", "",
         [](TBlock& b) {
             b.records[0].DecodedSize -= 1;
             std::uint64_t size = StreamSize(b.records);
             for (int i = 0; i < 8; ++i) b.stored[5 + i] = static_cast<char>(size >> (8 * i));
         }},
        {"header and records disagree", "", [](TBlock& b) { b.records[1].DecodedSize += 1; }},
        {"a bomb: records and header claim 4 GiB each", "",
         [](TBlock& b) {
             // 0xFFFFFFF0 is close to 4 GiB; the header is rewritten to match, so only the
             // reader's own limits can refuse it.
             b.records[2].DecodedSize = 0xFFFFFFF0u;
             std::uint64_t size = StreamSize(b.records);
             for (int i = 0; i < 8; ++i) b.stored[5 + i] = static_cast<char>(size >> (8 * i));
         }},
        {"properties out of range", "", [](TBlock& b) { b.stored[0] = static_cast<char>(225); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 64 KiB dictionary matches the first round-trip test.
        TBlock b = Encode(files, c.password, 1 << 16);
        c.damage(b);
        std::vector<std::string> got;
        try {
            got = Decode(b, c.password);
        } catch (const EReadError&) {
            continue;
        } catch (const EStreamError&) {
            continue;
        }
        // A case passes only by throwing EReadError or EStreamError; a damaged block that decodes
        // without error fails the test.
        ADD_FAILURE() << "damaged block decoded without an error";
    }
}

TEST(LzmaBlock, BlocksAreFoundFromAnyOfTheirRecords) {
    auto rec = [](std::uint8_t kind, std::uint32_t size, std::uint32_t stored) {
        TFileInfo f;
        f.Compressed = kind;
        f.DecodedSize = size;
        f.StoredSize = stored;
        return f;
    };
    // zlib, block of three, stored, block of one, block of two.
    std::vector<TFileInfo> r = {rec(1, 5, 9), rec(2, 10, 30), rec(3, 20, 0), rec(3, 0, 0),
                                rec(0, 7, 7), rec(2, 1, 12),  rec(2, 2, 13), rec(3, 3, 0)};
    auto get = [&](int i) -> const TFileInfo& { return r[static_cast<std::size_t>(i)]; };
    const int n = static_cast<int>(r.size());
    struct Want {
        int index, first, last;
        std::uint64_t stream;
    };
    // Searching from continuation 3 goes back to its first record at 1. The expected stream sizes
    // are the DecodedSize sum plus 4 bytes per file: 10+20+0+3*4 = 42, 1+4 = 5 and 2+3+2*4 = 13.
    // Record 5 forms a block of one because record 6 starts another block.
    for (const Want& w : {Want{1, 1, 3, 42}, Want{3, 1, 3, 42}, Want{5, 5, 5, 5}, Want{7, 6, 7, 13}}) {
        SCOPED_TRACE(w.index);
        TBlockSpan s = FindLzmaBlock(n, get, w.index);
        EXPECT_EQ(s.First, w.first);
        EXPECT_EQ(s.Last, w.last);
        EXPECT_EQ(s.StreamSize, w.stream);
    }
    // A continuation placed directly after a stored file has no first record to belong to, so the
    // lookup must throw.
    r[5].Compressed = kCodingLzmaNext;  // continues the stored file
    EXPECT_THROW(FindLzmaBlock(n, get, 5), EReadError);
    r[5].Compressed = kCodingLzmaFirst;
    // A continuation must have zero StoredSize; giving record 7 four bytes makes the search from
    // record 6 throw.
    r[7].StoredSize = 4;  // a continuation with bytes of its own
    EXPECT_THROW(FindLzmaBlock(n, get, 6), EReadError);
}

TEST(LzmaBlock, SameInputGivesTheSameBytes) {
    const std::vector<std::string> files = {Text(123456), ux::test::RandomBytes(7777, 5)};
    // Encoding the same input twice with the same password must produce identical bytes, so
    // nothing in the output may vary from run to run.
    EXPECT_EQ(Encode(files, "pw").stored, Encode(files, "pw").stored);
}

TEST(LzmaBlock, MostlyProgramsGetTwoLiteralContextBitsAndAnyChoiceDecodes) {
    // The properties byte is (pb * 5 + lp) * 9 + lc with lp and pb 0: the
    // literal context bits alone. Windows modules ("MZ") that make up most
    // of the block's bytes get 2, anything else 3.
    const std::string program = "MZ" + ux::test::RandomBytes(2000, 6) + Text(60000);
    struct Case {
        std::vector<std::string> files;
        char props;
    };
    // Case 2 still gets 2 because the program is most of the bytes. Case 3 gets 3 because 90000
    // bytes of text outweigh the program's roughly 62000. Cases 4 and 5 get 3 because neither file
    // starts with "MZ".
    const std::vector<Case> cases = {
        {{program, Text(1000), ""}, 2},
        {{Text(1000), program, "M", "MZ"}, 2},
        {{program, Text(90000)}, 3},
        {{"Z" + program}, 3},
        {{"", "M"}, 3},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        TBlock b = Encode(cases[c].files, "");
        EXPECT_EQ(b.stored[0], cases[c].props);
        EXPECT_EQ(Decode(b, ""), cases[c].files);
    }
}
