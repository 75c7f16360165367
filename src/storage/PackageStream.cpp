/*
 * Reads and writes file records, turns one file's bytes into stored bytes and back, and builds and
 * checks the password block. EncodePackageFile writes through a chain: deflate, then TStoredSink
 * (optional Blowfish, then counting), then the output. It fills the record's sizes from that
 * chain. DecodeStream builds the reverse chain, decrypting the raw input first and then inflating
 * it. DecodePackageFile checks its length against the record.
 */
#include "storage/PackageStream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/ShortString.h"
#include "storage/CryptStream.h"
#include "storage/Cryptors.h"
#include "storage/ZLib4.h"

namespace ux {

void PackageFileRecord(TStream& stream, TFileInfo& info) {
    // The field order must match WritePackageFileRecord exactly, since no tag marks where one
    // field ends.
    info.Name = ReadShortString(stream);
    info.Compressed = ReadU8(stream);
    info.DecodedSize = ReadU32(stream);
    info.PlainSize = ReadU32(stream);
    info.StoredSize = ReadU32(stream);
    info.FolderIndex = ReadU32(stream);
}

void WritePackageFileRecord(TStream& stream, const TFileInfo& info) {
    WriteShortString(stream, info.Name);
    WriteU8(stream, info.Compressed);
    WriteU32(stream, info.DecodedSize);
    WriteU32(stream, info.PlainSize);
    WriteU32(stream, info.StoredSize);
    WriteU32(stream, info.FolderIndex);
}

namespace {

// The largest value the u32 record fields can hold; larger sizes would be cut by the casts in
// EncodePackageFile.
constexpr std::int64_t kMaxFieldValue = 0xFFFFFFFFll;

void CheckFieldValue(std::int64_t value, const char* what) {
    if (value > kMaxFieldValue)
        Raise<EWriteError>(std::string("File too large for a package: ") + what + " exceeds 4 GiB");
}

}  // namespace

std::int64_t DecodeStream(TStream& input, TStream& output, const std::string& password, bool compressed,
                          std::int64_t plainSize, std::int64_t limit) {
    TStream* source = &input;
    std::unique_ptr<TDeCryptStream> decrypt;
    if (!password.empty()) {
        decrypt = std::make_unique<TDeCryptStream>(std::make_unique<TBlowfish>(password), input, plainSize);
        source = decrypt.get();
    }
    std::unique_ptr<TDecompressionStream> inflate;
    if (compressed) {
        inflate = std::make_unique<TDecompressionStream>(*source);
        source = inflate.get();
    }
    std::vector<std::uint8_t> chunk(kPackageCopyChunk);
    std::int64_t total = 0;
    for (;;) {
        std::int32_t want = kPackageCopyChunk;
        // At most one byte past the limit is ever asked for. With limit 100 the first read wants
        // 101 bytes; if all 101 arrive, 100 are written and 101 is returned. With limit -1 the
        // whole stream is read.
        if (limit >= 0) want = static_cast<std::int32_t>(std::min<std::int64_t>(want, limit + 1 - total));
        std::int32_t n = source->Read(chunk.data(), want);
        if (n <= 0) break;
        if (limit >= 0 && total + n > limit) {
            // The excess byte is counted, never written; the caller reports it.
            output.WriteBuffer(chunk.data(), static_cast<std::int32_t>(limit - total));
            return limit + 1;
        }
        output.WriteBuffer(chunk.data(), n);
        total += n;
    }
    // The completeness check is reached only when the input runs out. The over-limit return above
    // skips it, because that case is reported by the caller anyway.
    if (inflate && !inflate->AtStreamEnd()) Raise<EReadError>("Compressed data is incomplete");
    return total;
}

bool DecodePackageFile(TStream& input, TStream& output, const std::string& password, const TFileInfo& info) {
    const std::int64_t expected = info.DecodedSize;
    std::int64_t written = DecodeStream(input, output, password, info.Compressed != 0, info.PlainSize, expected);
    // The larger-than-record case gets its own message. DecodeStream stops at one byte over, so
    // the true size is unknown.
    if (written > expected)
        Raise<EReadError>("\"" + info.Name + "\" decodes to more than the " + std::to_string(expected) +
                          " bytes of its record: the stored data is damaged");
    if (written != expected)
        Raise<EReadError>("Decoded " + std::to_string(written) + " bytes of \"" + info.Name + "\", expected " +
                          std::to_string(expected) + ": the stored data is damaged");
    return true;
}

void EncodePackageFile(TStream& input, TStream& output, const std::string& password, bool compress, TFileInfo& info) {
    TStoredSink stored(output, password);
    TStream* sink = &stored.Sink();
    std::unique_ptr<TCompressionStream> deflate;
    if (compress) {
        deflate = std::make_unique<TCompressionStream>(clDefault, *sink);
        sink = deflate.get();
    }
    std::vector<std::uint8_t> chunk(kPackageCopyChunk);
    std::int64_t total = 0;
    for (;;) {
        std::int32_t n = input.Read(chunk.data(), kPackageCopyChunk);
        if (n <= 0) break;
        total += n;
        // Checked after each chunk, so input larger than 4 GiB raises before DecodedSize would be
        // truncated.
        CheckFieldValue(total, "its size");
        sink->WriteBuffer(chunk.data(), n);
    }
    // Deflate must finish first so its final bytes still pass through the cipher and into the
    // zero-padded last block before stored.Finish.
    if (deflate) deflate->Finish();
    stored.Finish();
    CheckFieldValue(stored.Stored(), "its stored size");

    info.Compressed = compress ? 1 : 0;
    info.DecodedSize = static_cast<std::uint32_t>(total);
    // Stays 0 without a password.
    info.PlainSize = stored.Plain();
    info.StoredSize = static_cast<std::uint32_t>(stored.Stored());
}

std::string MakePackagePasswordBlock(const std::string& password) {
    if (password.empty()) return std::string();
    // Room for the password and its NUL, rounded up to 8. Ten characters give 11 and then 16. 127
    // characters give exactly 128, and 128 characters would give 136 and are refused.
    std::size_t padded = (password.size() + 1 + 7) / 8 * 8;
    if (padded > static_cast<std::size_t>(kMaxPasswordBlock))
        Raise<EWriteError>("Password too long: at most 127 characters");
    // The zero fill supplies both the terminating NUL and the padding.
    std::string block(padded, '\0');
    std::memcpy(block.data(), password.data(), password.size());
    EncryptWithKey(block.data(), static_cast<std::int32_t>(block.size()), password);
    return block;
}

bool CheckPackagePassword(const std::string& block, const std::string& candidate) {
    // The zeroed buffer caps the decrypted text at 128 bytes and keeps the NUL search inside it
    // when a block is shorter.
    char buf[kMaxPasswordBlock] = {};
    std::size_t n = std::min(block.size(), sizeof buf);
    std::memcpy(buf, block.data(), n);
    DecryptWithKey(buf, static_cast<std::int32_t>(n), candidate);
    std::size_t len = 0;
    while (len < sizeof buf && buf[len] != '\0') ++len;
    return std::string(buf, len) == candidate;
}

}  // namespace ux
