#include "storage/CryptStream.h"

#include <algorithm>
#include <cstring>

namespace ux {

TCryptStream::TCryptStream(std::unique_ptr<TCryptor> cryptor, TStream& inner)
    : inner_(inner), cryptor_(std::move(cryptor)) {}

TDeCryptStream::TDeCryptStream(std::unique_ptr<TCryptor> cryptor, TStream& inner, std::int64_t size)
    : TCryptStream(std::move(cryptor), inner), size_(size < 0 ? 0 : size) {
    // The carry-over holds less than one block.
    const std::int32_t block = cryptor_ ? cryptor_->BlockSize() : 0;
    if (block < 1 || block > static_cast<std::int32_t>(sizeof carry_))
        Raise<EStreamError>("Unsupported cipher block size for a decrypting stream");
}

std::int32_t TDeCryptStream::Read(void* buffer, std::int32_t count) {
    if (count <= 0 || position_ >= size_) {
        lastRead_ = 0;
        return 0;
    }
    if (count > size_ - position_) count = static_cast<std::int32_t>(size_ - position_);
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);

    if (carryCount_ >= count) {
        std::memcpy(out, carry_, static_cast<std::size_t>(count));
        carryCount_ -= count;
        std::memmove(carry_, carry_ + count, static_cast<std::size_t>(carryCount_));
    } else {
        std::memcpy(out, carry_, static_cast<std::size_t>(carryCount_));
        std::int32_t done = carryCount_;
        carryCount_ = 0;
        const std::int32_t blockSize = cryptor_->BlockSize();
        // Decrypt in bounded pieces so that one huge read does not need a
        // work buffer of its own size; the CBC chain runs on across pieces.
        constexpr std::int32_t kPiece = 0x10000;
        while (done < count) {
            std::int32_t want = std::min(count - done, kPiece);
            std::int32_t bytes = (want + blockSize - 1) / blockSize * blockSize;
            if (!buffer_ || buffer_->Size() < bytes) buffer_ = std::make_unique<TBuffer>(bytes + blockSize);
            std::uint8_t* work = buffer_->data.data();
            // The stored bytes must all be there: decrypting whatever the
            // buffer held before would hand out data that was never read.
            std::int32_t got = 0;
            while (got < bytes) {
                std::int32_t n = inner_.Read(work + got, bytes - got);
                if (n <= 0) Raise<EReadError>("Encrypted data ends before its declared size");
                got += n;
            }
            blockRead_ = bytes;
            cryptor_->Decrypt(work, bytes);
            decrypted_ += bytes;
            std::memcpy(out + done, work, static_cast<std::size_t>(want));
            done += want;
            carryCount_ = bytes - want;  // fewer than one block, only on the last piece
            std::memcpy(carry_, work + want, static_cast<std::size_t>(carryCount_));
        }
    }
    position_ += count;
    lastRead_ = count;
    return count;
}

std::int32_t TDeCryptStream::Write(const void*, std::int32_t) {
    Raise<EStreamError>("Cannot write to a decrypting stream");
}

std::int64_t TDeCryptStream::Seek(std::int64_t offset, int origin) {
    std::int64_t target;
    switch (origin) {
        case soFromBeginning: target = offset; break;
        case soFromCurrent: target = position_ + offset; break;
        case soFromEnd: target = size_ + offset; break;
        default: Raise<EReadError>("Read error");
    }
    if (target < 0 || target > size_) Raise<EReadError>("Read error");
    position_ = target;
    return position_;
}

}  // namespace ux
