/*
 * Checks the decrypting read stream and the scramblers from the outside. Stored data is built by
 * padding plaintext to whole 8-byte blocks and encrypting it with a key. TDeCryptStream wraps a
 * read-only memory view of those bytes together with a declared plaintext size, and must return
 * exactly that many bytes whatever the read sizes. Seek must move only the stream's own position,
 * and each scrambler is judged by which bytes of a zero buffer it changes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "storage/CryptStream.h"
#include "storage/tssClass.h"

using namespace ux;

namespace {

std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    // The multiplier 31 is odd, so the pattern repeats only every 256 bytes and neighbouring bytes
    // differ. A misplaced or repeated block therefore shows up as a mismatch.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + 7);
    return s;
}

// Plain bytes zero-padded to whole blocks and encrypted from a zero chain.
std::string Stored(const std::string& plain, const std::string& key) {
    // The padding count is (8 - size % 8) % 8, so 13 bytes gain 3 zeros to reach 16, and 16 bytes
    // gain none.
    std::string s = plain + std::string((8 - plain.size() % 8) % 8, '\0');
    EncryptWithKey(s.data(), static_cast<std::int32_t>(s.size()), key);
    return s;
}

}  // namespace

TEST(DeCryptStream, YieldsSizeBytesThenZero) {
    const std::string plain = Pattern(13);
    const std::string stored = Stored(plain, "pw");
    // The declared size is 13 but 16 bytes are stored, so the stream must stop at the declared
    // size and not at the padded end.
    ASSERT_EQ(stored.size(), 16u);
    TReadOnlyMemoryStream inner(stored.data(), 16);
    TDeCryptStream s(std::make_unique<TBlowfish>("pw"), inner, 13);
    char buf[32];
    // One request for 32 bytes returns only the 13 declared bytes, and the next read returns 0 to
    // signal the end.
    EXPECT_EQ(s.Read(buf, 32), 13);
    EXPECT_EQ(std::string(buf, 13), plain);
    EXPECT_EQ(s.Read(buf, 32), 0);
    EXPECT_EQ(s.GetSize(), 13);
}

TEST(DeCryptStream, CarryOverAcrossOddReadSizes) {
    const std::string plain = Pattern(1000);
    const std::string stored = Stored(plain, "key");
    // Steps that are not multiples of 8 split blocks across calls, so the stream must keep the
    // rest of a decrypted block for the next read.
    for (int step : {1, 3, 7, 8, 9, 15, 17, 64, 333}) {
        TReadOnlyMemoryStream inner(stored.data(), static_cast<std::int64_t>(stored.size()));
        TDeCryptStream s(std::make_unique<TBlowfish>("key"), inner, 1000);
        std::string got;
        char buf[400];
        std::int32_t n;
        while ((n = s.Read(buf, step)) > 0) got.append(buf, static_cast<std::size_t>(n));
        EXPECT_EQ(got, plain) << "step " << step;
        EXPECT_EQ(s.Position(), 1000);
    }
    // A single read larger than the internal work piece.
    const std::string big = Pattern(200001);
    const std::string bigStored = Stored(big, "key");
    TReadOnlyMemoryStream inner(bigStored.data(), static_cast<std::int64_t>(bigStored.size()));
    TDeCryptStream s(std::make_unique<TBlowfish>("key"), inner, 200001);
    std::string got(200001, '\0');
    // The request for 300000 bytes is cut to the declared 200001 bytes, which is not a whole
    // number of blocks.
    EXPECT_EQ(s.Read(got.data(), 300000), 200001);
    EXPECT_EQ(got, big);
}

TEST(DeCryptStream, ShortInnerStreamIsAReadError) {
    // Size claims 24 plain bytes, but only 16 stored bytes exist: the third
    // block must not come from whatever the work buffer held.
    const std::string stored = Stored(Pattern(16), "k");
    TReadOnlyMemoryStream inner(stored.data(), 16);
    TDeCryptStream s(std::make_unique<TBlowfish>("k"), inner, 24);
    char buf[8];
    EXPECT_EQ(s.Read(buf, 8), 8);
    EXPECT_EQ(s.Read(buf, 8), 8);
    // The first two reads use up both stored blocks. The third needs a block the inner stream
    // lacks, so it must throw rather than return bytes.
    EXPECT_THROW(s.Read(buf, 8), EReadError);
}

TEST(DeCryptStream, SeekMovesOnlyThePositionAndWriteFails) {
    const std::string stored = Stored(Pattern(20), "k");
    TReadOnlyMemoryStream inner(stored.data(), 24);
    TDeCryptStream s(std::make_unique<TBlowfish>("k"), inner, 20);
    // Seek works against the declared size 20, not the 24 stored bytes: 0 from the end gives 20,
    // back 5 gives 15, then absolute 3.
    EXPECT_EQ(s.Seek(0, soFromEnd), 20);
    EXPECT_EQ(s.Seek(-5, soFromCurrent), 15);
    EXPECT_EQ(s.Seek(3, soFromBeginning), 3);
    // The inner stream is still at 0, so seeking neither reads nor repositions it.
    EXPECT_EQ(inner.Position(), 0);
    // Below zero, past the size, after the end, or origin 7: each must throw EReadError with the
    // text "Read error".
    for (auto bad :
         {std::pair<std::int64_t, int>{-1, soFromBeginning}, {21, soFromBeginning}, {1, soFromEnd}, {0, 7}}) {
        try {
            s.Seek(bad.first, bad.second);
            ADD_FAILURE() << "seek " << bad.first << "," << bad.second;
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), "Read error");
        }
    }
    // Failed seeks leave the position where the last good seek put it.
    EXPECT_EQ(s.Position(), 3);
    EXPECT_THROW(s.Write("x", 1), EStreamError);
}

TEST(XORScrambler, WordsThenTailFromItsSecondByte) {
    struct Case {
        int length;
        std::string changed;
    };  // 'x' = byte changed, '.' = kept
    // Whole 4-byte words are masked. Of a tail of 1 to 3 bytes, the first stays and the rest
    // change, so length 7 gives "xxxx.xx".
    const Case cases[] = {
        {4, "xxxx"}, {5, "xxxx."}, {7, "xxxx.xx"}, {8, "xxxxxxxx"}, {1, "."}, {2, ".x"}, {0, ""},
    };
    for (const Case& c : cases) {
        std::string buf(static_cast<std::size_t>(c.length), '\0');
        TXORScrambler().Scramble(buf.data(), c.length);
        std::string shape;
        for (char ch : buf) shape.push_back(ch ? 'x' : '.');
        EXPECT_EQ(shape, c.changed) << "length " << c.length;
    }
    // The mask bytes, little-endian, and the single-byte mask.
    std::string buf(6, '\0');
    // Scrambling zeros writes the masks themselves into the buffer.
    TXORScrambler().Scramble(buf.data(), 6);
    EXPECT_EQ(buf, std::string("\x1A\x4A\x72\x39\x00\x1A", 6));

    // A 145-byte directory record: 36 words, last byte plain; self-inverse.
    std::string rec = Pattern(145), orig = rec;
    TXORScrambler x;
    x.Scramble(rec.data(), 145);
    EXPECT_EQ(rec[144], orig[144]);
    EXPECT_NE(rec.substr(0, 144), orig.substr(0, 144));
    x.Unscramble(rec.data(), 145);
    EXPECT_EQ(rec, orig);

    // The base scrambler leaves every byte as it was.
    TScrambler none;
    none.Scramble(rec.data(), 145);
    EXPECT_EQ(rec, orig);
}
