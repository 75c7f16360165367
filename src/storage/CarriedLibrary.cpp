/*
 * Decodes a library carried in a resource, choosing by its first four bytes between an LZMA solid
 * block and a zlib stream. DecodeCarriedLibrary peeks at those bytes and seeks back, so both
 * decoders start at the library's first byte. Each decoder reads through a TStreamWindow of
 * exactly `size` bytes and enforces `limit`. The resource functions take the limit from the
 * record's decoded size or kMaxCarriedLibrarySize, then compare the count written.
 */
#include "storage/CarriedLibrary.h"

#include <algorithm>
#include <cstring>

#include "storage/LzmaBlock.h"

#ifdef _WIN32
#include "base/ResourceStream.h"
#endif

namespace ux {

namespace {

// A buffer shorter than the magic is never LZMA, so a very short zlib stream is not compared past
// its end.
bool IsLzma(const void* firstBytes, std::int64_t size) {
    return size >= static_cast<std::int64_t>(sizeof kLzmaLibraryMagic) &&
           std::memcmp(firstBytes, kLzmaLibraryMagic, sizeof kLzmaLibraryMagic) == 0;
}

std::string TooLarge(const char* verb, std::int64_t limit) {
    return std::string("it ") + verb + " to more than " + std::to_string(limit) +
           " bytes, the most a carried library may have";
}

// The window stops the decoder at this library's `size` bytes; DecodeStream is given the limit,
// and a count above it becomes the too-large error.
std::int64_t InflateLibrary(TStream& coded, std::int64_t size, TStream& out, std::int64_t limit) {
    TStreamWindow window(coded, coded.Position(), size);
    const std::int64_t written = DecodeStream(window, out, std::string(), true, size, limit);
    if (written > limit) Raise<EReadError>(TooLarge("inflates", limit));
    return written;
}

std::int64_t UnpackLzmaLibrary(TStream& coded, std::int64_t size, TStream& out, std::int64_t limit) {
    // `start` skips the four magic bytes, and `plain` is the block's length after them: a library
    // of 1000 bytes holds a block of 996.
    const std::int64_t start = coded.Position() + static_cast<std::int64_t>(sizeof kLzmaLibraryMagic);
    const std::int64_t plain = size - static_cast<std::int64_t>(sizeof kLzmaLibraryMagic);
    if (plain < kLzmaBlockHeaderSize) Raise<EReadError>("the LZMA library is cut short");
    TStreamWindow block(coded, start, plain);
    unsigned char header[kLzmaBlockHeaderSize];
    block.ReadBuffer(header, kLzmaBlockHeaderSize);
    std::uint64_t stream = 0;
    // Header bytes 5 to 12 are read as one little-endian 64-bit count, with header[12] the most
    // significant; that count includes the check, so a smaller value cannot be a valid block.
    for (int i = 12; i >= 5; --i) stream = stream << 8 | header[i];
    if (stream < static_cast<std::uint64_t>(kLzmaFileCheckSize)) Raise<EReadError>("the LZMA library is damaged");
    const std::uint64_t bytes = stream - kLzmaFileCheckSize;
    // The claimed size is refused here, before anything is decoded, so a header that claims too
    // much writes nothing.
    if (bytes > static_cast<std::uint64_t>(limit)) Raise<EReadError>(TooLarge("decodes", limit));
    // The header was read only to inspect it; rewinding lets the reader start the block from its
    // first byte.
    block.Seek(0, soFromBeginning);
    TLzmaBlockReader reader(block, std::string(), plain, stream);
    reader.ReadFile(&out, static_cast<std::uint32_t>(bytes));
    reader.Finish();
    return static_cast<std::int64_t>(bytes);
}

}  // namespace

const char* CarriedLibraryCoding(const void* firstBytes, std::int64_t size) {
    return IsLzma(firstBytes, size) ? "lzma" : "zlib";
}

std::int64_t DecodeCarriedLibrary(TStream& coded, std::int64_t size, TStream& out, std::int64_t limit) {
    char magic[sizeof kLzmaLibraryMagic] = {};
    const std::int64_t at = coded.Position();
    const std::int32_t got = coded.Read(magic, static_cast<std::int32_t>(sizeof magic));
    coded.Seek(at, soFromBeginning);
    // Read may return fewer than four bytes, and the count is capped at `size`, so zeroed or
    // foreign bytes beyond the library never match the magic.
    if (IsLzma(magic, std::min<std::int64_t>(got, size))) return UnpackLzmaLibrary(coded, size, out, limit);
    return InflateLibrary(coded, size, out, limit);
}

#ifdef _WIN32
bool DecodeResourceToFile(void* module, const std::string& name, const std::string& outputPath, const TFileInfo& info,
                          const std::string& password) {
    TResourceStream resource(module, name);  // a missing resource creates no file
    TFileStream output(outputPath, os::fmCreate);
    return DecodeResourceToStream(module, name, output, info, password);
}

bool DecodeResourceToStream(void* module, const std::string& name, TStream& output, const TFileInfo& info,
                            const std::string&) {
    TResourceStream resource(module, name);
    // The record of a carried library has no sizes: the zlib stream's own
    // end and checksum, or the LZMA block's check, vouch for the data. A
    // size is compared only when the record gives one.
    const std::int64_t limit = info.DecodedSize != 0 ? info.DecodedSize : kMaxCarriedLibrarySize;
    const std::int64_t written = DecodeCarriedLibrary(resource, resource.GetSize(), output, limit);
    // A larger result has already raised through the limit, so with a record size this mainly
    // catches a library that decodes short.
    if (info.DecodedSize != 0 && written != static_cast<std::int64_t>(info.DecodedSize))
        Raise<EReadError>("Resource " + name + " decodes to " + std::to_string(written) + " bytes, expected " +
                          std::to_string(info.DecodedSize));
    return true;
}
#endif

}  // namespace ux
