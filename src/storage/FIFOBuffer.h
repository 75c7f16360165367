#pragma once
// Chunked first-in first-out byte buffer.
#include <cstdint>
#include <list>
#include <vector>

#include "base/Streams.h"

namespace ux {

class TFIFOBuffer {
public:
    enum : std::uint8_t { fbRecycle = 0x01, fbFixedChunk = 0x02, fbFree = 0x04 };
    TFIFOBuffer() : TFIFOBuffer(255, fbFree, 65535) {}
    TFIFOBuffer(std::int32_t minChunk, std::uint8_t flags, std::int32_t maxChunk);
    ~TFIFOBuffer() { Clear(); }

    void Write(const void* buffer, std::int32_t n);
    // Raises EReadError "Read beyond end of FIFO buffer" when fewer than n
    // bytes are held; the buffer is then unchanged.
    void Read(void* buffer, std::int32_t n);
    void Peek(std::int32_t offset, void* buffer, std::int32_t n) const;
    std::int32_t LoadFromFile(TStream& file, std::int32_t n);
    void SaveToFile(TStream& file, std::int32_t n);
    void Clear();

    std::int32_t Count() const { return count_; }
    std::int32_t Capacity() const { return capacity_; }
    std::int32_t MinChunk() const { return minChunk_; }
    std::int32_t MaxChunk() const { return maxChunk_; }
    std::int32_t ChunkCount() const { return static_cast<std::int32_t>(chunks_.size()); }

private:
    void AddChunk(std::int32_t request);
    std::list<std::vector<std::uint8_t>> chunks_;
    std::int32_t minChunk_, maxChunk_;
    std::int32_t capacity_ = 0, count_ = 0, readOffset_ = 0;
    bool recycle_, free_;
};

}  // namespace ux
