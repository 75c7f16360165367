/*
 * Deflates written data into a memory stream and passes the whole compressed result down to the
 * inner filter when flushed, recording PlainCount and OutCount. On reading, the first Read fetches
 * OutCount stored bytes from the inner filter into memory, and the decompression stream then
 * inflates from there. Open must come first, because it creates the memory stream and chooses
 * which of the two zlib streams exists.
 */
#include "storage/tssZIP.h"

#include <algorithm>
#include <vector>

namespace ux {

TZipFilter::TZipFilter(TDataFilter* inner) : TDataFilter(inner) {}

TZipFilter::~TZipFilter() {
    // Close while the streams still exist (the base destructor would run
    // after they are gone).
    if (isOpen_) {
        try {
            Close();
        } catch (...) {
        }
    }
    decompress_.reset();
    compress_.reset();
}

void TZipFilter::Open(std::uint8_t mode) {
    // Each Open starts with fresh memory and clears fetched_, so a reopened filter fetches again.
    decompress_.reset();
    compress_.reset();
    memory_ = std::make_unique<TMemoryStream>();
    fetched_ = false;
    if (mode == pmRead) decompress_ = std::make_unique<TDecompressionStream>(*memory_);
    else compress_ = std::make_unique<TCompressionStream>(clDefault, *memory_);
    TDataFilter::Open(mode);
}

std::int32_t TZipFilter::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    if (!compress_) Raise<EStreamError>("The zlib filter is not open for writing");
    compress_->WriteBuffer(buffer, count);
    // The sum is taken as unsigned so that an overflow wraps instead of overflowing a signed int.
    header_.PlainCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(header_.PlainCount) +
                                                   static_cast<std::uint32_t>(count));
    return count;
}

void TZipFilter::Flush() {
    TDataFilter::Flush();
    if (compress_) {
        // A second Flush finds compress_ already gone and the memory empty, so it passes nothing
        // on.
        if (compress_->TotalIn() > 0) {
            compress_->Finish();
            compress_.reset();
        } else {
            // Nothing was written: the entry stores no zlib stream at all.
            compress_.reset();
            memory_->Clear();
        }
    }
    if (memory_ && memory_->GetSize() > 0) {
        // With no content, OutCount keeps its value and no bytes reach the inner filter.
        header_.OutCount = static_cast<std::int32_t>(memory_->GetSize());
        if (inner_) CopyStreamRange(*memory_, *inner_, 0, -1, memory_->GetSize());
        memory_->Clear();
    }
}

void TZipFilter::Fetch() {
    // The stored stream is fetched in the pieces the writer passed it on in,
    // so that a scrambler below sees the same cut.
    fetched_ = true;
    std::int64_t want = header_.OutCount;
    if (want < 0) Raise<EReadError>("Damaged entry: negative stored size");
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::int64_t>(want, TPipeline::kCopyChunk)));
    while (want > 0) {
        // For example, an OutCount of 70000 is read in pieces of 32764, 32764 and 4472 bytes.
        std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(want, TPipeline::kCopyChunk));
        std::int32_t got = inner_ ? inner_->Read(buf.data(), n) : 0;
        // A short piece means the stored data ends early; it is never padded.
        if (got != n) Raise<EReadError>("Damaged entry: its stored data ends before its header says");
        memory_->WriteBuffer(buf.data(), n);
        want -= n;
    }
    memory_->SetPosition(0);
}

std::int32_t TZipFilter::Read(void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    if (!decompress_) Raise<EStreamError>("The zlib filter is not open for reading");
    if (!fetched_) Fetch();
    return decompress_->Read(buffer, count);
}

bool TZipFilter::HasDataBeyondContent() {
    if (!decompress_) return false;
    if (!fetched_) Fetch();
    std::uint8_t extra = 0;
    // The probe consumes the extra byte, so any Read that follows gets the data after it.
    return decompress_->Read(&extra, 1) > 0;
}

}  // namespace ux
