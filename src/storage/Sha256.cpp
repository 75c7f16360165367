/*
 * Computes SHA-256 incrementally. TSha256 gathers input in the 64-byte block_, compresses each
 * full block into state_ and counts the bytes in length_. Finish pads, appends the bit length and
 * returns the raw 32-byte digest, then resets the object so it can hash again. The free functions
 * hash a stream or file to lowercase hex, and they check or compare hex digests regardless of
 * letter case.
 */
#include "storage/Sha256.h"

#include <cstring>
#include <vector>

namespace ux {

namespace {

// One constant is added in each of Compress's 64 rounds, selected by the round index.
const std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Valid only for n from 1 to 31, since n = 0 would shift by 32. Every call here uses 2 to 25.
inline std::uint32_t Rotr(std::uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

// -1 marks a character that is not a hex digit, which IsSha256Hex relies on.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

TSha256::TSha256() { Reset(); }

void TSha256::Reset() {
    static const std::uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(state_, kInit, sizeof state_);
    length_ = 0;
    used_ = 0;
}

void TSha256::Compress(const std::uint8_t* p) {
    std::uint32_t w[64];
    // The block's bytes are read as 16 big-endian words.
    for (int i = 0; i < 16; ++i)
        w[i] = (static_cast<std::uint32_t>(p[4 * i]) << 24) | (static_cast<std::uint32_t>(p[4 * i + 1]) << 16) |
               (static_cast<std::uint32_t>(p[4 * i + 2]) << 8) | static_cast<std::uint32_t>(p[4 * i + 3]);
    // Extends the 16 words to the 64-word schedule, each from four earlier words.
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The round results are added to the running state, not stored in its place, which chains the
    // blocks together.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

// A partly filled block is topped up first, returning if it is still short. Whole blocks are then
// compressed straight from `data` without copying, and the rest waits in block_. length_ counts
// bytes, including the ones padding adds later.
void TSha256::Add(const void* data, std::size_t count) {
    const std::uint8_t* p = static_cast<const std::uint8_t*>(data);
    length_ += count;
    if (used_) {
        std::size_t take = 64 - used_ < count ? 64 - used_ : count;
        std::memcpy(block_ + used_, p, take);
        used_ += take;
        p += take;
        count -= take;
        if (used_ < 64) return;
        Compress(block_);
        used_ = 0;
    }
    for (; count >= 64; p += 64, count -= 64) Compress(p);
    std::memcpy(block_, p, count);
    used_ = count;
}

// `bits` is fixed before padding adds to length_. Example "abc": 3 bytes give 24 bits, the 0x80
// makes 4, zeros bring it to 56, and the 8 length bytes complete one block. When 0x80 leaves used_
// past 56, the zeros run into a second block.
std::string TSha256::Finish() {
    const std::uint64_t bits = length_ * 8;
    const std::uint8_t one = 0x80, zero = 0;
    Add(&one, 1);
    while (used_ != 56) Add(&zero, 1);
    std::uint8_t len[8];
    // The bit length is written big-endian.
    for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Add(len, 8);
    std::string out(kDigestSize, '\0');
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            out[static_cast<std::size_t>(4 * i + k)] = static_cast<char>(state_[i] >> (24 - 8 * k));
    // Without the reset a later Add would continue from the finished state.
    Reset();
    return out;
}

std::string TSha256::Hex(const std::string& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(digest.size() * 2);
    for (unsigned char c : digest) {
        s += kDigits[c >> 4];
        s += kDigits[c & 15];
    }
    return s;
}

std::string Sha256OfStream(TStream& stream) {
    TSha256 sha;
    std::vector<char> buf(65536);
    for (;;) {
        // Stops at the first read that returns 0 or less, so a read error ends the hash like the
        // end of the stream.
        std::int32_t n = stream.Read(buf.data(), static_cast<std::int32_t>(buf.size()));
        if (n <= 0) break;
        sha.Add(buf.data(), static_cast<std::size_t>(n));
    }
    return TSha256::Hex(sha.Finish());
}

std::string Sha256OfFile(const std::string& path) {
    TFileStream f(path, os::fmOpenRead | os::fmShareDenyWrite);
    return Sha256OfStream(f);
}

// Exactly 64 hex digits, in either case; anything else is refused.
bool IsSha256Hex(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (HexValue(c) < 0) return false;
    return true;
}

// Digits are compared by value, so "AB..." equals "ab...". Text that is not a valid digest never
// matches, not even itself.
bool SameSha256(const std::string& a, const std::string& b) {
    if (!IsSha256Hex(a) || !IsSha256Hex(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (HexValue(a[i]) != HexValue(b[i])) return false;
    return true;
}

}  // namespace ux
