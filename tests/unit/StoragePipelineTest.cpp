/*
 * Round-trip and layout tests for piped storage entries. WriteEntry writes two base bytes (flags,
 * then zero) and pushes content through a TPipedFile's pipeline into a memory stream. ReadEntry
 * opens that same stream for reading and extracts the content back, and I32At peeks at the filter
 * headers. The expectations fix the layout: after the base bytes comes one 8-byte header per
 * filter, source first, each holding PlainCount then OutCount as 32-bit values, with the stored
 * bytes at 2 + 8 × filters. Damaged entries must raise rather than return short output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storage/tssClass.h"
#include "storage/tssFile.h"
#include "storage/tssPipe.h"

using namespace ux;

namespace {

// Deterministic test data from a linear congruential generator seeded with seed. It alternates
// 4096-byte runs: even runs (bytes 0–4095, 8192–12287, …) repeat the alphabet, and odd runs hold
// the generator's top byte.
std::string Pattern(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Half text-like, half noise, so that zlib has work either way.
        s[i] = (i / 4096) % 2 ? static_cast<char>(x >> 24) : static_cast<char>('a' + (i % 26));
    }
    return s;
}

// Writes content as one entry into a fresh memory stream.
void WriteEntry(TMemoryStream& m, std::uint8_t flags, const std::string& password, const std::string& content) {
    TPipedFile f(nullptr, password, false, flags, &m);
    // The base bytes go in before OpenForWrite; the tests expect the first filter header at offset
    // 2, just after them.
    std::uint8_t base[2] = {flags, 0};
    m.WriteBuffer(base, 2);
    f.OpenForWrite();
    TReadOnlyMemoryStream src(content.data(), static_cast<std::int64_t>(content.size()));
    f.Pipeline().CopyFrom(src, static_cast<std::int64_t>(content.size()));
    f.Close();
}

std::string ReadEntry(TMemoryStream& m, std::uint8_t flags, const std::string& password) {
    TPipedFile f(nullptr, password, false, flags, &m);
    f.OpenForRead();
    TMemoryStream out;
    f.ExtractTo(out);
    return std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.GetSize()));
}

// Reads a native-order 32-bit value at any byte offset; memcpy avoids reading through an unaligned
// pointer.
std::int32_t I32At(TMemoryStream& m, std::int64_t at) {
    std::int32_t v;
    std::memcpy(&v, static_cast<const char*>(m.Memory()) + at, 4);
    return v;
}

}  // namespace

TEST(Pipeline, EveryFilterCombinationRoundTrips) {
    // Sizes: empty, under one block, multi-piece (crosses the 32764-byte cut
    // and the FIFO's 32 KiB chunk).
    for (int flags = 0; flags < 8; ++flags)
        for (const char* pw : {"", "secret"})
            for (std::size_t size : {0u, 13u, 100003u}) {
                SCOPED_TRACE("flags " + std::to_string(flags) + " pw '" + pw + "' size " + std::to_string(size));
                std::string content = Pattern(size, static_cast<unsigned>(size + flags));
                TMemoryStream m;
                WriteEntry(m, static_cast<std::uint8_t>(flags), pw, content);
                // One source filter plus one per set bit among the low three flag bits, so flags 7
                // gives 4 filters and data at 2 + 32 = 34.
                int filters = 1 + (flags & 1) + ((flags >> 1) & 1) + ((flags >> 2) & 1);
                std::int64_t dataOffset = 2 + 8 * filters;
                // Source header: PlainCount == OutCount == stored bytes after the headers.
                EXPECT_EQ(I32At(m, 2), I32At(m, 6));
                EXPECT_EQ(m.GetSize(), dataOffset + I32At(m, 6));
                EXPECT_EQ(ReadEntry(m, static_cast<std::uint8_t>(flags), pw), content);
                // A wrong key must not reproduce the content; if decoding throws, other stays
                // empty, which still differs because size > 0.
                if (flags & pfBlowfish && size > 0) {
                    // Another key gives other bytes, or a failed inflate.
                    std::string other;
                    try {
                        other = ReadEntry(m, static_cast<std::uint8_t>(flags), std::string(pw) + "x");
                    } catch (const std::exception&) {
                    }
                    EXPECT_NE(other, content);
                }
            }
}

TEST(Pipeline, HeaderOffsetsWithAllThreeFilters) {
    TMemoryStream m;
    TPipedFile f(nullptr, "pw", false, pfZip | pfBlowfish | pfXOR, &m);
    TPipeline& p = f.Pipeline();
    // Four filters, so data starts at 2 + 8 × 4 = 34.
    EXPECT_EQ(f.DataOffset(), 34);
    ASSERT_EQ(p.FilterCount(), 4);
#ifdef __GXX_RTTI  // the Windows programs are built without type information
    // Order of creation: source, Blowfish, XOR, zlib.
    EXPECT_NE(dynamic_cast<TSourceFilter*>(p.Filter(0)), nullptr);
    EXPECT_NE(dynamic_cast<TBlowFishFilter*>(p.Filter(1)), nullptr);
    EXPECT_NE(dynamic_cast<TXORScramblerFilter*>(p.Filter(2)), nullptr);
#endif
    EXPECT_EQ(p.Outermost(), p.Filter(3));
    // HeaderOffset is indexed from -1 for the source: -1 gives 2, 0 gives 10, 1 gives 18 and 2
    // gives 26.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.HeaderOffset(i - 1), 2 + 8 * i);
}

TEST(Pipeline, BlowfishStoresWholeBlocksAndCountsPlainBytes) {
    TMemoryStream m;
    WriteEntry(m, pfBlowfish, "key", "thirteen byte");
    // 13 plain bytes fill two 8-byte blocks, so 16 stored bytes follow 18 header bytes (base plus
    // two headers).
    EXPECT_EQ(m.GetSize(), 18 + 16);
    EXPECT_EQ(I32At(m, 10), 13);  // Blowfish PlainCount
    EXPECT_EQ(I32At(m, 14), 16);  // Blowfish OutCount
    EXPECT_EQ(I32At(m, 2), 16);   // source
    EXPECT_EQ(ReadEntry(m, pfBlowfish, "key"), "thirteen byte");
}

TEST(Pipeline, PackedEntryShape) {
    std::string content = Pattern(15872);
    TMemoryStream m;
    WriteEntry(m, pfZip, "", content);
    std::int32_t stored = I32At(m, 6);
    EXPECT_EQ(I32At(m, 2), stored);
    // The zlib header sits at 10: PlainCount is the input size, and OutCount is the compressed
    // size that the source also records.
    EXPECT_EQ(I32At(m, 10), 15872);
    EXPECT_EQ(I32At(m, 14), stored);
    EXPECT_LT(stored, 15872);
    EXPECT_EQ(m.GetSize(), 18 + stored);
}

TEST(Pipeline, DamagedEntryRaisesInsteadOfShortOrStaleOutput) {
    for (int flags = 0; flags < 8; ++flags) {
        SCOPED_TRACE(flags);
        std::string content = Pattern(50000, 7);
        TMemoryStream m;
        WriteEntry(m, static_cast<std::uint8_t>(flags), "pw", content);
        // Cut the stored data short.
        m.SetSize(m.GetSize() - 100);
        EXPECT_ANY_THROW(ReadEntry(m, static_cast<std::uint8_t>(flags), "pw"));
        // Headers that promise more than the whole entry holds.
        TMemoryStream t;
        t.WriteBuffer(m.Memory(), static_cast<std::int32_t>(m.GetSize()));
        std::int32_t huge = 0x7FFFFFF0;
        std::memcpy(static_cast<char*>(t.Memory()) + 6, &huge, 4);
        // Offset of the outermost filter's header, the last one before the data; for flags 0 it is
        // the source's own PlainCount at 2.
        std::int32_t outerPlain = 2 + 8 * (1 + (flags & 1) + ((flags >> 1) & 1) + ((flags >> 2) & 1)) - 8;
        std::memcpy(static_cast<char*>(t.Memory()) + outerPlain, &huge, 4);
        EXPECT_ANY_THROW(ReadEntry(t, static_cast<std::uint8_t>(flags), "pw"));
    }
}

TEST(ConnectedStream, WindowFromOrigin) {
    TMemoryStream inner;
    inner.WriteBuffer(Pattern(1000).data(), 1000);
    // Window positions map to the inner offset plus 500: window 0 reads inner byte 500, and the
    // window end, 500, is inner 1000.
    TConnectedStream w(inner, 500);
    EXPECT_EQ(inner.Position(), 500);
    EXPECT_EQ(w.WindowSize(), 500);
    EXPECT_EQ(w.GetSize(), 500);
    EXPECT_EQ(w.Seek(0, soFromEnd), 500);
    EXPECT_EQ(inner.Position(), 1000);
    EXPECT_EQ(w.Seek(-10, soFromCurrent), 490);
    EXPECT_EQ(w.Seek(5, 7), 490);  // unknown origin: unchanged
    w.SetWindowPosition(0);
    char c;
    ASSERT_EQ(w.Read(&c, 1), 1);
    EXPECT_EQ(c, Pattern(1000)[500]);
}

TEST(CopyStreamRange, CopiesRangeAndRefusesShortSource) {
    std::string data = Pattern(70000);
    TReadOnlyMemoryStream src(data.data(), static_cast<std::int64_t>(data.size()));
    TMemoryStream out;
    // Copies from source offset 100 to the end: 70000 − 100 = 69900 bytes.
    EXPECT_EQ(CopyStreamRange(src, out, 100, -1, -1), 69900);
    EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), 69900), data.substr(100));
    // From offset 69000 only 1000 bytes remain, fewer than the 2000 asked for.
    EXPECT_THROW(CopyStreamRange(src, out, 69000, 0, 2000), EReadError);
}
