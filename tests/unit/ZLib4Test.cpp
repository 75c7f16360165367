/*
 * Checks the zlib stream wrappers against the zlib library itself. It covers a round trip over
 * several buffer fills at each level, the operations each direction refuses and the message given,
 * reading past the data's end, forward and restart seeks while inflating, and damaged input. Text
 * makes deterministic compressible input of any length, Bytes copies a memory stream into a
 * string, and Deflate packs a whole string in one go.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "storage/ZLib4.h"

using namespace ux;

namespace {

std::string Text(std::size_t n) {
    std::string s;
    while (s.size() < n) s += "line " + std::to_string(s.size() % 977) + " of some compressible text\n";
    s.resize(n);
    return s;
}

std::string Bytes(TMemoryStream& m) { return std::string(static_cast<const char*>(m.Memory()), m.GetSize()); }

std::string Deflate(const std::string& data, TCompressionLevel level = clDefault) {
    TMemoryStream out;
    {
        TCompressionStream z(level, out);
        z.WriteBuffer(data.data(), static_cast<std::int32_t>(data.size()));
    }
    return Bytes(out);
}

}  // namespace

TEST(ZLib, RoundTripAcrossBuffersAndLevelsMatchesZlib) {
    const std::string data = Text(300000);  // several 64 KiB buffers on both sides
    for (TCompressionLevel level : {clNone, clFastest, clDefault, clMax}) {
        std::string packed = Deflate(data, level);
        // Plain zlib reads what the wrapper writes.
        std::string check(data.size(), '\0');
        // The buffer is exactly the original size, and uncompress must fill it and report Z_OK.
        uLongf len = static_cast<uLongf>(check.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(check.data()), &len,
                             reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())),
                  Z_OK);
        EXPECT_EQ(check, data);

        TReadOnlyMemoryStream src(packed.data(), static_cast<std::int64_t>(packed.size()));
        TDecompressionStream z(src);
        std::string out(data.size(), '\0');
        z.ReadBuffer(out.data(), static_cast<std::int32_t>(out.size()));
        EXPECT_EQ(out, data) << "level " << level;
    }
}

TEST(ZLib, CompressionStreamRules) {
    TMemoryStream out;
    // The zlib data starts at the target's current position, so HEAD stays in front.
    out.WriteBuffer("HEAD", 4);  // the zlib stream starts where the target stood
    int progress = 0;
    {
        TCompressionStream z(clDefault, out);
        z.OnProgress = [&] { ++progress; };
        std::string data = Text(200000);
        z.WriteBuffer(data.data(), 100000);
        z.WriteBuffer(data.data() + 100000, 100000);
        // Seeking zero from the current position reports the uncompressed bytes taken in, 200000.
        // Any read, or any seek that moves, throws.
        EXPECT_EQ(z.Seek(0, soFromCurrent), 200000);
        char c;
        try {
            z.Read(&c, 1);
            FAIL();
        } catch (const ECompressionError& e) {
            EXPECT_STREQ(e.what(), "Invalid stream operation");
        }
        EXPECT_THROW(z.Seek(0, soFromBeginning), ECompressionError);
        EXPECT_THROW(z.Seek(1, soFromCurrent), ECompressionError);
        out.Seek(0, soFromBeginning);  // moved by someone else: the stream seeks back itself
        // Finish still appends after the data already written, so TotalOut equals the output size
        // less the 4 header bytes.
        z.Finish();
        EXPECT_EQ(z.TotalOut(), out.GetSize() - 4);
        // After Finish the stream takes no more data.
        EXPECT_THROW(z.Write("x", 1), ECompressionError);
    }
    EXPECT_GE(progress, 1);
    std::string all = Bytes(out);
    EXPECT_EQ(all.substr(0, 4), "HEAD");
    TReadOnlyMemoryStream src(all.data() + 4, static_cast<std::int64_t>(all.size() - 4));
    TDecompressionStream d(src);
    std::string back(200000, '\0');
    d.ReadBuffer(back.data(), 200000);
    EXPECT_EQ(back, Text(200000));
}

TEST(ZLib, ReadPastEndReturnsWhatWasProducedThenZero) {
    const std::string data = Text(1000);
    // Bytes after the zlib stream's end are never read as data.
    const std::string packed = Deflate(data) + "trailing bytes";
    TReadOnlyMemoryStream src(packed.data(), static_cast<std::int64_t>(packed.size()));
    TDecompressionStream z(src);
    std::string out(5000, '\0');
    // Asking for 5000 bytes gives the 1000 there are. The stream then reports its end, and later
    // reads give 0.
    EXPECT_EQ(z.Read(out.data(), 5000), 1000);
    EXPECT_EQ(out.substr(0, 1000), data);
    EXPECT_TRUE(z.AtStreamEnd());
    EXPECT_EQ(z.Read(out.data(), 5000), 0);
}

TEST(ZLib, DecompressionSeekRules) {
    const std::string data = Text(20000);
    const std::string packed = "XYZ" + Deflate(data);
    TReadOnlyMemoryStream src(packed.data(), static_cast<std::int64_t>(packed.size()));
    // The stream starts where the source stands, at byte 3, just past "XYZ".
    src.SetPosition(3);
    TDecompressionStream z(src);
    char buf[100];
    // Forward seeks inflate and discard up to the target. Seeking to 9000 from the beginning is
    // also forward, from 5100.
    EXPECT_EQ(z.Seek(5000, soFromCurrent), 5000);  // forward: read and discard
    z.ReadBuffer(buf, 100);
    EXPECT_EQ(std::string(buf, 100), data.substr(5000, 100));
    EXPECT_EQ(z.Seek(9000, soFromBeginning), 9000);
    z.ReadBuffer(buf, 10);
    EXPECT_EQ(std::string(buf, 10), data.substr(9000, 10));
    // Back to 0 restarts at the start of the zlib stream, not at byte 0 of
    // the source (which holds "XYZ" here).
    EXPECT_EQ(z.Seek(0, soFromBeginning), 0);
    z.ReadBuffer(buf, 100);
    EXPECT_EQ(std::string(buf, 100), data.substr(0, 100));

    // A backward seek to anywhere but 0, a negative relative move and a seek from the end are all
    // refused.
    for (auto bad : {std::pair<std::int64_t, int>{10, soFromBeginning}, {-1, soFromCurrent}, {0, soFromEnd}}) {
        try {
            z.Seek(bad.first, bad.second);
            ADD_FAILURE() << bad.first << "," << bad.second;
        } catch (const EDecompressionError& e) {
            EXPECT_STREQ(e.what(), "Invalid stream operation");
        }
    }
    try {
        z.Write("x", 1);
        FAIL();
    } catch (const EDecompressionError& e) {
        EXPECT_STREQ(e.what(), "Invalid stream operation");
    }
}

TEST(ZLib, DamagedStreamRaisesCompressionError) {
    std::string packed = Deflate(Text(5000));
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = packed;
    flipped[packed.size() / 2] ^= 0x55;
    std::string badSum = packed;
    badSum.back() ^= 1;
    std::string dict("\x78\xBB\x00\x00\x00\x01\x03\x00", 8);  // a valid header asking for a preset dictionary
    const Case cases[] = {
        {"garbage", "not a zlib stream at all"}, {"flipped", flipped}, {"checksum", badSum}, {"dictionary", dict}};
    for (const Case& c : cases) {
        TReadOnlyMemoryStream src(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()));
        TDecompressionStream z(src);
        std::string out(10000, '\0');
        try {
            // Reads until no data comes; a case that ends without throwing is a failure.
            while (z.Read(out.data(), 10000) > 0) {
            }
            ADD_FAILURE() << c.what;
        } catch (const ECompressionError& e) {
            // Every kind of damage raises ECompressionError with the message "error".
            EXPECT_STREQ(e.what(), "error") << c.what;
        }
    }
}
