#pragma once
// zlib stream wrapper: a deflating stream that writes into a target and an
// inflating stream that reads from a source, each with a 65,536-byte buffer.
#include <cstdint>
#include <functional>
#include <memory>

#include "base/Exceptions.h"
#include "base/Streams.h"

namespace ux {

class ECompressionError : public Exception {
    using Exception::Exception;
};
class EDecompressionError : public Exception {
    using Exception::Exception;
};
// zlib-coded data met by a setup program linked without the inflater: it
// reads LZMA only (the smallest packed engine).
class ENoInflater : public EDecompressionError {
    using EDecompressionError::EDecompressionError;
};
// What ENoInflater says.
extern const char* const kNoInflaterText;

// Compression level by index: 0 none, 1 fastest, 2 zlib default, 3 best.
enum TCompressionLevel : int { clNone = 0, clFastest = 1, clDefault = 2, clMax = 3 };

class TCustomZlibStream : public TStream {
public:
    static constexpr std::int32_t kBufferSize = 65536;
    ~TCustomZlibStream() override;
    // Fired after each buffer.
    std::function<void()> OnProgress;

protected:
    explicit TCustomZlibStream(TStream& strm);
    TStream& strm_;
    std::int64_t strmPos_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    struct State;
    std::unique_ptr<State> z_;  // the z_stream, kept out of this header
    // Own 64-bit counters: zlib's are 32-bit on Windows.
    std::int64_t totalIn_ = 0;
    std::int64_t totalOut_ = 0;
};

class TCompressionStream : public TCustomZlibStream {
public:
    TCompressionStream(TCompressionLevel level, TStream& dest);
    // Finishes the zlib stream into the target. Errors at this point cannot
    // be thrown from a destructor: call Finish() first to see them.
    ~TCompressionStream() override;
    // Flushes the end of the zlib stream to the target; raises
    // ECompressionError "error" on a zlib failure. Idempotent.
    void Finish();
    std::int32_t Read(void* buffer, std::int32_t count) override;  // ECompressionError
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;  // only (0, current)
    // Bytes written into the stream / bytes of zlib stream produced so far.
    std::int64_t TotalIn() const { return totalIn_; }
    std::int64_t TotalOut() const { return totalOut_; }

private:
    void FlushBuffer(std::int32_t count);
    bool finished_ = false;
};

class TDecompressionStream : public TCustomZlibStream {
public:
    explicit TDecompressionStream(TStream& source);
    ~TDecompressionStream() override;
    // Inflates into buffer; returns fewer bytes than asked when the zlib
    // stream ends or the source runs dry. Damaged data raises
    // ECompressionError "error".
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;  // EDecompressionError
    // (0, beginning) restarts at the start of the zlib stream; forward seeks
    // read and discard; anything else raises EDecompressionError. Returns
    // the total output so far.
    std::int64_t Seek(std::int64_t offset, int origin) override;
    std::int64_t TotalOut() const { return totalOut_; }
    // True once the zlib stream reported its end.
    bool AtStreamEnd() const { return ended_; }

private:
    std::int64_t start_;  // where the zlib stream begins in the source
    bool ended_ = false;
};

}  // namespace ux
