/*
 * Reads and writes little-endian integers one byte at a time, and short strings as a U16 byte
 * count followed by the raw bytes, so "abc" is stored as 03 00 61 62 63.
 */
#include "base/ShortString.h"

namespace ux {

std::string ReadShortString(TStream& stream) {
    std::uint16_t len = ReadU16(stream);
    // At most 65535 bytes; an empty string reads nothing past its length.
    std::string s(len, '\0');
    if (len) stream.ReadBuffer(s.data(), len);
    return s;
}

void WriteShortString(TStream& stream, const std::string& text) {
    // Longer text would lose its length in 16 bits, so it raises before anything is written.
    if (text.size() > 0xFFFF)
        Raise<EWriteError>("Text too long for a short string (" + std::to_string(text.size()) + " bytes)");
    WriteU16(stream, static_cast<std::uint16_t>(text.size()));
    if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<std::int32_t>(text.size()));
}

std::uint8_t ReadU8(TStream& s) {
    std::uint8_t b;
    s.ReadBuffer(&b, 1);
    return b;
}

std::uint16_t ReadU16(TStream& s) {
    std::uint8_t b[2];
    s.ReadBuffer(b, 2);
    // Low byte first: bytes 34 12 give 0x1234.
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ReadU32(TStream& s) {
    std::uint8_t b[4];
    s.ReadBuffer(b, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// The bits are reinterpreted as two's complement, so 0xFFFF reads as -1.
std::int16_t ReadI16(TStream& s) { return static_cast<std::int16_t>(ReadU16(s)); }
std::int32_t ReadI32(TStream& s) { return static_cast<std::int32_t>(ReadU32(s)); }

void WriteU8(TStream& s, std::uint8_t v) { s.WriteBuffer(&v, 1); }

void WriteU16(TStream& s, std::uint16_t v) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    s.WriteBuffer(b, 2);
}

void WriteU32(TStream& s, std::uint32_t v) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    s.WriteBuffer(b, 4);
}

}  // namespace ux
