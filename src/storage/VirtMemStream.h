#pragma once
// A memory stream whose buffer comes straight from the OS's virtual memory
// and grows in large page-rounded steps.
#include <cstdint>

#include "base/Streams.h"

namespace ux {

class TVirtualMemoryStream : public TMemoryStream {
public:
    // The step is rounded up to a multiple of the page size.
    TVirtualMemoryStream(std::uint32_t growthStep, bool truncateOnWrite);
    ~TVirtualMemoryStream() override;
    // Writes at the position; with truncate-on-write, the size then becomes
    // the position.
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::uint32_t GrowthStep() const { return growthStep_; }

protected:
    // Raises EStreamError "Out of memory while expanding virtual memory
    // stream" and keeps the old block when the OS refuses.
    void* Realloc(std::int64_t& newCapacity) override;

private:
    std::uint32_t growthStep_;
    bool truncateOnWrite_;
};

}  // namespace ux
