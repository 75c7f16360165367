#include "storage/LzmaBlock.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "storage/CryptStream.h"
#include "storage/Cryptors.h"
#include "storage/ZLib4.h"

extern "C" {
#include "LzmaDec.h"
}

namespace ux {

namespace {

void* SzAlloc(void*, size_t size) { return std::malloc(size); }
void SzFree(void*, void* address) { std::free(address); }
ISzAlloc g_alloc = {SzAlloc, SzFree};

// Input is read in pieces of this size; output is decoded at most this
// much at a time, so that progress and the message queue get their turn
// even when a little input stands for a great deal of output.
constexpr std::size_t kInputChunk = 0x10000;
constexpr std::size_t kOutputStep = 1u << 20;

// One plain text per fault: the stub's own message already names the
// file, and the builder's commands name it too.
[[noreturn]] void Damaged(const char* what) { Raise<EReadError>(std::string("LZMA block damaged: ") + what); }

}  // namespace

struct TLzmaBlockReader::TState {
    std::unique_ptr<TDeCryptStream> decrypt;
    TStream* source = nullptr;
    CLzmaDec dec;
    bool allocated = false;
    std::vector<Byte> in = std::vector<Byte>(kInputChunk);
    std::size_t inPos = 0, inSize = 0;
    bool inputEnded = false;
    std::size_t handed = 0;       // dic bytes handed out so far
    std::uint64_t undecoded = 0;  // decoded-stream bytes not yet produced
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;

    ~TState() {
        if (allocated) {
            LzmaDec_FreeProbs(&dec, &g_alloc);
            std::free(dec.dic);
        }
    }

    void Refill() {
        if (inPos < inSize || inputEnded) return;
        inPos = 0;
        std::int32_t n = source->Read(in.data(), static_cast<std::int32_t>(in.size()));
        inSize = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (inSize == 0) inputEnded = true;
    }

    // Decodes more of the stream into the dictionary (called once every
    // byte in it has been handed out). FINISH_END with nothing left to
    // produce reads up to the stream's end.
    void DecodeMore(ELzmaFinishMode mode) {
        if (dec.dicPos == dec.dicBufSize) dec.dicPos = handed = 0;  // wrap: everything before was handed out
        SizeT limit = dec.dicPos +
                      static_cast<SizeT>(std::min<std::uint64_t>(
                          {undecoded, kOutputStep, static_cast<std::uint64_t>(dec.dicBufSize - dec.dicPos)}));
        for (;;) {
            Refill();
            SizeT inLen = inSize - inPos;
            SizeT before = dec.dicPos;
            SRes res = LzmaDec_DecodeToDic(&dec, limit, in.data() + inPos, &inLen, mode, &status);
            inPos += inLen;
            undecoded -= dec.dicPos - before;
            if (res != SZ_OK) Damaged("invalid data");
            if (dec.dicPos > before) return;
            if (mode == LZMA_FINISH_END &&
                (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK))
                return;
            if (status == LZMA_STATUS_FINISHED_WITH_MARK) Damaged("the stream ends before its files");
            if (inLen == 0 && inputEnded) Damaged("its bytes end inside the stream");
            if (inLen == 0 && inPos < inSize) Damaged("invalid data");
        }
    }
};

TLzmaBlockReader::TLzmaBlockReader(TStream& stored, const std::string& password, std::int64_t plainSize,
                                   std::uint64_t streamSize)
    : s_(std::make_unique<TState>()) {
    s_->source = &stored;
    if (!password.empty()) {
        s_->decrypt = std::make_unique<TDeCryptStream>(std::make_unique<TBlowfish>(password), stored, plainSize);
        s_->source = s_->decrypt.get();
    }
    Byte header[kLzmaBlockHeaderSize];
    s_->source->ReadBuffer(header, kLzmaBlockHeaderSize);
    std::uint64_t declared = 0;
    for (int i = 7; i >= 0; --i) declared = declared << 8 | header[LZMA_PROPS_SIZE + i];
    if (declared != streamSize) Damaged("header and records disagree");
    LzmaDec_Construct(&s_->dec);
    if (LzmaDec_AllocateProbs(&s_->dec, header, LZMA_PROPS_SIZE, &g_alloc) != SZ_OK) Damaged("invalid properties");
    s_->allocated = true;
    // No builder writes a larger dictionary; a header that asks for one is
    // damaged, and is refused before anything is reserved for it.
    if (s_->dec.prop.dicSize > kMaxLzmaDictionary) Damaged("dictionary too large");
    // A dictionary larger than the whole stream would never be filled: the
    // stream then fits without wrapping, and a header cannot make the stub
    // reserve more than its records could ever produce.
    std::uint32_t dictionary = std::max<std::uint32_t>(s_->dec.prop.dicSize, 1u << 12);
    SizeT size = static_cast<SizeT>(std::max<std::uint64_t>(std::min<std::uint64_t>(dictionary, streamSize), 1));
    s_->dec.dic = static_cast<Byte*>(std::malloc(size));
    if (!s_->dec.dic) Raise<EReadError>("Not enough memory for the LZMA dictionary");
    s_->dec.dicBufSize = size;
    LzmaDec_Init(&s_->dec);
    s_->undecoded = streamSize;
}

TLzmaBlockReader::~TLzmaBlockReader() = default;

std::uint64_t TLzmaBlockReader::DictionaryBytes() const { return s_->dec.dicBufSize; }

void TLzmaBlockReader::ReadFile(TStream* out, std::uint32_t size, const TTick& tick) {
    TState& s = *s_;
    uLong adler = adler32(0L, Z_NULL, 0);
    Byte check[kLzmaFileCheckSize];
    std::uint64_t need = std::uint64_t{size} + kLzmaFileCheckSize;
    std::uint64_t done = 0;
    while (done < need) {
        if (s.handed == s.dec.dicPos) {
            if (s.undecoded == 0) Damaged("a file runs past its end");
            s.DecodeMore(LZMA_FINISH_ANY);
            continue;
        }
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(s.dec.dicPos - s.handed, need - done));
        const Byte* p = s.dec.dic + s.handed;
        // The part of this piece that is content, and the part that is the
        // check after it.
        std::size_t content = static_cast<std::size_t>(std::min<std::uint64_t>(take, done < size ? size - done : 0));
        if (content > 0) {
            adler = adler32(adler, p, static_cast<uInt>(content));
            if (out) out->WriteBuffer(p, static_cast<std::int32_t>(content));
        }
        for (std::size_t i = content; i < take; ++i) check[done + i - size] = p[i];
        s.handed += take;
        done += take;
        if (tick.Code && content > 0) tick.Code(tick.Data, std::min<std::uint64_t>(done, size));
    }
    std::uint32_t stored = static_cast<std::uint32_t>(check[0]) | static_cast<std::uint32_t>(check[1]) << 8 |
                           static_cast<std::uint32_t>(check[2]) << 16 | static_cast<std::uint32_t>(check[3]) << 24;
    if (stored != static_cast<std::uint32_t>(adler)) Damaged("a file's check does not match");
}

void TLzmaBlockReader::Finish() {
    TState& s = *s_;
    if (s.undecoded != 0 || s.handed != s.dec.dicPos) Damaged("more than its files");
    s.DecodeMore(LZMA_FINISH_END);
    // Nothing may follow the LZMA stream in the block's bytes.
    s.Refill();
    if (s.inPos < s.inSize) Damaged("bytes after its stream");
}

namespace {
std::int64_t CheckedEnd(TStream& package, std::int64_t start, const TFileInfo& first) {
    std::int64_t end = start + static_cast<std::int64_t>(first.StoredSize);
    if (end > package.GetSize()) Damaged("the package ends inside it");
    return end;
}
}  // namespace

TLzmaBlockCursor::TLzmaBlockCursor(TStream& package, std::int64_t start, const TBlockSpan& span, const TFileInfo& first,
                                   const std::string& password)
    : span_(span),
      next_(span.First),
      end_(CheckedEnd(package, start, first)),
      stored_(package, start, first.StoredSize),
      reader_(stored_, password, first.PlainSize, span.StreamSize) {}

void TLzmaBlockCursor::ReadFile(TStream* out, const TFileInfo& info, const TLzmaBlockReader::TTick& tick) {
    if (Done()) Damaged("read past its last file");
    reader_.ReadFile(out, info.DecodedSize, tick);
    if (++next_ > span_.Last) reader_.Finish();
}

}  // namespace ux
