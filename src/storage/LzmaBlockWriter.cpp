#include "storage/LzmaBlockWriter.h"

#include <zlib.h>

#include <cstdlib>
#include <exception>

#ifdef __linux__
#include <sys/mman.h>
#endif

extern "C" {
#include "LzmaEnc.h"
}

namespace ux {

namespace {

// The match finder walks hash chains and binary trees spread over several
// hundred megabytes at random: on Linux its large tables ask for huge
// pages, which spares most of the address translation misses (the same
// bytes come out, about 10 % sooner; docs/benchmarks.md). Where the
// system gives none, they are ordinary memory.
void* SzAlloc(void*, size_t size) {
#ifdef __linux__
    constexpr size_t kHugePage = 2u << 20;
    if (size >= 8 * kHugePage) {
        void* p = nullptr;
        if (posix_memalign(&p, kHugePage, size) != 0) return nullptr;
        madvise(p, size & ~(kHugePage - 1), MADV_HUGEPAGE);
        return p;
    }
#endif
    return std::malloc(size);
}
void SzFree(void*, void* address) { std::free(address); }
ISzAlloc g_alloc = {SzAlloc, SzFree};

// The encoder pulls its input through this: every file of the block in
// turn, each followed by the four bytes of its Adler-32. The C encoder
// cannot pass a C++ exception, so one is kept and raised again after it.
struct TBlockInput {
    ISeqInStream vt;
    const std::vector<TFileInfo*>* records;
    const std::function<std::unique_ptr<TStream>(int)>* open;
    int index = -1;
    std::unique_ptr<TStream> file;
    std::uint64_t read = 0;
    uLong adler = 0;
    Byte tail[kLzmaFileCheckSize];
    int tailLeft = 0, tailPos = 0;
    std::exception_ptr error;

    // Next piece into buf; 0 at the end of the block.
    std::size_t Next(Byte* buf, std::size_t size) {
        for (;;) {
            if (tailLeft > 0) {
                std::size_t n = std::min<std::size_t>(size, static_cast<std::size_t>(tailLeft));
                std::memcpy(buf, tail + tailPos, n);
                tailPos += static_cast<int>(n);
                tailLeft -= static_cast<int>(n);
                return n;
            }
            if (file) {
                std::int32_t want = static_cast<std::int32_t>(std::min<std::size_t>(size, 1u << 20));
                std::int32_t n = file->Read(buf, want);
                if (n > 0) {
                    read += static_cast<std::uint64_t>(n);
                    adler = adler32(adler, buf, static_cast<uInt>(n));
                    return static_cast<std::size_t>(n);
                }
                TFileInfo& info = *(*records)[static_cast<std::size_t>(index)];
                if (read != info.DecodedSize) Raise<EReadError>("\"" + info.Name + "\" changed while it was read");
                file.reset();
                for (int i = 0; i < kLzmaFileCheckSize; ++i) tail[i] = static_cast<Byte>(adler >> (8 * i));
                tailLeft = kLzmaFileCheckSize;
                tailPos = 0;
                continue;
            }
            if (index + 1 >= static_cast<int>(records->size())) return 0;
            ++index;
            file = (*open)(index);
            read = 0;
            adler = adler32(0L, Z_NULL, 0);
        }
    }

    static SRes Read(void* p, void* buf, size_t* size) {
        auto* self = static_cast<TBlockInput*>(p);
        try {
            *size = self->Next(static_cast<Byte*>(buf), *size);
            return SZ_OK;
        } catch (...) {
            self->error = std::current_exception();
            *size = 0;
            return SZ_ERROR_READ;
        }
    }
};

struct TBlockOutput {
    ISeqOutStream vt;
    TStream* sink;
    std::exception_ptr error;

    static size_t Write(void* p, const void* buf, size_t size) {
        auto* self = static_cast<TBlockOutput*>(p);
        try {
            self->sink->WriteBuffer(buf, static_cast<std::int32_t>(size));
            return size;
        } catch (...) {
            self->error = std::current_exception();
            return 0;
        }
    }
};

// Literal context bits for the block: 2 when most of its bytes are Windows
// programs and libraries (files that start with "MZ"), 3 otherwise. Machine
// code predicts a literal from the byte before it less well than text does:
// on 98 MB of 32-bit Windows modules lc 2 is 0.15 % smaller than lc 3, on
// 60 MB of C headers 0.2 % larger (docs/benchmarks.md). Decided by content
// alone, so the same files give the same bytes.
int LiteralContextBits(const std::vector<TFileInfo*>& records,
                       const std::function<std::unique_ptr<TStream>(int)>& open) {
    std::uint64_t all = 0, programs = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::uint64_t size = records[i]->DecodedSize;
        all += size;
        if (size < 2) continue;
        char magic[2] = {};
        if (open(static_cast<int>(i))->Read(magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z') programs += size;
    }
    return programs * 2 > all ? 2 : 3;
}

}  // namespace

void EncodeLzmaBlock(const std::vector<TFileInfo*>& records, const std::function<std::unique_ptr<TStream>(int)>& open,
                     TStream& output, const std::string& password, std::uint32_t dictionary,
                     const std::function<std::unique_ptr<TStream>(int)>& peek) {
    if (records.empty()) Raise<EWriteError>("An LZMA block needs at least one file");
    std::uint64_t streamSize = 0;
    for (const TFileInfo* r : records) streamSize += r->DecodedSize + std::uint64_t{kLzmaFileCheckSize};

    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 9;
    props.dictSize = dictionary;
    // A smaller block gets a dictionary just large enough for it: the
    // installer then reserves no more than the block needs.
    props.reduceSize = streamSize < 0xFFFFFFFFull ? static_cast<UInt32>(streamSize) : 0xFFFFFFFFu;
    // pb 0: no 4-byte alignment assumed for positions. On 32-bit Windows
    // modules the stream is 0.4 % smaller than with the usual pb 2, on
    // text 0.2 % (docs/benchmarks.md); any valid choice decodes alike.
    props.lc = LiteralContextBits(records, peek ? peek : open);
    props.lp = 0;
    props.pb = 0;
    props.algo = 1;
    // A nice length of 64. 128 makes modules 0.2 % smaller and text 0.6 %,
    // for 5 to 10 % more encoding time, which would put the build behind
    // makensis's (docs/benchmarks.md).
    props.fb = 64;
    props.btMode = 1;
    props.numHashBytes = 4;
    props.writeEndMark = 0;  // the header gives the decoded size
    props.numThreads = 1;

    struct Encoder {
        CLzmaEncHandle h = LzmaEnc_Create(&g_alloc);
        ~Encoder() {
            if (h) LzmaEnc_Destroy(h, &g_alloc, &g_alloc);
        }
    } enc;
    if (!enc.h) Raise<EWriteError>("Not enough memory for the LZMA encoder");
    if (LzmaEnc_SetProps(enc.h, &props) != SZ_OK) Raise<EWriteError>("LZMA settings refused");
    Byte header[kLzmaBlockHeaderSize];
    SizeT propsSize = LZMA_PROPS_SIZE;
    if (LzmaEnc_WriteProperties(enc.h, header, &propsSize) != SZ_OK || propsSize != LZMA_PROPS_SIZE)
        Raise<EWriteError>("LZMA properties could not be written");
    for (int i = 0; i < 8; ++i) header[LZMA_PROPS_SIZE + i] = static_cast<Byte>(streamSize >> (8 * i));

    TStoredSink stored(output, password);
    TStream* sink = &stored.Sink();
    sink->WriteBuffer(header, kLzmaBlockHeaderSize);

    TBlockInput in;
    in.vt.Read = &TBlockInput::Read;
    in.records = &records;
    in.open = &open;
    TBlockOutput out;
    out.vt.Write = &TBlockOutput::Write;
    out.sink = sink;
    SRes res = LzmaEnc_Encode(enc.h, &out.vt, &in.vt, nullptr, &g_alloc, &g_alloc);
    if (in.error) std::rethrow_exception(in.error);
    if (out.error) std::rethrow_exception(out.error);
    if (res == SZ_ERROR_MEM)
        Raise<EWriteError>("Not enough memory for an LZMA dictionary of " + std::to_string(dictionary >> 20) + " MB");
    if (res != SZ_OK) Raise<EWriteError>("LZMA encoding failed (" + std::to_string(res) + ")");
    if (in.index + 1 != static_cast<int>(records.size()) || in.file)
        Raise<EWriteError>("LZMA encoder stopped before the end of its input");
    stored.Finish();
    if (stored.Stored() > 0xFFFFFFFFll) Raise<EWriteError>("An LZMA block of 4 GiB or more does not fit a record");

    for (std::size_t k = 0; k < records.size(); ++k) {
        TFileInfo& r = *records[k];
        r.Compressed = k == 0 ? kCodingLzmaFirst : kCodingLzmaNext;
        r.PlainSize = 0;
        r.StoredSize = 0;
    }
    records[0]->PlainSize = stored.Plain();
    records[0]->StoredSize = static_cast<std::uint32_t>(stored.Stored());
}

}  // namespace ux
