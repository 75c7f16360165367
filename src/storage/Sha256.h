#pragma once
// SHA-256 (FIPS 180-2), one implementation for the builder and the stub: the
// builder records a component storage file's digest, the stub checks it
// before it opens the file. Fixed-width arithmetic throughout, so the 32-bit
// stub and the 64-bit builder compute the same digest.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Streams.h"

namespace ux {

class TSha256 {
public:
    static constexpr std::size_t kDigestSize = 32;

    TSha256();
    void Add(const void* data, std::size_t count);
    // Ends the message and returns the 32-byte digest; the object then
    // starts over.
    std::string Finish();
    // The digest of the last Finish as 64 lower-case hex digits.
    static std::string Hex(const std::string& digest);

private:
    std::uint32_t state_[8];
    std::uint64_t length_;  // bytes added
    std::uint8_t block_[64];
    std::size_t used_;

    void Reset();
    void Compress(const std::uint8_t* block);
};

// Hex digest of a whole stream from its current position to its end.
std::string Sha256OfStream(TStream& stream);
// Hex digest of a file; raises EFOpenError / EReadError.
std::string Sha256OfFile(const std::string& path);
// True when `text` is 64 hex digits (either case).
bool IsSha256Hex(const std::string& text);
// Compares two hex digests without regard to case.
bool SameSha256(const std::string& a, const std::string& b);

}  // namespace ux
