// Decodes an LZMA block from arbitrary bytes and arbitrary records.
// Input: byte 0 = number of files - 1 (low 3 bits), then that many u32
// DecodedSize values (little-endian), then the block's stored bytes. The
// files are read in order through the reader the stub and the builder use,
// each into a counting sink, then the block is finished. Every failure
// must be one of the engine's exceptions; a success produced exactly the
// records' sizes. The cipher below the block is the one the package-file
// target covers already.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/LzmaBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t files = (data[0] & 7u) + 1;
    if (size < 1 + 4 * files) return 0;
    std::vector<ux::TFileInfo> records(files);
    for (std::size_t k = 0; k < files; ++k) {
        const std::uint8_t* p = data + 1 + 4 * k;
        records[k].Name = "f";
        records[k].Compressed = k == 0 ? ux::kCodingLzmaFirst : ux::kCodingLzmaNext;
        records[k].DecodedSize = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                 static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    const std::size_t at = 1 + 4 * files;
    records[0].StoredSize = static_cast<std::uint32_t>(size - at);
    ux::TReadOnlyMemoryStream stored(data + at, static_cast<std::int64_t>(size - at));
    try {
        ux::TBlockSpan span = ux::FindLzmaBlock(
            static_cast<int>(files),
            [&](int i) -> const ux::TFileInfo& { return records[static_cast<std::size_t>(i)]; }, 0);
        if (span.Last != static_cast<int>(files) - 1) __builtin_trap();
        ux::TLzmaBlockCursor cursor(stored, 0, span, records[0], "");
        for (std::size_t k = 0; k < files; ++k) {
            ux::TNullStream out;
            cursor.ReadFile(&out, records[k]);
            if (out.Written() != static_cast<std::int64_t>(records[k].DecodedSize)) __builtin_trap();
        }
        if (!cursor.Done()) __builtin_trap();
    } catch (const ux::Exception&) {
    }
    return 0;
}
