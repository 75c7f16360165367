// Decodes one package file from arbitrary bytes and an arbitrary record.
// Input: byte 0 = options (bit 0 compressed, bit 1 password "fuzz"),
// bytes 1..4 DecodedSize, 5..8 PlainSize (little-endian), then the stored
// bytes. Every failure must be one of the engine's exceptions. The output
// is counted, not kept: a record may claim gigabytes, and what is under test
// is the decoding, not the memory of the machine that runs it.
// With a password the cipher keyed once is copied for each input: keying
// Blowfish (521 block encryptions) would otherwise take most of the time, and
// the stack above it (decrypting stream, inflating stream, checks) is built
// from the same parts as DecodePackageFile's.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "storage/CryptStream.h"
#include "storage/Cryptors.h"
#include "storage/PackageStream.h"
#include <memory>
#include "storage/ZLib4.h"

namespace {

// Blowfish keyed once, lent to each input's decrypting stream with a fresh
// zero chain (SetChain), as a new cipher would start.
class TLentCipher : public ux::TCryptor {
public:
    explicit TLentCipher(ux::TBlowfish& keyed) : keyed_(keyed) {
        const std::uint8_t zero[8] = {};
        keyed_.SetChain(zero);
    }
    std::string GetKey() const override { return keyed_.GetKey(); }
    void SetKey(const std::string& key) override { keyed_.SetKey(key); }
    std::int32_t BlockSize() const override { return keyed_.BlockSize(); }
    void CryptBlock(std::uint8_t* block, bool encrypt) override { keyed_.CryptBlock(block, encrypt); }
    void Crypt(void* buffer, std::int32_t length, bool encrypt) override { keyed_.Crypt(buffer, length, encrypt); }

private:
    ux::TBlowfish& keyed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(data[at]) | (static_cast<std::uint32_t>(data[at + 1]) << 8) |
               (static_cast<std::uint32_t>(data[at + 2]) << 16) | (static_cast<std::uint32_t>(data[at + 3]) << 24);
    };
    ux::TFileInfo info;
    info.Name = "fuzz.bin";
    info.Compressed = data[0] & 1;
    info.DecodedSize = u32(1);
    info.PlainSize = u32(5);
    info.StoredSize = static_cast<std::uint32_t>(size - 9);
    const std::string password = (data[0] & 2) ? "fuzz" : "";
    ux::TReadOnlyMemoryStream input(data + 9, static_cast<std::int64_t>(size - 9));
    ux::TNullStream output;
    try {
        if (password.empty()) {
            ux::DecodePackageFile(input, output, password, info);
        } else {
            static ux::TBlowfish keyed(password);
            ux::TDeCryptStream decrypt(std::make_unique<TLentCipher>(keyed), input, info.PlainSize);
            std::unique_ptr<ux::TDecompressionStream> inflate;
            ux::TStream* source = &decrypt;
            if (info.Compressed) {
                inflate = std::make_unique<ux::TDecompressionStream>(decrypt);
                source = inflate.get();
            }
            std::uint8_t chunk[4096];
            for (std::int32_t n; (n = source->Read(chunk, sizeof chunk)) > 0;) output.WriteBuffer(chunk, n);
            if ((inflate && !inflate->AtStreamEnd()) || output.Written() != info.DecodedSize) return 0;
        }
        // Success means the record's size was met exactly.
        if (output.Written() != static_cast<std::int64_t>(info.DecodedSize)) __builtin_trap();
    } catch (const ux::Exception&) {
    }
    return 0;
}
