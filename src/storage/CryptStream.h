#pragma once
// Read-only decrypting stream over CBC-encrypted data (package files).
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Streams.h"
#include "storage/Cryptors.h"

namespace ux {

struct TBuffer {
    explicit TBuffer(std::int32_t size) : data(static_cast<std::size_t>(size)) {}
    std::vector<std::uint8_t> data;
    std::int32_t Size() const { return static_cast<std::int32_t>(data.size()); }
};

class TCryptStream : public TStream {
public:
    // Takes ownership of the cryptor, which must already be keyed.
    TCryptStream(std::unique_ptr<TCryptor> cryptor, TStream& inner);

protected:
    TStream& inner_;
    std::unique_ptr<TCryptor> cryptor_;
    std::unique_ptr<TBuffer> buffer_;
    std::int64_t decrypted_ = 0;
    std::int32_t blockRead_ = 0;
    std::uint8_t carry_[16] = {};
    std::int32_t carryCount_ = 0;
    std::int64_t position_ = 0;
};

// Yields `size` plain bytes decrypted from the inner stream. Read only:
// Write raises EStreamError. A short read of the inner stream raises
// EReadError (it would otherwise hand out bytes it never read).
class TDeCryptStream : public TCryptStream {
public:
    TDeCryptStream(std::unique_ptr<TCryptor> cryptor, TStream& inner, std::int64_t size);
    std::int64_t GetSize() override { return size_; }
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    // Moves only the position (0/1/2); a bad origin or a result outside
    // 0..Size raises EReadError "Read error".
    std::int64_t Seek(std::int64_t offset, int origin) override;

private:
    std::int64_t size_;
    std::int32_t lastRead_ = 0;
};

}  // namespace ux
