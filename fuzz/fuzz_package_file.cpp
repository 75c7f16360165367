// Decodes one package file from arbitrary bytes and an arbitrary record.
// Input: byte 0 = options (bit 0 compressed, bit 1 password "fuzz"),
// bytes 1..4 DecodedSize, 5..8 PlainSize (little-endian), then the stored
// bytes. Every failure must be one of the engine's exceptions. The output
// is counted, not kept: a record may claim gigabytes, and what is under test
// is the decoding, not the memory of the machine that runs it.
// Both branches go through DecodePackageFile itself, so that its bound on
// the decoded size is what the fuzzer meets, with a password as without;
// keying the cipher for each input costs some speed, which is the price of
// testing the stack the stub really runs.
#include <cstddef>
#include <cstdint>

#include "storage/PackageStream.h"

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
        ux::DecodePackageFile(input, output, password, info);
        // Success means the record's size was met exactly.
        if (output.Written() != static_cast<std::int64_t>(info.DecodedSize)) __builtin_trap();
    } catch (const ux::Exception&) {
    }
    return 0;
}
