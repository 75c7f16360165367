/*
 * Checks the chunked FIFO buffer. It covers how the constructor limits the minimum and maximum
 * chunk sizes, and how writes add chunks. Reads and peeks must return bytes in write order across
 * chunk boundaries and refuse to go past the stored count. The recycle and free flags decide what
 * happens to emptied chunks, and data can be moved to and from streams.
 */
#include <gtest/gtest.h>

#include <string>

#include "storage/FIFOBuffer.h"

using namespace ux;

namespace {
std::string Pattern(std::size_t n, int seed = 0) {
    std::string s(n, '\0');
    // The seed shifts the pattern so that consecutive writes can be told apart.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 13 + seed);
    return s;
}
}  // namespace

TEST(FIFOBuffer, ConstructionClampsChunkSizes) {
    struct Case {
        std::int32_t min;
        std::uint8_t flags;
        std::int32_t max;
        std::int32_t wantMin, wantMax;
    };
    // A minimum of 0, or one above the resulting maximum, falls back to 255. A maximum of 300000
    // falls back to 65535, while 0x40000 is kept. With flags 3 the maximum is pulled down to the
    // minimum.
    const Case cases[] = {
        {0, 4, 65535, 255, 65535},           {100, 4, 300000, 100, 65535},
        {0x40001, 4, 0x40000, 255, 0x40000}, {500, 4, 400, 255, 400},
        {32768, 3, 65535, 32768, 32768},     {16, 2, 0, 255, 255},  // min above the raw max falls back first
    };
    for (const Case& c : cases) {
        TFIFOBuffer f(c.min, c.flags, c.max);
        EXPECT_EQ(f.MinChunk(), c.wantMin) << c.min << "/" << c.max;
        EXPECT_EQ(f.MaxChunk(), c.wantMax) << c.min << "/" << c.max;
    }
    TFIFOBuffer d;
    EXPECT_EQ(d.MinChunk(), 255);
    EXPECT_EQ(d.MaxChunk(), 65535);
}

TEST(FIFOBuffer, ChunkGrowthAndOrderAcrossChunks) {
    TFIFOBuffer f(16, 0, 64);
    f.Write(Pattern(10).data(), 10);
    EXPECT_EQ(f.Capacity(), 16);        // max(16, min(10, 64))
    f.Write(Pattern(6, 10).data(), 6);  // fills the chunk exactly
    EXPECT_EQ(f.ChunkCount(), 1);
    // After the first 16-byte chunk, 84 bytes remain; the cap of 64 splits them into 64 and 20.
    f.Write(Pattern(100, 16).data(), 100);  // at the end of the last chunk: MinChunk first, then the shortfall
    EXPECT_EQ(f.ChunkCount(), 4);           // 16 + 16 + 64 + 20->max(16,20)
    EXPECT_EQ(f.Capacity(), 16 + 16 + 64 + 20);
    EXPECT_EQ(f.Count(), 116);

    char peek[5];
    // Offset 14 with length 5 crosses from the first 16-byte chunk into the second, and Peek
    // consumes nothing.
    f.Peek(14, peek, 5);
    std::string all = Pattern(10) + Pattern(6, 10) + Pattern(100, 16);
    EXPECT_EQ(std::string(peek, 5), all.substr(14, 5));
    std::string out(116, '\0');
    f.Read(out.data(), 116);
    EXPECT_EQ(out, all);
}

TEST(FIFOBuffer, ReadBeyondEndRaisesAndChangesNothing) {
    TFIFOBuffer f;
    char buf[8];
    EXPECT_NO_THROW(f.Read(buf, 0));  // empty FIFO, zero bytes
    f.Write("abc", 3);
    try {
        f.Read(buf, 4);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Read beyond end of FIFO buffer");
    }
    // Offset 1 plus 3 bytes reaches past the 3 stored bytes.
    EXPECT_THROW(f.Peek(1, buf, 3), EReadError);
    // Both failures leave the count and the data as they were.
    EXPECT_EQ(f.Count(), 3);
    f.Read(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST(FIFOBuffer, RecycleKeepsChunksFreeReleasesThem) {
    // The block-cipher filter's FIFO: 32 KiB chunks, recycled, never freed.
    TFIFOBuffer recycle(32768, TFIFOBuffer::fbRecycle | TFIFOBuffer::fbFixedChunk, 65535);
    std::string data = Pattern(70000);
    std::string out(70000, '\0');
    for (int round = 0; round < 3; ++round) {
        // 70000 bytes need three 32768-byte chunks. The chunk count stays at 3 every round, so
        // emptied chunks are reused rather than added.
        recycle.Write(data.data(), 70000);
        recycle.Read(out.data(), 50000);
        recycle.Read(out.data() + 50000, 20000);
        EXPECT_EQ(out, data);
        EXPECT_EQ(recycle.Count(), 0);
        EXPECT_EQ(recycle.ChunkCount(), 3) << "round " << round;
        EXPECT_EQ(recycle.Capacity(), 3 * 32768);
    }

    TFIFOBuffer freeing(100, TFIFOBuffer::fbFree, 100);
    freeing.Write(data.data(), 350);
    EXPECT_EQ(freeing.ChunkCount(), 4);
    // 250 bytes empty the first two 100-byte chunks and half of the third; only the two empty
    // chunks are freed.
    freeing.Read(out.data(), 250);  // two whole chunks consumed and freed
    EXPECT_EQ(freeing.ChunkCount(), 2);
    freeing.Read(out.data() + 250, 100);
    EXPECT_EQ(freeing.ChunkCount(), 0);
    EXPECT_EQ(freeing.Capacity(), 0);
    EXPECT_EQ(out.substr(0, 350), data.substr(0, 350));
}

TEST(FIFOBuffer, LoadFromAndSaveToFile) {
    std::string data = Pattern(10000);
    TReadOnlyMemoryStream in(data.data(), 10000);
    TFIFOBuffer f;
    EXPECT_EQ(f.LoadFromFile(in, 6000), 6000);
    // LoadFromFile returns how many bytes it really read, here the 4000 left in the stream.
    EXPECT_EQ(f.LoadFromFile(in, 6000), 4000);  // stops where the file ends
    TMemoryStream out;
    f.SaveToFile(out, 9000);
    EXPECT_EQ(f.Count(), 1000);
    EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), 9000), data.substr(0, 9000));
    // 1001 is more than the 1000 bytes left, so the call throws and keeps the count.
    EXPECT_THROW(f.SaveToFile(out, 1001), EReadError);
    EXPECT_EQ(f.Count(), 1000);
    f.Clear();
    EXPECT_EQ(f.Count(), 0);
    // Clear also releases the chunks, so no capacity remains.
    EXPECT_EQ(f.Capacity(), 0);
}
