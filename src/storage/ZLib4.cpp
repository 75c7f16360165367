/*
 * Wraps zlib's deflate and inflate as streams that each own a 65,536-byte buffer and a private
 * z_stream state. The compressor takes writes, deflates them into the buffer and sends each full
 * buffer to the target at its own remembered position; Finish drains the end of the zlib stream
 * and ends the deflater. The decompressor refills the buffer from the source at its remembered
 * position and inflates into the caller's memory. It can restart from where the zlib stream began,
 * or skip forward by reading and discarding. Both keep 64-bit byte counters and fire OnProgress
 * after each buffer moved.
 */
#include "storage/ZLib4.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace ux {

namespace {
constexpr const char* kError = "error";
constexpr const char* kInvalidOp = "Invalid stream operation";

// Maps the four level indices to zlib levels; a value outside the enum falls back to zlib's
// default, as clDefault does.
int ZlibLevel(TCompressionLevel level) {
    switch (level) {
        case clNone: return 0;
        case clFastest: return 1;
        case clMax: return 9;
        case clDefault:
        default: return Z_DEFAULT_COMPRESSION;
    }
}
}  // namespace

const char* const kNoInflaterText =
    "This setup's program was built for LZMA-coded packages only, and this package holds zlib-coded data. "
    "Please contact the product vendor.";

// live records whether deflateEnd or inflateEnd still has to run, so no path ends a stream twice
// or ends one whose init failed.
struct TCustomZlibStream::State {
    z_stream z{};
    bool live = false;  // init succeeded and End not yet called
};

// strmPos_ captures the underlying stream's position now; every later transfer seeks back to it
// first, so other users of the same stream may move its position in between.
TCustomZlibStream::TCustomZlibStream(TStream& strm)
    : strm_(strm), strmPos_(strm.Position()), buffer_(new std::uint8_t[kBufferSize]), z_(new State) {}

TCustomZlibStream::~TCustomZlibStream() = default;

// ---- TCompressionStream ----

TCompressionStream::TCompressionStream(TCompressionLevel level, TStream& dest) : TCustomZlibStream(dest) {
    z_stream& z = z_->z;
    if (deflateInit(&z, ZlibLevel(level)) < 0) Raise<ECompressionError>(kError);
    z_->live = true;
    // The output buffer starts empty and whole, so deflate fills buffer_ from its first byte.
    z.next_out = buffer_.get();
    z.avail_out = kBufferSize;
}

TCompressionStream::~TCompressionStream() {
    try {
        Finish();
    } catch (...) {
        // Cannot throw from here; callers who care call Finish() themselves.
    }
    // After a successful Finish live is already false; this ends the deflater only when Finish
    // raised part way.
    if (z_->live) deflateEnd(&z_->z);
}

// Writes the first count bytes of the buffer at strmPos_, advances strmPos_ and totalOut_, and
// points zlib's output back at the buffer's start. A count of zero or less does nothing, so an
// empty tail at Finish writes nothing and fires no progress.
void TCompressionStream::FlushBuffer(std::int32_t count) {
    if (count <= 0) return;
    if (strm_.Position() != strmPos_) strm_.Seek(strmPos_, soFromBeginning);
    strm_.WriteBuffer(buffer_.get(), count);
    strmPos_ = strm_.Position();
    totalOut_ += count;
    z_->z.next_out = buffer_.get();
    z_->z.avail_out = kBufferSize;
    if (OnProgress) OnProgress();
}

std::int32_t TCompressionStream::Write(const void* buffer, std::int32_t count) {
    if (finished_) Raise<ECompressionError>(kInvalidOp);
    if (count <= 0) return 0;
    z_stream& z = z_->z;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    z.avail_in = static_cast<uInt>(count);
    while (z.avail_in > 0) {
        // Each pass runs until the input is used up or the output buffer is full; a full buffer is
        // sent on at once so deflate has room on the next pass.
        if (deflate(&z, Z_NO_FLUSH) < 0) Raise<ECompressionError>(kError);
        if (z.avail_out == 0) FlushBuffer(kBufferSize);
    }
    // totalIn_ counts the caller's uncompressed bytes, not the compressed output.
    totalIn_ += count;
    return count;
}

void TCompressionStream::Finish() {
    // A second call returns at once, and so does the destructor's call after an explicit Finish.
    if (finished_) return;
    z_stream& z = z_->z;
    z.next_in = nullptr;
    z.avail_in = 0;
    for (;;) {
        // Z_FINISH is repeated until zlib reports the end. The full-buffer flush is checked before
        // the end result, so a buffer filled by the final call is still sent.
        int r = deflate(&z, Z_FINISH);
        if (r < 0) Raise<ECompressionError>(kError);
        if (z.avail_out == 0) FlushBuffer(kBufferSize);
        if (r == Z_STREAM_END) break;
    }
    // Sends the part of the buffer the last deflate call filled; after an exact fill this is zero
    // bytes and does nothing.
    FlushBuffer(kBufferSize - static_cast<std::int32_t>(z.avail_out));
    finished_ = true;
    deflateEnd(&z);
    z_->live = false;
}

std::int32_t TCompressionStream::Read(void*, std::int32_t) { Raise<ECompressionError>(kInvalidOp); }

std::int64_t TCompressionStream::Seek(std::int64_t offset, int origin) {
    // Only the position query is allowed, and it reports uncompressed bytes: after writing 1,000
    // bytes it returns 1000 whatever the compressed size.
    if (offset == 0 && origin == soFromCurrent) return totalIn_;
    Raise<ECompressionError>(kInvalidOp);
}

// ---- TDecompressionStream ----

TDecompressionStream::TDecompressionStream(TStream& source) : TCustomZlibStream(source), start_(strmPos_) {
    z_stream& z = z_->z;
    // No input yet: the first Read finds avail_in zero and fills the buffer from the source.
    z.next_in = buffer_.get();
    z.avail_in = 0;
    const int r = inflateInit(&z);
    // The stand-in for the inflater (src/driver/uxStubNoInflate.c) answers
    // Z_VERSION_ERROR, true to its meaning (no zlib of the version the
    // caller was built for), which the real library never gives a program
    // built with its own header.
    if (r == Z_VERSION_ERROR) Raise<ENoInflater>(kNoInflaterText);
    if (r < 0) Raise<EDecompressionError>(kError);
    z_->live = true;
}

TDecompressionStream::~TDecompressionStream() {
    if (z_->live) inflateEnd(&z_->z);
}

std::int32_t TDecompressionStream::Read(void* buffer, std::int32_t count) {
    // Once the zlib stream has ended, every later Read returns 0 until Seek(0, beginning) resets
    // it.
    if (count <= 0 || ended_) return 0;
    z_stream& z = z_->z;
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = static_cast<uInt>(count);
    while (z.avail_out > 0) {
        if (z.avail_in == 0) {
            // Seeks back to this stream's own place in the source, because others may have moved
            // it; strmPos_ then advances by what arrived.
            if (strm_.Position() != strmPos_) strm_.Seek(strmPos_, soFromBeginning);
            std::int32_t n = strm_.Read(buffer_.get(), kBufferSize);
            // A dry source ends the loop, so Read returns the bytes produced so far, possibly 0,
            // instead of raising.
            if (n <= 0) break;
            strmPos_ += n;
            z.next_in = buffer_.get();
            z.avail_in = static_cast<uInt>(n);
            if (OnProgress) OnProgress();
        }
        int r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_STREAM_END) {
            // Input bytes after the end of the zlib stream stay unused in the buffer, although
            // strmPos_ has already moved past the whole chunk read.
            ended_ = true;
            break;
        }
        // A stream asking for a preset dictionary can never make progress
        // here: treat it as damaged data rather than spin.
        if (r < 0 || r == Z_NEED_DICT) Raise<ECompressionError>(kError);
    }
    // Example: asked for 100 bytes with 30 left in the zlib stream, avail_out ends at 70 and 30 is
    // returned.
    std::int32_t produced = count - static_cast<std::int32_t>(z.avail_out);
    totalOut_ += produced;
    return produced;
}

std::int32_t TDecompressionStream::Write(const void*, std::int32_t) { Raise<EDecompressionError>(kInvalidOp); }

std::int64_t TDecompressionStream::Seek(std::int64_t offset, int origin) {
    if (offset == 0 && origin == soFromBeginning) {
        z_stream& z = z_->z;
        if (inflateReset(&z) < 0) Raise<EDecompressionError>(kError);
        z.next_in = buffer_.get();
        z.avail_in = 0;
        // Back to where the zlib stream began, which need not be the
        // source's first byte.
        strm_.Seek(start_, soFromBeginning);
        strmPos_ = start_;
        totalOut_ = 0;
        ended_ = false;
        return 0;
    }
    std::int64_t skip;
    // Only forward moves: a relative move of zero or more, or an absolute target at or past the
    // bytes already produced. Example: with totalOut_ at 500, Seek(800, beginning) skips 300
    // bytes.
    if (origin == soFromCurrent && offset >= 0) skip = offset;
    else if (origin == soFromBeginning && offset >= totalOut_) skip = offset - totalOut_;
    else Raise<EDecompressionError>(kInvalidOp);
    std::uint8_t scratch[4096];
    while (skip > 0) {
        std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(skip, sizeof scratch));
        // Skipped bytes are inflated like any others, so totalOut_ ends at the target position.
        ReadBuffer(scratch, n);
        skip -= n;
    }
    return totalOut_;
}

}  // namespace ux
