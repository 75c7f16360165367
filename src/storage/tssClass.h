#pragma once
// Scramblers, and the window stream of the storage entries.
#include <cstdint>

#include "base/Streams.h"

namespace ux {

class TScrambler {
public:
    virtual ~TScrambler() = default;
    virtual void Scramble(void* buffer, std::int32_t length) {
        (void)buffer;
        (void)length;
    }
    virtual void Unscramble(void* buffer, std::int32_t length) {
        (void)buffer;
        (void)length;
    }
};

// XOR with 0x39724A1A over whole little-endian words, then the single-byte
// mask 0x1A over the tail from its second byte on; its own inverse.
class TXORScrambler : public TScrambler {
public:
    static constexpr std::uint32_t kMask = 0x39724A1Au;
    void Scramble(void* buffer, std::int32_t length) override;
    void Unscramble(void* buffer, std::int32_t length) override { Scramble(buffer, length); }
};

// A window on another stream that starts at Origin and runs to the inner
// stream's end: position 0 of the window is Origin of the inner stream. A
// storage entry is read and written through one, so that its offsets are
// relative to the entry's start.
class TConnectedStream : public TStream {
public:
    // Sets the inner stream's position to origin.
    TConnectedStream(TStream& inner, std::int32_t origin);
    std::int64_t GetSize() override { return WindowSize(); }
    void SetSize(std::int64_t newSize) override;
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    // Origins 0, 1, 2 move the window position; any other origin leaves it.
    std::int64_t Seek(std::int64_t offset, int origin) override;

    virtual std::int64_t WindowSize();
    virtual std::int64_t WindowPosition();
    virtual void SetWindowPosition(std::int64_t position);
    std::int32_t Origin() const { return origin_; }

private:
    TStream& inner_;
    std::int32_t origin_;
};

// Copies count bytes (-1: up to the source's end) from source to target in
// chunks of at most 32764 bytes. A position other than -1 seeks that stream
// first. A source that ends early raises EReadError, a target that takes
// less EWriteError. Returns the number of bytes copied.
std::int64_t CopyStreamRange(TStream& source, TStream& target, std::int64_t sourcePos, std::int64_t targetPos,
                             std::int64_t count);

}  // namespace ux
