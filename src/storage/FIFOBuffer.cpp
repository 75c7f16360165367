/*
 * A first-in first-out byte queue kept in a list of chunk vectors: count_ bytes are held, starting
 * readOffset_ bytes into the front chunk. Write adds chunks, each clamped between minChunk_ and
 * maxChunk_, until the data fits after the held bytes. Read is Peek followed by consuming the
 * bytes. Consumed front chunks move to the back with fbRecycle, are freed with fbFree, or else
 * stay. LoadFromFile and SaveToFile move bytes through a piece buffer of at most 4096 bytes.
 */
#include "storage/FIFOBuffer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace ux {

namespace {
// Each chunk bound must lie in 1..kChunkLimit; the constructor replaces any bound outside that
// range.
constexpr std::int32_t kChunkLimit = 0x40000;
constexpr const char* kReadBeyondEnd = "Read beyond end of FIFO buffer";

// Calls visit(span, length) for each piece of the n bytes that start `start`
// bytes into the chunk sequence, in order; the data may cross chunks.
template <class Chunks, class Visit>
void ForEachSpan(Chunks& chunks, std::int64_t start, std::int32_t n, Visit visit) {
    // Whole chunks before `start` are skipped. With chunks of 255 and 255, start 300 and n 100,
    // the first is skipped, start becomes 45, and 100 bytes are taken from the second at offset
    // 45.
    for (auto& chunk : chunks) {
        if (n <= 0) break;
        std::int64_t size = static_cast<std::int64_t>(chunk.size());
        if (start >= size) {
            start -= size;
            continue;
        }
        std::int32_t take = static_cast<std::int32_t>(std::min<std::int64_t>(size - start, n));
        visit(chunk.data() + start, take);
        n -= take;
        start = 0;
    }
}
}  // namespace

TFIFOBuffer::TFIFOBuffer(std::int32_t minChunk, std::uint8_t flags, std::int32_t maxChunk)
    : minChunk_(minChunk), maxChunk_(maxChunk), recycle_((flags & fbRecycle) != 0), free_((flags & fbFree) != 0) {
    // Invalid bounds fall back to the defaults: (0, 0, 100) gives a minimum of 255, and then a
    // maximum of 65535, because 100 is below 255.
    if (minChunk_ < 1 || minChunk_ > kChunkLimit || minChunk_ > maxChunk_) minChunk_ = 255;
    if (maxChunk_ < 1 || maxChunk_ > kChunkLimit || maxChunk_ < minChunk_) maxChunk_ = 65535;
    if (flags & fbFixedChunk) maxChunk_ = minChunk_;
}

void TFIFOBuffer::AddChunk(std::int32_t request) {
    // A request of 10 with a minimum of 255 gets 255. A request of 100000 gets maxChunk_, and
    // Write's loop then adds more chunks.
    std::int32_t size = std::max(minChunk_, std::min(request, maxChunk_));
    chunks_.emplace_back(static_cast<std::size_t>(size));
    capacity_ += size;
}

void TFIFOBuffer::Write(const void* buffer, std::int32_t n) {
    if (n <= 0) return;
    std::int64_t writePos = static_cast<std::int64_t>(readOffset_) + count_;
    // When the held data ends exactly at the end of capacity, one minChunk_ chunk is added before
    // the loop sizes anything else.
    if (!chunks_.empty() && writePos == capacity_) AddChunk(minChunk_);
    // With capacity 255, write position 200 and n 500, only 55 bytes fit, so a chunk of 445 is
    // requested, and capacity becomes 700.
    while (static_cast<std::int64_t>(capacity_) - writePos < n)
        AddChunk(static_cast<std::int32_t>(n - (capacity_ - writePos)));

    const std::uint8_t* src = static_cast<const std::uint8_t*>(buffer);
    ForEachSpan(chunks_, writePos, n, [&src](std::uint8_t* span, std::int32_t take) {
        std::memcpy(span, src, static_cast<std::size_t>(take));
        src += take;
    });
    count_ += n;
}

void TFIFOBuffer::Peek(std::int32_t offset, void* buffer, std::int32_t n) const {
    // The sum is taken in 64 bits, so offset + n cannot overflow. The check comes before any copy,
    // which leaves the buffer unchanged on failure.
    if (offset < 0 || n < 0 || static_cast<std::int64_t>(count_) < static_cast<std::int64_t>(offset) + n)
        Raise<EReadError>(kReadBeyondEnd);
    std::uint8_t* dst = static_cast<std::uint8_t*>(buffer);
    ForEachSpan(chunks_, static_cast<std::int64_t>(readOffset_) + offset, n,
                [&dst](const std::uint8_t* span, std::int32_t take) {
                    std::memcpy(dst, span, static_cast<std::size_t>(take));
                    dst += take;
                });
}

void TFIFOBuffer::Read(void* buffer, std::int32_t n) {
    Peek(0, buffer, n);
    // Consumed bytes are not erased; readOffset_ only moves past them.
    count_ -= n;
    readOffset_ += n;
    if (recycle_) {
        // An empty buffer restarts at offset 0, so no chunk counts as consumed and new data begins
        // in the front chunk.
        if (count_ == 0) readOffset_ = 0;
        // Consumed chunks go to the back of the list, ready for new data.
        while (!chunks_.empty() && readOffset_ >= static_cast<std::int32_t>(chunks_.front().size())) {
            readOffset_ -= static_cast<std::int32_t>(chunks_.front().size());
            chunks_.splice(chunks_.end(), chunks_, chunks_.begin());
        }
    } else if (free_) {
        while (!chunks_.empty() && readOffset_ >= static_cast<std::int32_t>(chunks_.front().size())) {
            readOffset_ -= static_cast<std::int32_t>(chunks_.front().size());
            capacity_ -= static_cast<std::int32_t>(chunks_.front().size());
            chunks_.pop_front();
        }
        // Clear drops the remaining chunks too, so an empty fbFree buffer holds no memory.
        if (count_ == 0) Clear();
    }
}

std::int32_t TFIFOBuffer::LoadFromFile(TStream& file, std::int32_t n) {
    // The result is the number of bytes actually read; the loop stops at the first read that
    // returns nothing, so a result below n means the stream ended.
    if (n <= 0) return 0;
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min(n, 4096)));
    std::int32_t total = 0;
    while (total < n) {
        std::int32_t want = std::min(n - total, static_cast<std::int32_t>(piece.size()));
        std::int32_t got = file.Read(piece.data(), want);
        if (got <= 0) break;
        Write(piece.data(), got);
        total += got;
    }
    return total;
}

void TFIFOBuffer::SaveToFile(TStream& file, std::int32_t n) {
    if (n <= 0) return;
    // The check comes first, so a short buffer raises before any byte reaches the file, and the
    // Reads below cannot fail.
    if (count_ < n) Raise<EReadError>(kReadBeyondEnd);
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min(n, 4096)));
    while (n > 0) {
        std::int32_t take = std::min(n, static_cast<std::int32_t>(piece.size()));
        Read(piece.data(), take);
        file.WriteBuffer(piece.data(), take);
        n -= take;
    }
}

void TFIFOBuffer::Clear() {
    chunks_.clear();
    capacity_ = 0;
    count_ = 0;
    readOffset_ = 0;
}

}  // namespace ux
