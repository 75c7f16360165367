#include "storage/tssClass.h"

namespace ux {

void TXORScrambler::Scramble(void* buffer, std::int32_t length) {
    if (length <= 0) return;
    std::uint8_t* p = static_cast<std::uint8_t*>(buffer);
    const std::int32_t words = length / 4;
    // Word by word in little-endian order, byte-wise so that alignment and
    // host byte order do not matter.
    for (std::int32_t w = 0; w < words; ++w) {
        std::uint8_t* q = p + 4 * w;
        q[0] ^= static_cast<std::uint8_t>(kMask);
        q[1] ^= static_cast<std::uint8_t>(kMask >> 8);
        q[2] ^= static_cast<std::uint8_t>(kMask >> 16);
        q[3] ^= static_cast<std::uint8_t>(kMask >> 24);
    }
    // The tail is masked from its second byte on; its first byte stays
    // plain. Stored storage files depend on this exact shape.
    for (std::int32_t i = 4 * words + 1; i < length; ++i) p[i] ^= static_cast<std::uint8_t>(kMask);
}

}  // namespace ux
