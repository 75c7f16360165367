#pragma once
// Scramblers, and the window stream of the storage entries.
#include <cstdint>

#include "base/Streams.h"

namespace ux {

class TScrambler {
public:
    virtual ~TScrambler() = default;
    virtual void Scramble(void* buffer, std::int32_t length) {(void)buffer; (void)length;}
    virtual void Unscramble(void* buffer, std::int32_t length) {(void)buffer; (void)length;}
};

// XOR with 0x39724A1A over whole little-endian words, then the single-byte
// mask 0x1A over the tail from its second byte on; its own inverse.
class TXORScrambler : public TScrambler {
public:
    static constexpr std::uint32_t kMask = 0x39724A1Au;
    void Scramble(void* buffer, std::int32_t length) override;
    void Unscramble(void* buffer, std::int32_t length) override { Scramble(buffer, length); }
};

}  // namespace ux
