#pragma once
// The filter pipeline of a storage entry. An entry is a 2-byte base header,
// one 8-byte header per filter (PlainCount, OutCount), then the data as the
// source filter wrote it. Written data flows outermost filter -> ... ->
// source filter -> stream; read data flows the other way.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Streams.h"
#include "storage/Cryptors.h"
#include "storage/FIFOBuffer.h"
#include "storage/tssClass.h"

namespace ux {

// Pipeline flags: which filters an entry passes through.
enum : std::uint8_t { pfZip = 0x01, pfBlowfish = 0x02, pfXOR = 0x04 };

// Open modes: bit 0 set means reading.
enum : std::uint8_t { pmRead = 1, pmWrite = 14 };

class TDataFilter;

// A callback bound by the pipeline: a function with its context object,
// called with the context first.
struct TFilterHeaderEvent {
    void (*Code)(void* data, TDataFilter& filter) = nullptr;
    void* Data = nullptr;
    explicit operator bool() const { return Code != nullptr; }
    void operator()(TDataFilter& f) const { Code(Data, f); }
};

// The 8 bytes each filter keeps in the entry.
struct TFilterHeader {
    std::int32_t PlainCount = 0;  // bytes written into the filter
    std::int32_t OutCount = 0;    // bytes it passed to the filter below
};

class TDataFilter : public TStream {
public:
    static constexpr std::uint16_t kHeaderSize = 8;

    // Takes ownership of the inner filter (may be null for the source).
    explicit TDataFilter(TDataFilter* inner);
    // Closes an open filter; frees the inner chain.
    ~TDataFilter() override;

    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;

    virtual std::int32_t PlainCount() const { return header_.PlainCount; }
    virtual std::int32_t OutCount() const { return header_.OutCount; }
    virtual void Open(std::uint8_t mode);
    virtual void Close();
    virtual void Flush();
    // Reading: true when the filter yields data past the content its
    // header promises (a zlib stream that inflates to more). Filters that
    // pass bytes through unchanged cannot tell and say false.
    virtual bool HasDataBeyondContent() { return false; }

    std::uint8_t Mode() const { return mode_; }
    bool IsOpen() const { return isOpen_; }
    bool Reading() const { return (mode_ & 1) != 0; }
    std::uint16_t HeaderSize() const { return headerSize_; }
    TFilterHeader& Header() { return header_; }
    TDataFilter* Inner() const { return inner_.get(); }
    std::int32_t ReadCount() const { return readCount_; }
    std::int32_t PassedOut() const { return passedOut_; }

    // The header as stored: PlainCount, OutCount, little-endian.
    void EncodeHeader(std::uint8_t out[8]) const;
    void DecodeHeader(const std::uint8_t in[8]);

    TFilterHeaderEvent OnWriteHeader;
    TFilterHeaderEvent OnReadHeader;

protected:
    std::uint8_t mode_ = 0;
    bool isOpen_ = false;
    std::uint16_t headerSize_ = kHeaderSize;
    TFilterHeader header_;
    std::unique_ptr<TDataFilter> inner_;
    std::int32_t readCount_ = 0;
    std::int32_t passedOut_ = 0;
};

// The "class" of a filter: makes one over the given inner filter.
using TDataFilterClass = TDataFilter* (*)(TDataFilter* inner);
template <class T>
TDataFilter* NewFilter(TDataFilter* inner) {
    return new T(inner);
}
// The class of a filter that takes a password: typed, so that a pipeline
// never has to ask at run time what kind of filter it made.
class TPswProtectedFilter;
using TPswFilterClass = TPswProtectedFilter* (*)(TDataFilter* inner);
template <class T>
TPswProtectedFilter* NewPswFilter(TDataFilter* inner) {
    return new T(inner);
}

// The innermost filter: reads and writes the entry stream itself. It never
// reads past the stored data its header promises.
class TSourceFilter : public TDataFilter {
public:
    explicit TSourceFilter(TDataFilter* inner) : TDataFilter(inner) {}
    void SetStream(TStream* stream) { stream_ = stream; }
    TStream* Stream() const { return stream_; }
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;

private:
    TStream* stream_ = nullptr;
};

class TScramblerFilter : public TDataFilter {
public:
    explicit TScramblerFilter(TDataFilter* inner) : TDataFilter(inner) {}
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;

protected:
    std::unique_ptr<TScrambler> scrambler_;
    std::vector<std::uint8_t> work_;
};

class TXORScramblerFilter : public TScramblerFilter {
public:
    explicit TXORScramblerFilter(TDataFilter* inner);
};

class TPswProtectedFilter : public TDataFilter {
public:
    explicit TPswProtectedFilter(TDataFilter* inner) : TDataFilter(inner) {}
    virtual std::string GetPassword() const { return password_; }
    virtual void SetPassword(const std::string& password) { password_ = password; }

protected:
    std::string password_;
};

// Encrypts whole blocks; bytes short of a block wait in a FIFO and are
// zero-padded when the filter is flushed. PlainCount excludes the padding,
// OutCount includes it.
class TBlockCryptFilter : public TPswProtectedFilter {
public:
    void Open(std::uint8_t mode) override;
    void Flush() override;
    virtual void FlushPadded();
    std::int32_t Read(void* buffer, std::int32_t count) override;
    // Accepts all bytes (encrypted now or buffered); returns count.
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int32_t BlockSize() const { return blockSize_; }

protected:
    TBlockCryptFilter(TDataFilter* inner, std::unique_ptr<TCryptor> cryptor);
    void EncryptAndPass(std::uint8_t* data, std::int32_t n);
    std::unique_ptr<TCryptor> cryptor_;
    std::int32_t blockSize_;
    TFIFOBuffer fifo_;
    std::vector<std::uint8_t> work_;
};

class TBlowFishFilter : public TBlockCryptFilter {
public:
    explicit TBlowFishFilter(TDataFilter* inner);
};

// The filter list of one entry and the placement of their headers.
class TPipeline {
public:
    static constexpr std::uint16_t kBaseHeaderSize = 2;
    static constexpr std::int32_t kCopyChunk = 32764;

    // Creates the source filter over the stream (not owned).
    TPipeline(TStream& stream, std::uint8_t flags);
    // Closes an open pipeline, then frees the filters.
    ~TPipeline();
    TPipeline(const TPipeline&) = delete;
    TPipeline& operator=(const TPipeline&) = delete;

    TDataFilter* AddFilter(TDataFilterClass filterClass);
    TDataFilter* AddPasswordFilter(TPswFilterClass filterClass, const std::string& password);

    // Offset of the end of filter k's header (k < 0: the base header's end);
    // filter i's header starts at HeaderOffset(i - 1).
    std::int32_t HeaderOffset(std::int32_t k) const;
    std::int32_t DataOffset() const { return dataOffset_; }
    std::int32_t FilterCount() const { return static_cast<std::int32_t>(filters_.size()); }
    TDataFilter* Filter(std::int32_t i) const { return filters_.at(static_cast<std::size_t>(i)); }
    TDataFilter* Outermost() const { return outermost_.get(); }
    TSourceFilter* Source() const { return source_; }
    std::uint8_t Flags() const { return flags_; }
    bool IsOpen() const { return isOpen_; }

    void Open(std::uint8_t mode);
    void Close();
    std::int32_t ContentSize() const { return outermost_->PlainCount(); }
    // Writes the whole content into target. A damaged entry that yields
    // fewer or more bytes than its header promises raises EReadError; no
    // more than one byte past the promised size is decoded.
    void CopyTo(TStream& target);
    // Write mode: passes count bytes of source through the filters in
    // 32764-byte pieces (the cut the reader uses too).
    void CopyFrom(TStream& source, std::int64_t count);

private:
    static void WriteFilterHeader(void* self, TDataFilter& filter);
    static void ReadFilterHeader(void* self, TDataFilter& filter);
    // Puts a new outermost filter (which already wraps the old one) in place.
    void Stack(TDataFilter* f);
    void BindCallbacks(TDataFilter* f);
    void Recompute();
    std::int32_t IndexOf(const TDataFilter* f) const;

    std::uint8_t mode_ = 0;
    std::uint8_t flags_;
    bool isOpen_ = false;
    TStream& stream_;
    std::vector<TDataFilter*> filters_;  // in order of creation; owned through outermost_
    std::unique_ptr<TDataFilter> outermost_;
    TSourceFilter* source_ = nullptr;
    std::int32_t dataOffset_ = 0;
};

}  // namespace ux
