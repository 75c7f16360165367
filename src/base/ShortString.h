#pragma once
// Short strings in streams: an unsigned 16-bit little-endian length followed
// by that many bytes, no terminator. Every text of the package stream, the
// setup header and the component records uses this form.
#include <string>

#include "base/Streams.h"

namespace ux {

// Reads one short string. A stream that ends inside the length or the text
// raises EReadError: a truncated record must not pass as a shorter text.
std::string ReadShortString(TStream& stream);

// Writes one short string. Texts of 65536 bytes or more cannot be stored;
// they raise EWriteError instead of being cut to the low 16 bits of their
// length, which would corrupt everything that follows.
void WriteShortString(TStream& stream, const std::string& text);

// Little-endian integer helpers for the fixed-width fields of the formats.
std::uint8_t ReadU8(TStream& s);
std::uint16_t ReadU16(TStream& s);
std::uint32_t ReadU32(TStream& s);
std::int16_t ReadI16(TStream& s);
std::int32_t ReadI32(TStream& s);
void WriteU8(TStream& s, std::uint8_t v);
void WriteU16(TStream& s, std::uint16_t v);
void WriteU32(TStream& s, std::uint32_t v);
inline void WriteI16(TStream& s, std::int16_t v) { WriteU16(s, static_cast<std::uint16_t>(v)); }
inline void WriteI32(TStream& s, std::int32_t v) { WriteU32(s, static_cast<std::uint32_t>(v)); }

}  // namespace ux
