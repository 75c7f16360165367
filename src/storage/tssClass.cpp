/*
 * Provides the XOR scrambler used on the storage directory, a window stream that shifts every
 * position by a fixed origin into a shared inner stream, and a chunked copy between two streams.
 * The window keeps no position of its own: reads, writes, size and position all go straight to the
 * inner stream, offset by the origin.
 */
#include "storage/tssClass.h"

#include <algorithm>
#include <vector>

namespace ux {

void TXORScrambler::Scramble(void* buffer, std::int32_t length) {
    if (length <= 0) return;
    std::uint8_t* p = static_cast<std::uint8_t*>(buffer);
    // Example: length 10 gives two masked words (bytes 0 to 7), byte 8 left plain and byte 9 XORed
    // with the mask's low byte.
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

// ---- TConnectedStream ----

TConnectedStream::TConnectedStream(TStream& inner, std::int32_t origin) : inner_(inner), origin_(origin) {
    // The inner stream is placed at window position 0 as soon as the window exists.
    inner_.Seek(origin_, soFromBeginning);
}

// Sizes are window-relative: SetSize(100) on a window at origin 200 makes the inner stream 300
// bytes.
void TConnectedStream::SetSize(std::int64_t newSize) { inner_.SetSize(newSize + origin_); }

// No bounds of its own: transfers happen at the inner stream's current position, wherever the last
// seek by the window or anyone else left it.
std::int32_t TConnectedStream::Read(void* buffer, std::int32_t count) { return inner_.Read(buffer, count); }

std::int32_t TConnectedStream::Write(const void* buffer, std::int32_t count) { return inner_.Write(buffer, count); }

std::int64_t TConnectedStream::Seek(std::int64_t offset, int origin) {
    switch (origin) {
        case soFromBeginning: SetWindowPosition(offset); break;
        case soFromCurrent: SetWindowPosition(WindowPosition() + offset); break;
        // From the end means from the inner stream's end, since the window runs to it.
        case soFromEnd: SetWindowPosition(WindowSize() + offset); break;
        default: break;
    }
    return WindowPosition();
}

// A window whose origin lies past the inner stream's end reports a negative size.
std::int64_t TConnectedStream::WindowSize() { return inner_.GetSize() - origin_; }

std::int64_t TConnectedStream::WindowPosition() { return inner_.Position() - origin_; }

void TConnectedStream::SetWindowPosition(std::int64_t position) { inner_.SetPosition(position + origin_); }

// ---- CopyStreamRange ----

std::int64_t CopyStreamRange(TStream& source, TStream& target, std::int64_t sourcePos, std::int64_t targetPos,
                             std::int64_t count) {
    constexpr std::int64_t kChunk = 32764;
    if (sourcePos != -1) source.Seek(sourcePos, soFromBeginning);
    if (targetPos != -1) target.Seek(targetPos, soFromBeginning);
    // -1 means the rest of the source from its current position; a source already at or past its
    // end copies nothing.
    if (count == -1) count = std::max<std::int64_t>(0, source.GetSize() - source.Position());
    if (count <= 0) return 0;
    // The buffer is no larger than needed: a 100-byte copy allocates 100 bytes.
    std::vector<char> buf(static_cast<std::size_t>(std::min(count, kChunk)));
    std::int64_t left = count;
    while (left > 0) {
        std::int32_t n = static_cast<std::int32_t>(std::min(left, kChunk));
        source.ReadBuffer(buf.data(), n);
        target.WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

}  // namespace ux
