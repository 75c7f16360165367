/*
 * Implements the entry filter pipeline. A TSourceFilter reads and writes the raw stream, and each
 * stacked filter (an XOR scrambler or a Blowfish block cipher) wraps the previous outermost one,
 * so writes flow inward from the outermost filter and reads pull data outward through the same
 * chain. TPipeline owns the chain and keeps filters_ ordered innermost first. It places each
 * filter's count header (PlainCount, OutCount) after a base header, and the entry data follows all
 * of them. Headers are loaded through OnReadHeader when a filter opens for reading and stored
 * through OnWriteHeader when it closes after writing; filters must be stacked before Open.
 */
#include "storage/tssPipe.h"

#include <algorithm>
#include <cstring>

#include "base/Exceptions.h"

namespace ux {

namespace {

// Counters are 32-bit in the entry format; add without signed overflow.
inline std::int32_t Add32(std::int32_t a, std::int64_t b) {
    // Wraps modulo 2^32 instead of overflowing, so 0x7FFFFFFF + 1 gives INT32_MIN; b is cut to its
    // low 32 bits first.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Little-endian whatever the host order: 0x01020304 is stored as 04 03 02 01.
void PutI32(std::uint8_t* p, std::int32_t v) {
    std::uint32_t u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetI32(const std::uint8_t* p) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

}  // namespace

// ---- TDataFilter ----

TDataFilter::TDataFilter(TDataFilter* inner) : inner_(inner) {}

TDataFilter::~TDataFilter() {
    // A destructor cannot report a failure; callers that care close first.
    if (isOpen_) {
        try {
            Close();
        } catch (...) {
        }
    }
}

// Header layout: PlainCount at byte 0, OutCount at byte 4, both as PutI32 writes them.
void TDataFilter::EncodeHeader(std::uint8_t out[8]) const {
    PutI32(out, header_.PlainCount);
    PutI32(out + 4, header_.OutCount);
}

void TDataFilter::DecodeHeader(const std::uint8_t in[8]) {
    header_.PlainCount = GetI32(in);
    header_.OutCount = GetI32(in + 4);
}

// When reading, this filter's header is loaded before the inner filter opens, so headers are read
// from the outermost filter inward.
void TDataFilter::Open(std::uint8_t mode) {
    mode_ = mode;
    isOpen_ = true;
    if (Reading() && OnReadHeader) OnReadHeader(*this);
    if (inner_) inner_->Open(mode);
}

// Only a filter opened for writing does work here. It flushes, closes its inner filter (which
// stores its own header first), and only then stores its own header, whose counts are now final.
// Closing after reading just clears the flag.
void TDataFilter::Close() {
    if (isOpen_ && !Reading()) {
        isOpen_ = false;  // a failure below must not make the destructor try again
        Flush();
        if (inner_) inner_->Close();
        if (OnWriteHeader) OnWriteHeader(*this);
    }
    isOpen_ = false;
}

void TDataFilter::Flush() {
    if (inner_) inner_->Flush();
}

// readCount_ grows by what the inner filter delivered; with no inner filter nothing is read.
std::int32_t TDataFilter::Read(void* buffer, std::int32_t count) {
    if (!inner_ || count <= 0) return 0;
    std::int32_t n = inner_->Read(buffer, count);
    readCount_ = Add32(readCount_, n);
    return n;
}

// Data passes unchanged, so both counters grow by count; passedOut_ counts only bytes actually
// given to an inner filter.
std::int32_t TDataFilter::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    header_.PlainCount = Add32(header_.PlainCount, count);
    header_.OutCount = Add32(header_.OutCount, count);
    if (inner_) {
        inner_->WriteBuffer(buffer, count);
        passedOut_ = Add32(passedOut_, count);
    }
    return count;
}

std::int64_t TDataFilter::Seek(std::int64_t offset, int origin) { return inner_ ? inner_->Seek(offset, origin) : 0; }

// ---- TSourceFilter ----

std::int32_t TSourceFilter::Read(void* buffer, std::int32_t count) {
    if (!stream_) Raise<EStreamError>("The entry has no stream");
    // Reads are capped at the entry's OutCount so they cannot run into the next entry or the
    // directory: with OutCount 100 and readCount_ 96, a 10-byte request gets at most 4.
    std::int64_t avail = static_cast<std::int64_t>(header_.OutCount) - readCount_;
    std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(count, avail));
    if (n <= 0) return 0;
    std::int32_t got = stream_->Read(buffer, n);
    if (got > 0) readCount_ = Add32(readCount_, got);
    return got < 0 ? 0 : got;
}

std::int32_t TSourceFilter::Write(const void* buffer, std::int32_t count) {
    if (!stream_) Raise<EStreamError>("The entry has no stream");
    if (count <= 0) return 0;
    header_.PlainCount = Add32(header_.PlainCount, count);
    header_.OutCount = Add32(header_.OutCount, count);
    stream_->WriteBuffer(buffer, count);
    passedOut_ = Add32(passedOut_, count);
    return count;
}

std::int64_t TSourceFilter::Seek(std::int64_t offset, int origin) {
    if (!stream_) Raise<EStreamError>("The entry has no stream");
    return stream_->Seek(offset, origin);
}

// ---- scramblers ----

std::int32_t TScramblerFilter::Read(void* buffer, std::int32_t count) {
    std::int32_t n = TDataFilter::Read(buffer, count);
    // Only the bytes actually read: a short read means a damaged entry, and
    // the caller's bytes past it are not ours to change.
    if (scrambler_ && n > 0) scrambler_->Unscramble(buffer, n);
    return n;
}

std::int32_t TScramblerFilter::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    if (!scrambler_) return TDataFilter::Write(buffer, count);
    // Scrambles a copy, so the caller's const buffer stays untouched.
    work_.assign(static_cast<const std::uint8_t*>(buffer), static_cast<const std::uint8_t*>(buffer) + count);
    scrambler_->Scramble(work_.data(), count);
    return TDataFilter::Write(work_.data(), count);
}

TXORScramblerFilter::TXORScramblerFilter(TDataFilter* inner) : TScramblerFilter(inner) {
    scrambler_ = std::make_unique<TXORScrambler>();
}

// ---- block cipher filters ----

namespace {
constexpr std::int32_t kFifoChunk = 0x8000;
constexpr std::int32_t kMaxCryptPiece = 32760;  // the largest multiple of 8 not above 32764
}  // namespace

TBlockCryptFilter::TBlockCryptFilter(TDataFilter* inner, std::unique_ptr<TCryptor> cryptor)
    : TPswProtectedFilter(inner),
      cryptor_(std::move(cryptor)),
      blockSize_(cryptor_->BlockSize()),
      fifo_(kFifoChunk, TFIFOBuffer::fbRecycle | TFIFOBuffer::fbFixedChunk, kFifoChunk) {}

void TBlockCryptFilter::Open(std::uint8_t mode) {
    // The key is set from the password on every open, so SetPassword must come first.
    cryptor_->SetKey(password_);
    TPswProtectedFilter::Open(mode);
}

void TBlockCryptFilter::EncryptAndPass(std::uint8_t* data, std::int32_t n) {
    cryptor_->Encrypt(data, n);
    TPswProtectedFilter::Write(data, n);
}

std::int32_t TBlockCryptFilter::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    // Fast path: with nothing buffered, a whole-block write is encrypted in work_ and passed on at
    // once.
    if (fifo_.Count() == 0 && count % blockSize_ == 0) {
        work_.assign(static_cast<const std::uint8_t*>(buffer), static_cast<const std::uint8_t*>(buffer) + count);
        EncryptAndPass(work_.data(), count);
        return count;
    }
    fifo_.Write(buffer, count);
    // Pass on every whole block now, so the FIFO never holds more than one
    // block's remainder (the cipher chain makes the cut invisible).
    for (;;) {
        // With 8-byte blocks and 13 bytes buffered, the first pass sends 8 and the second finds 0,
        // leaving 5 in the FIFO.
        std::int32_t n = std::min(fifo_.Count() / blockSize_ * blockSize_, kMaxCryptPiece);
        if (n <= 0) break;
        work_.resize(static_cast<std::size_t>(n));
        fifo_.Read(work_.data(), n);
        EncryptAndPass(work_.data(), n);
    }
    return count;
}

// Zero-pads the last partial block to a whole block and encrypts it. PlainCount is then set to its
// prior value plus r, so it counts only the real bytes, not the padding. With 8-byte blocks and r
// = 5, 8 bytes go out and PlainCount grows by 5.
void TBlockCryptFilter::FlushPadded() {
    if (Reading() || !inner_) return;
    std::int32_t r = fifo_.Count();
    if (r <= 0) return;
    std::int32_t padded = (r + blockSize_ - 1) / blockSize_ * blockSize_;
    std::int32_t before = header_.PlainCount;
    work_.assign(static_cast<std::size_t>(padded), 0);
    fifo_.Read(work_.data(), r);
    EncryptAndPass(work_.data(), padded);
    header_.PlainCount = Add32(before, r);
}

void TBlockCryptFilter::Flush() {
    // The padded block is passed on before the inner filters flush, so it reaches the stream.
    FlushPadded();
    TPswProtectedFilter::Flush();
}

std::int32_t TBlockCryptFilter::Read(void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    // Mirrors Write's fast path; only the whole blocks that actually arrived are decrypted.
    if (fifo_.Count() == 0 && count % blockSize_ == 0) {
        std::int32_t n = TPswProtectedFilter::Read(buffer, count);
        if (n > 0) cryptor_->Decrypt(buffer, n / blockSize_ * blockSize_);
        return n;
    }
    std::int32_t held = fifo_.Count();
    if (held < count) {
        // Fetches only whole blocks, enough to cover what the FIFO lacks. With 8-byte blocks,
        // count 5 and held 0, need is 8: 5 bytes are returned and 3 decrypted bytes stay buffered
        // for the next call.
        std::int32_t need = (count - held + blockSize_ - 1) / blockSize_ * blockSize_;
        work_.resize(static_cast<std::size_t>(need));
        std::int32_t got = TPswProtectedFilter::Read(work_.data(), need);
        got = got / blockSize_ * blockSize_;  // a partial block at a damaged end is unusable
        if (got > 0) {
            cryptor_->Decrypt(work_.data(), got);
            fifo_.Write(work_.data(), got);
        }
    }
    std::int32_t n = std::min(count, fifo_.Count());
    if (n > 0) fifo_.Read(buffer, n);
    return n;
}

TBlowFishFilter::TBlowFishFilter(TDataFilter* inner) : TBlockCryptFilter(inner, std::make_unique<TBlowfish>()) {}

// ---- TPipeline ----

TPipeline::TPipeline(TStream& stream, std::uint8_t flags) : flags_(flags), stream_(stream) {
    // The source is filters_[0] and, until another filter is stacked, the outermost filter owned
    // by outermost_.
    source_ = new TSourceFilter(nullptr);
    outermost_.reset(source_);
    source_->SetStream(&stream_);
    BindCallbacks(source_);
    filters_.push_back(source_);
    Recompute();
}

TPipeline::~TPipeline() {
    if (isOpen_) {
        try {
            Close();
        } catch (...) {
        }
    }
}

void TPipeline::BindCallbacks(TDataFilter* f) {
    // The callbacks carry the pipeline as self, so the static handlers can find the filter's index
    // and header slot.
    f->OnWriteHeader = TFilterHeaderEvent{&TPipeline::WriteFilterHeader, this};
    f->OnReadHeader = TFilterHeaderEvent{&TPipeline::ReadFilterHeader, this};
}

// Entry data starts after the base header and every filter's header.
void TPipeline::Recompute() { dataOffset_ = HeaderOffset(FilterCount() - 1); }

TDataFilter* TPipeline::AddFilter(TDataFilterClass filterClass) {
    // The new filter wraps the current outermost one.
    TDataFilter* f = filterClass(outermost_.get());
    Stack(f);
    return f;
}

TDataFilter* TPipeline::AddPasswordFilter(TPswFilterClass filterClass, const std::string& password) {
    TPswProtectedFilter* f = filterClass(outermost_.get());
    Stack(f);
    f->SetPassword(password);
    return f;
}

void TPipeline::Stack(TDataFilter* f) {
    // Released, not reset, so replacing the pointer does not delete the filter f now wraps.
    outermost_.release();  // now owned by f
    outermost_.reset(f);
    BindCallbacks(f);
    filters_.push_back(f);
    Recompute();
}

// Offset just past the base header and the headers of filters 0..k; k = -1 gives kBaseHeaderSize.
// With base size B and two filters with 8-byte headers, filter 0's header is at B, filter 1's at
// B+8, and data at B+16.
std::int32_t TPipeline::HeaderOffset(std::int32_t k) const {
    std::int32_t off = kBaseHeaderSize;
    std::int32_t last = std::min(k, FilterCount() - 1);
    for (std::int32_t i = 0; i <= last; ++i) off += filters_[static_cast<std::size_t>(i)]->HeaderSize();
    return off;
}

std::int32_t TPipeline::IndexOf(const TDataFilter* f) const {
    for (std::size_t i = 0; i < filters_.size(); ++i)
        if (filters_[i] == f) return static_cast<std::int32_t>(i);
    return -1;
}

void TPipeline::WriteFilterHeader(void* self, TDataFilter& filter) {
    auto* p = static_cast<TPipeline*>(self);
    std::int32_t i = p->IndexOf(&filter);
    // Filters not in this pipeline are ignored.
    if (i < 0) return;
    std::uint8_t h[8];
    filter.EncodeHeader(h);
    std::int64_t pos = p->stream_.Position();
    // A filter's header follows those of the filters inside it; the stream position is restored so
    // data writing continues where it was.
    p->stream_.Seek(p->HeaderOffset(i - 1), soFromBeginning);
    p->stream_.WriteBuffer(h, filter.HeaderSize());
    p->stream_.Seek(pos, soFromBeginning);
}

void TPipeline::ReadFilterHeader(void* self, TDataFilter& filter) {
    auto* p = static_cast<TPipeline*>(self);
    std::int32_t i = p->IndexOf(&filter);
    if (i < 0) return;
    std::uint8_t h[8];
    std::int64_t pos = p->stream_.Position();
    // Same slot as WriteFilterHeader; decoding waits until the position is restored.
    p->stream_.Seek(p->HeaderOffset(i - 1), soFromBeginning);
    p->stream_.ReadBuffer(h, filter.HeaderSize());
    p->stream_.Seek(pos, soFromBeginning);
    filter.DecodeHeader(h);
}

void TPipeline::Open(std::uint8_t mode) {
    mode_ = mode;
    isOpen_ = true;
    // Opening the outermost filter opens the whole chain and, when reading, loads every header;
    // the seek then skips past all header slots.
    outermost_->Open(mode);
    stream_.Seek(dataOffset_, soFromBeginning);
}

void TPipeline::Close() {
    // Cleared first so that a Close that raises is not repeated by the destructor.
    isOpen_ = false;
    outermost_->Close();
}

void TPipeline::CopyTo(TStream& target) {
    // Copying starts at the data start whatever the stream position was; a zero-size entry copies
    // nothing but is still checked for trailing data.
    stream_.Seek(dataOffset_, soFromBeginning);
    std::int64_t size = ContentSize();
    if (size < 0) Raise<EReadError>("Damaged entry: negative content size");
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::int64_t>(size, kCopyChunk)));
    std::int64_t left = size;
    while (left > 0) {
        std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(left, kCopyChunk));
        // One read per piece: the scrambler below depends on the cut.
        std::int32_t got = outermost_->Read(buf.data(), n);
        if (got != n) Raise<EReadError>("Damaged entry: its data ends before its header says");
        target.WriteBuffer(buf.data(), n);
        left -= n;
    }
    if (outermost_->HasDataBeyondContent()) Raise<EReadError>("Damaged entry: its data runs past its header's size");
}

void TPipeline::CopyFrom(TStream& source, std::int64_t count) {
    // A negative count gives an empty buffer and writes nothing; each piece is read whole from the
    // source before it enters the chain.
    std::vector<std::uint8_t> buf(
        static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(count, 0), kCopyChunk)));
    std::int64_t left = count;
    while (left > 0) {
        std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(left, kCopyChunk));
        source.ReadBuffer(buf.data(), n);
        outermost_->WriteBuffer(buf.data(), n);
        left -= n;
    }
}

}  // namespace ux
