// The loader's LZMA decoder on arbitrary streams. Input: byte 0 picks the
// properties (taken modulo the 225 valid ones), bytes 1-2 the output size
// (little-endian, up to 64 KiB), the rest is the stream. The decoder gets
// buffers of exactly the sizes it is told, so that any stray access shows;
// when it reports success, the SDK's decoder must agree byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LzmaDec.h"
#include "loader/LzmaSmall.h"

namespace {
void* Alloc(void*, size_t size) { return std::malloc(size); }
void Free(void*, void* address) { std::free(address); }
ISzAlloc kAlloc = {Alloc, Free};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    std::uint8_t props[LZMA_SMALL_PROPS_SIZE] = {static_cast<std::uint8_t>(data[0] % 225), 0, 0, 1, 0};
    const std::size_t outSize = data[1] | static_cast<std::size_t>(data[2]) << 8;
    std::vector<std::uint8_t> in(data + 3, data + size);
    std::vector<std::uint8_t> state(LzmaSmallStateSize(props));
    std::vector<std::uint8_t> out(outSize);
    if (!LzmaSmallDecode(out.data(), outSize, in.data(), in.size(), props, state.data())) return 0;
    std::vector<Byte> sdk(outSize);
    SizeT sdkSize = outSize, inSize = in.size();
    ELzmaStatus status;
    if (LzmaDecode(sdk.data(), &sdkSize, in.data(), &inSize, props, LZMA_PROPS_SIZE, LZMA_FINISH_END, &status,
                   &kAlloc) != SZ_OK ||
        sdkSize != outSize || (outSize != 0 && std::memcmp(sdk.data(), out.data(), outSize) != 0))
        std::abort();
    return 0;
}
