#pragma once
// The zlib filter of the entry pipeline. It holds one entry's whole
// compressed data in memory: written data is deflated into memory and passed
// on when the filter is flushed; on reading, the stored stream is fetched
// whole on the first read and inflated from memory.
#include <memory>

#include "storage/ZLib4.h"
#include "storage/tssPipe.h"

namespace ux {

class TZipFilter : public TDataFilter {
public:
    explicit TZipFilter(TDataFilter* inner);
    ~TZipFilter() override;
    // Mode exactly pmRead inflates; any other mode deflates.
    void Open(std::uint8_t mode) override;
    void Flush() override;
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    // Inflates one byte more than the content: there must be none.
    bool HasDataBeyondContent() override;

private:
    void Fetch();
    std::unique_ptr<TMemoryStream> memory_;
    std::unique_ptr<TCompressionStream> compress_;
    std::unique_ptr<TDecompressionStream> decompress_;
    bool fetched_ = false;
};

}  // namespace ux
