#include "storage/VirtMemStream.h"

#include <cstring>
#include <limits>

#include "base/OsApi.h"

namespace ux {

TVirtualMemoryStream::TVirtualMemoryStream(std::uint32_t growthStep, bool truncateOnWrite)
    : truncateOnWrite_(truncateOnWrite) {
    std::uint32_t page = os::PageSize();
    if (page == 0) page = 4096;
    std::uint64_t step = growthStep == 0 ? page : growthStep;
    step = (step + page - 1) / page * page;
    if (step > 0x80000000u) step = 0x80000000u;  // keeps the step a u32 and the rounding exact
    growthStep_ = static_cast<std::uint32_t>(step);
}

TVirtualMemoryStream::~TVirtualMemoryStream() {
    // The base destructor would release through its own Realloc (the C
    // heap); the block came from the OS, so it goes back through ours.
    ReleaseBuffer();
}

std::int32_t TVirtualMemoryStream::Write(const void* buffer, std::int32_t count) {
    std::int32_t n = TMemoryStream::Write(buffer, count);
    if (truncateOnWrite_) {
        std::int64_t pos = Position();
        if (pos < size_) size_ = pos;  // drop what lies behind the last byte written; keep the block
    }
    return n;
}

void* TVirtualMemoryStream::Realloc(std::int64_t& newCapacity) {
    if (newCapacity < 0) newCapacity = 0;
    if (newCapacity > 0) {
        const std::int64_t step = growthStep_;
        if (newCapacity > std::numeric_limits<std::int64_t>::max() - step)
            Raise<EStreamError>("Out of memory while expanding virtual memory stream");
        newCapacity = (newCapacity + step - 1) / step * step;
    }
    const std::int64_t oldCapacity = Capacity();
    if (newCapacity == oldCapacity) return memory_;
    if (newCapacity == 0) {
        os::VirtualFreeBlock(memory_, static_cast<std::size_t>(oldCapacity));
        return nullptr;
    }
    void* block = nullptr;
    if (static_cast<std::uint64_t>(newCapacity) <= std::numeric_limits<std::size_t>::max())
        block = os::VirtualAllocBlock(static_cast<std::size_t>(newCapacity));
    if (!block) Raise<EStreamError>("Out of memory while expanding virtual memory stream");
    if (memory_) {
        std::int64_t keep = size_ < newCapacity ? size_ : newCapacity;
        if (keep > 0) std::memcpy(block, memory_, static_cast<std::size_t>(keep));
        os::VirtualFreeBlock(memory_, static_cast<std::size_t>(oldCapacity));
    }
    return block;
}

}  // namespace ux
