#pragma once
// Solid LZMA blocks of the package stream: a run of consecutive file
// records whose contents, each followed by its Adler-32, form one LZMA
// stream. The block's first record carries the stored bytes of the whole
// block; the records after it in the same block carry none. The reader
// hands out one file at a time, in record order, so that the extraction
// loop treats a block file like any other: memory is the block's
// dictionary plus fixed buffers, whatever the sizes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/Streams.h"
#include "storage/PackageStream.h"

namespace ux {

// Coding kinds of a file record (its Compressed byte). A reader that knows
// only "nonzero = zlib" fails on an LZMA record's data instead of writing
// a wrong file; every value not named here still means zlib.
enum : std::uint8_t {
    kCodingStored = 0,
    kCodingZlib = 1,
    kCodingLzmaFirst = 2,  // starts a block; holds its PlainSize and StoredSize
    kCodingLzmaNext = 3,   // continues the block of the record before it
};

inline bool IsLzmaRecord(const TFileInfo& info) {
    return info.Compressed == kCodingLzmaFirst || info.Compressed == kCodingLzmaNext;
}

// The block header before the LZMA data: 5 property bytes and the u64
// length of the decoded stream (the same 13 bytes as a classic .lzma file).
inline constexpr std::int32_t kLzmaBlockHeaderSize = 13;
// Each file's content is followed by its Adler-32 in the decoded stream.
inline constexpr std::int32_t kLzmaFileCheckSize = 4;
// Dictionaries the builder may choose, in bytes.
inline constexpr std::uint32_t kMinLzmaDictionary = 1u << 16;
inline constexpr std::uint32_t kMaxLzmaDictionary = 1u << 27;

// Where a block lies in the record list. Raises EReadError for a list
// that no builder writes: a continuation record without a block before it,
// or one that carries stored bytes of its own.
struct TBlockSpan {
    int First = 0;                 // record that starts the block
    int Last = 0;                  // last record of the block
    std::uint64_t StreamSize = 0;  // decoded stream: contents plus checks
};
// The block that holds LZMA record `index`; get(i) gives record i of count.
template <class Get>
TBlockSpan FindLzmaBlock(int count, Get get, int index) {
    TBlockSpan span;
    span.First = index;
    while (span.First > 0 && get(span.First).Compressed == kCodingLzmaNext) --span.First;
    if (get(span.First).Compressed != kCodingLzmaFirst)
        Raise<EReadError>("LZMA block damaged: a record continues none");
    span.Last = span.First;
    span.StreamSize = get(span.First).DecodedSize + std::uint64_t{kLzmaFileCheckSize};
    while (span.Last + 1 < count && get(span.Last + 1).Compressed == kCodingLzmaNext) {
        ++span.Last;
        const TFileInfo& next = get(span.Last);
        if (next.StoredSize != 0 || next.PlainSize != 0)
            Raise<EReadError>("LZMA block damaged: a record inside it has bytes");
        span.StreamSize += next.DecodedSize + std::uint64_t{kLzmaFileCheckSize};
    }
    return span;
}

// Called with the bytes of the current file decoded so far; a code
// address and its data, as the stub's other callbacks are.
struct TBlockTick {
    void (*Code)(void* data, std::uint64_t done) = nullptr;
    void* Data = nullptr;
};

// Decodes one block, file by file.
class TLzmaBlockReader {
public:
    // `stored` yields the block's stored bytes (the first record's
    // StoredSize of them); with a password they are decrypted, limited to
    // plainSize. `streamSize` is what the records say the decoded stream
    // holds; a block header that says otherwise raises EReadError before
    // anything is allocated. The dictionary is at most the stream's size.
    TLzmaBlockReader(TStream& stored, const std::string& password, std::int64_t plainSize, std::uint64_t streamSize);
    ~TLzmaBlockReader();
    TLzmaBlockReader(const TLzmaBlockReader&) = delete;
    TLzmaBlockReader& operator=(const TLzmaBlockReader&) = delete;

    // The tick comes at least once per MiB of a file; the extraction loop
    // moves its progress bar with it.
    using TTick = TBlockTick;
    // Decodes the next file (`size` bytes) into out, or discards it when
    // out is null, and checks its Adler-32: damaged data raises EReadError
    // never passes as a file.
    void ReadFile(TStream* out, std::uint32_t size, const TTick& tick = {});
    // After the block's last file: the LZMA stream and the stored bytes
    // must end there.
    void Finish();
    // Bytes taken for the dictionary.
    std::uint64_t DictionaryBytes() const;

private:
    struct TState;
    std::unique_ptr<TState> s_;
};

// Goes through the LZMA blocks of a package stream as its records are
// taken in order: opens a block at its first record, hands out each file,
// and ends the block after its last one. The block's stored bytes are read
// through a window of their own, so the package stream's position means
// nothing while a block is open; End() is where the next record's bytes
// begin.
class TLzmaBlockCursor {
public:
    // `start` is the position of the block's stored bytes in `package`;
    // span from FindLzmaBlock. Raises EReadError when the stored bytes run
    // past the end of the package.
    TLzmaBlockCursor(TStream& package, std::int64_t start, const TBlockSpan& span, const TFileInfo& first,
                     const std::string& password);
    const TBlockSpan& Span() const { return span_; }
    int Next() const { return next_; }  // the record the next ReadFile decodes
    std::int64_t End() const { return end_; }
    bool Done() const { return next_ > span_.Last; }
    // Decodes record Next() (info) into out, or discards it when out is
    // null; after the block's last record the block must end.
    void ReadFile(TStream* out, const TFileInfo& info, const TLzmaBlockReader::TTick& tick = {});

private:
    TBlockSpan span_;
    int next_;
    std::int64_t end_;
    TStreamWindow stored_;
    TLzmaBlockReader reader_;
};

}  // namespace ux
