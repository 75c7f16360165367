/*
 * Round-trips package file data through EncodePackageFile and DecodePackageFile, which may
 * zlib-compress, Blowfish-encrypt with a password, or both. The encoder fills a TFileInfo with the
 * sizes and the compression flag, and decoding needs that same record to read the stored bytes
 * back. Further tests check the stored bytes against plain zlib and DecryptWithKey, and check that
 * any damage to the bytes or the record raises instead of yielding a short file. They also check
 * that an oversized zlib stream stops early, and how password blocks are built and checked.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "storage/Cryptors.h"
#include "storage/PackageStream.h"
#include "storage/ZLib4.h"
#include "TestFiles.h"

using namespace ux;

namespace {

// Builds exactly n bytes of compressible text; the running number varies the lines, and resize
// cuts the last line so the length is exact even for n = 0.
std::string Text(std::size_t n) {
    std::string s;
    while (s.size() < n) s += "The quick brown fox " + std::to_string(s.size() % 4099) + "\n";
    s.resize(n);
    return s;
}

// Copies GetSize() bytes starting at Memory(), so the result holds all that was written, zero
// bytes included.
std::string Bytes(TMemoryStream& m) { return std::string(static_cast<const char*>(m.Memory()), m.GetSize()); }

// The encoder writes Compressed, DecodedSize, StoredSize and PlainSize into info; callers pass
// that same record on to Decode.
std::string Encode(const std::string& content, const std::string& password, bool compress, TFileInfo& info) {
    TReadOnlyMemoryStream in(content.data(), static_cast<std::int64_t>(content.size()));
    TMemoryStream out;
    EncodePackageFile(in, out, password, compress, info);
    return Bytes(out);
}

// A failed decode is reported by EXPECT_TRUE but still returns what was written, so the comparison
// that follows shows the difference.
std::string Decode(const std::string& stored, const std::string& password, const TFileInfo& info) {
    TReadOnlyMemoryStream in(stored.data(), static_cast<std::int64_t>(stored.size()));
    TMemoryStream out;
    EXPECT_TRUE(DecodePackageFile(in, out, password, info));
    return Bytes(out);
}

}  // namespace

TEST(PackageFile, EveryCodingRoundTripsAroundBlockAndChunkBoundaries) {
    // Pairs of sizes on each side of 8 and 16, of 61440 and of 65536, plus empty and large
    // content, so every coding meets partial and exact blocks.
    const std::size_t sizes[] = {0, 1, 7, 8, 9, 15, 16, 17, 61439, 61440, 61441, 65536 + 3, 200000};
    for (bool compress : {false, true}) {
        for (const std::string password : {"", "S3cret pass"}) {
            for (std::size_t n : sizes) {
                // Odd sizes get random bytes seeded with n and even sizes get text, so both barely
                // compressible and compressible data pass through every coding.
                const std::string content = (n % 2) ? ux::test::RandomBytes(n, static_cast<unsigned>(n)) : Text(n);
                TFileInfo info;
                info.Name = "f.bin";
                std::string stored = Encode(content, password, compress, info);
                SCOPED_TRACE(std::string(compress ? "zlib" : "stored") + (password.empty() ? "" : "+password") +
                             " size " + std::to_string(n));
                EXPECT_EQ(info.Compressed, compress ? 1 : 0);
                EXPECT_EQ(info.DecodedSize, n);
                EXPECT_EQ(info.StoredSize, stored.size());
                if (password.empty()) {
                    // Without a password, PlainSize stays 0, and stored-only content is the
                    // content itself.
                    EXPECT_EQ(info.PlainSize, 0u);
                    if (!compress) {
                        EXPECT_EQ(stored, content);
                    }
                } else {
                    EXPECT_EQ(info.StoredSize % 8, 0u);
                    // With a password, the stored size is PlainSize rounded up to whole 8-byte
                    // blocks, e.g. PlainSize 9 gives (9 + 7) / 8 * 8 = 16.
                    EXPECT_EQ(info.StoredSize, (info.PlainSize + 7) / 8 * 8);
                    if (!compress) {
                        EXPECT_EQ(info.PlainSize, n);
                    }
                }
                EXPECT_EQ(Decode(stored, password, info), content);
            }
        }
    }
}

// The stored bytes are plain zlib and plain Blowfish-CBC with zero padding,
// so that any reader of the format gets them back without this code.
TEST(PackageFile, StoredBytesFollowTheFormat) {
    const std::string content = Text(5000);
    TFileInfo info;
    std::string stored = Encode(content, "pw", true, info);
    // Decrypts in place with the same password; afterwards everything past PlainSize must be the
    // zero padding.
    DecryptWithKey(stored.data(), static_cast<std::int32_t>(stored.size()), "pw");
    EXPECT_EQ(stored.substr(info.PlainSize), std::string(stored.size() - info.PlainSize, '\0'));
    std::string back(content.size(), '\0');
    // len starts as the buffer's capacity and uncompress sets it to the length produced; only
    // PlainSize bytes are inflated, never the padding.
    uLongf len = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &len, reinterpret_cast<const Bytef*>(stored.data()),
                         info.PlainSize),
              Z_OK);
    EXPECT_EQ(back, content);
}

TEST(PackageFile, DamagedOrTruncatedDataRaisesNeverAShortFile) {
    const std::string content = ux::test::RandomBytes(3000, 1) + Text(3000);
    struct Case {
        const char* what;
        bool compress;
        const char* password;
        void (*damage)(std::string& stored, TFileInfo& info);
        // Bytes damaged inside the zlib stream raise ECompressionError; truncation, extra bytes
        // and sizes that disagree with the record raise EReadError.
        bool compressionError;  // else EReadError
    };
    const Case cases[] = {
        {"stored, cut short", false, "", [](std::string& s, TFileInfo&) { s.resize(s.size() - 1); }, false},
        {"stored, extra bytes", false, "", [](std::string& s, TFileInfo&) { s += "x"; }, false},
        {"stored, record size too big", false, "", [](std::string&, TFileInfo& i) { i.DecodedSize += 1; }, false},
        {"encrypted, one block missing", false, "pw", [](std::string& s, TFileInfo&) { s.resize(s.size() - 8); },
         false},
        {"encrypted, plain size beyond data", false, "pw", [](std::string&, TFileInfo& i) { i.PlainSize += 8; }, false},
        {"encrypted, plain size cut", false, "pw", [](std::string&, TFileInfo& i) { i.PlainSize -= 1; }, false},
        {"zlib, cut short", true, "", [](std::string& s, TFileInfo&) { s.resize(s.size() / 2); }, false},
        {"zlib, checksum cut off", true, "", [](std::string& s, TFileInfo&) { s.resize(s.size() - 4); }, false},
        {"zlib, flipped byte", true, "", [](std::string& s, TFileInfo&) { s[s.size() / 3] ^= 0x40; }, true},
        {"zlib+password, damaged block", true, "pw", [](std::string& s, TFileInfo&) { s[20] ^= 1; }, true},
        {"zlib+password, cut short", true, "pw", [](std::string& s, TFileInfo&) { s.resize(s.size() - 16); }, false},
        {"zlib, record size too small", true, "", [](std::string&, TFileInfo& i) { i.DecodedSize -= 1; }, false},
    };
    for (const Case& c : cases) {
        TFileInfo info;
        std::string stored = Encode(content, c.password, c.compress, info);
        // Each damage changes either the stored bytes or the record, never both, so decoding sees
        // one mismatch between them.
        c.damage(stored, info);
        TReadOnlyMemoryStream in(stored.data(), static_cast<std::int64_t>(stored.size()));
        TMemoryStream out;
        if (c.compressionError) {
            EXPECT_THROW(DecodePackageFile(in, out, c.password, info), ECompressionError) << c.what;
        } else {
            EXPECT_THROW(DecodePackageFile(in, out, c.password, info), EReadError) << c.what;
        }
    }

    // A wrong password yields garbage that zlib refuses.
    TFileInfo info;
    std::string stored = Encode(content, "right", true, info);
    TReadOnlyMemoryStream in(stored.data(), static_cast<std::int64_t>(stored.size()));
    TMemoryStream out;
    // Any Exception is accepted here, since what garbage does to zlib varies.
    EXPECT_THROW(DecodePackageFile(in, out, "wrong", info), Exception);
}

// Counts what is written and keeps nothing.
class TSizeSink : public TStream {
public:
    // Reads nothing and Seek ignores its arguments, reporting the count written so far as the
    // position.
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    std::int32_t Write(const void*, std::int32_t count) override {
        written += count;
        return count;
    }
    std::int64_t Seek(std::int64_t, int) override { return written; }
    std::int64_t written = 0;
};

// A zlib stream of `mib` MiB of zeros (about 1 KiB per MiB).
std::string ZeroBomb(int mib) {
    // Zero-initialising leaves zalloc, zfree and opaque null, so deflateInit uses zlib's default
    // allocator.
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    std::vector<unsigned char> zeros(1u << 20), out(1u << 16);
    std::string stored;
    for (int i = 0; i < mib; ++i) {
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(zeros.size());
        // Only the last MiB is fed with Z_FINISH, so the stream ends once, after all the zeros.
        int flush = i + 1 == mib ? Z_FINISH : Z_NO_FLUSH;
        // Keeps draining while the output buffer came back full, since more output may be pending,
        // or while finishing with input still left.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            stored.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);
    return stored;
}

TEST(PackageFile, DecodingStopsOneBytePastTheRecordedSize) {
    // 256 MiB under a record of 10 bytes: fails at once, writes at most 10
    // bytes and reads only the first piece of the stored bytes.
    const std::string stored = ZeroBomb(256);
    TFileInfo info;
    info.Name = "bomb";
    info.Compressed = 1;
    // The record claims 10 decoded bytes against 256 MiB of real output.
    info.DecodedSize = 10;
    info.StoredSize = static_cast<std::uint32_t>(stored.size());
    TReadOnlyMemoryStream in(stored.data(), static_cast<std::int64_t>(stored.size()));
    TSizeSink out;
    EXPECT_THROW(DecodePackageFile(in, out, "", info), EReadError);
    // At most the recorded 10 bytes reach the sink, and less than half of the stored bytes are
    // read, so decoding stops soon after the limit is passed.
    EXPECT_LE(out.written, 10);
    EXPECT_LT(in.Position(), static_cast<std::int64_t>(stored.size()) / 2);
}

TEST(PackageFile, PasswordBlock) {
    EXPECT_EQ(MakePackagePasswordBlock(""), "");
    struct Case {
        std::string password;
        std::size_t blockSize;
    };
    // A block holds the password and at least one zero byte, padded to a multiple of 8: length 7
    // gives 8, length 8 gives 16, length 127 gives 128.
    const Case cases[] = {{"a", 8}, {"seven77", 8}, {"eight888", 16}, {std::string(127, 'p'), 128}};
    for (const Case& c : cases) {
        std::string block = MakePackagePasswordBlock(c.password);
        EXPECT_EQ(block.size(), c.blockSize) << c.password;
        std::string plain = block;
        DecryptWithKey(plain.data(), static_cast<std::int32_t>(plain.size()), c.password);
        // Decrypting with the password itself yields the password followed by zeros up to the
        // block size.
        EXPECT_EQ(plain, c.password + std::string(c.blockSize - c.password.size(), '\0'));
        EXPECT_TRUE(CheckPackagePassword(block, c.password));
        EXPECT_FALSE(CheckPackagePassword(block, c.password + "x"));
        EXPECT_FALSE(CheckPackagePassword(block, ""));
    }
    std::string block = MakePackagePasswordBlock("Secret");
    EXPECT_FALSE(CheckPackagePassword(block, "secret"));  // case-sensitive
    EXPECT_FALSE(CheckPackagePassword(block, "Secre"));
    // A 128-character password would need a 136-byte block and is refused with EWriteError.
    EXPECT_THROW(MakePackagePasswordBlock(std::string(128, 'p')), EWriteError);
}
