/*
 * Builds and reads the two packed resources described in PackedEngine.h. EncodePackedEngine runs
 * the program through the x86 branch converter and LZMA-codes it, then prefixes magic, size, the
 * digest of the unconverted program and the LZMA properties. DecodePackedEngine reverses those
 * steps and rejects a program whose digest differs. SplitUninstaller cuts the single copy of the
 * engine resource out of an uninstaller, recording its offset, its size and the whole program's
 * digest. JoinUninstaller puts a given engine resource back and accepts the result only when it
 * hashes to that digest.
 */
#include "storage/PackedEngine.h"

#include <cstdlib>
#include <vector>

#include "LzmaDec.h"
#include "LzmaEnc.h"
#include "base/Exceptions.h"
#include "storage/BranchX86.h"
#include "storage/Sha256.h"

namespace ux {

namespace {
// The LZMA library allocates through this pair; its first argument, the ISzAlloc itself, is
// ignored.
void* Alloc(void*, size_t size) { return std::malloc(size); }
void Free(void*, void* address) { std::free(address); }
ISzAlloc kAlloc = {Alloc, Free};

// Little-endian, low byte first: 0x01020304 is appended as 04 03 02 01, the order GetU32 reads
// back.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t GetU32(const std::string& in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

// The raw 32-byte digest, as stored in both headers, not hex text.
std::string Sha256Of(const std::string& bytes) {
    TSha256 sha;
    sha.Add(bytes.data(), bytes.size());
    return sha.Finish();
}
}  // namespace

std::string EncodePackedEngine(const std::string& program) {
    if (program.empty() || program.size() > UX_ENGINE_MAX_SIZE)
        Raise<EWriteError>("The setup's engine program is empty or too large");
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 9;
    // Enough for the whole program: the loader reserves no more.
    props.dictSize = 1u << 20;
    while (props.dictSize < program.size() && props.dictSize < (1u << 26)) props.dictSize <<= 1;
    props.lc = 3;
    props.lp = 0;
    // pb 0, as for the package's own blocks: no alignment assumed.
    props.pb = 0;
    props.fb = 128;
    props.numThreads = 1;
    // No end mark: the decoder knows the exact size from the header.
    props.writeEndMark = 0;

    // The converter works on a copy because the digest at 408 is taken of the original bytes,
    // which the decoder must restore before checking.
    std::string converted = program;
    UxBranchX86(reinterpret_cast<unsigned char*>(&converted[0]), converted.size(), 1);
    // Room for incompressible input plus slack. If it is still too small, LzmaEncode fails and the
    // error below is raised.
    std::vector<Byte> coded(program.size() + program.size() / 2 + 4096);
    SizeT codedSize = coded.size();
    Byte lzmaProps[LZMA_PROPS_SIZE];
    SizeT propsSize = LZMA_PROPS_SIZE;
    const SRes res = LzmaEncode(coded.data(), &codedSize, reinterpret_cast<const Byte*>(converted.data()),
                                converted.size(), &props, lzmaProps, &propsSize, 0, nullptr, &kAlloc, &kAlloc);
    if (res != SZ_OK || propsSize != LZMA_PROPS_SIZE) Raise<EWriteError>("The setup's engine could not be coded");

    // Header written in layout order: magic (4), size (4), digest (32), properties (5), 45 bytes
    // in all.
    std::string out(UX_ENGINE_MAGIC);
    PutU32(out, static_cast<std::uint32_t>(program.size()));
    out += Sha256Of(program);
    out.append(reinterpret_cast<const char*>(lzmaProps), LZMA_PROPS_SIZE);
    out.append(reinterpret_cast<const char*>(coded.data()), codedSize);
    return out;
}

std::string DecodePackedEngine(const std::string& resource) {
    // Both forms are accepted, and there must be at least one stream byte after the 45-byte
    // header.
    if (resource.size() <= UX_ENGINE_HEADER_SIZE || resource.compare(0, 3, UX_ENGINE_MAGIC_STEM) != 0 ||
        (resource[3] != '1' && resource[3] != '2'))
        Raise<EReadError>("The engine resource is damaged");
    const std::uint32_t size = GetU32(resource, 4);
    if (size == 0 || size > UX_ENGINE_MAX_SIZE) Raise<EReadError>("The engine resource is damaged");
    std::string program(size, '\0');
    SizeT outSize = size, inSize = resource.size() - UX_ENGINE_HEADER_SIZE;
    ELzmaStatus status;
    const auto* in = reinterpret_cast<const Byte*>(resource.data());
    // The properties sit at offset 40, the stream at 45. Output is capped at `size`, and a stream
    // that ends short leaves outSize below it, which is rejected.
    if (LzmaDecode(reinterpret_cast<Byte*>(&program[0]), &outSize, in + UX_ENGINE_HEADER_SIZE, &inSize, in + 40,
                   LZMA_PROPS_SIZE, LZMA_FINISH_END, &status, &kAlloc) != SZ_OK ||
        outSize != size)
        Raise<EReadError>("The engine resource does not decode");
    // Only UXE2 was converted, so only UXE2 is undone (0 selects decoding). UXE1 is hashed as
    // decoded.
    if (resource[3] == '2') UxBranchX86(reinterpret_cast<unsigned char*>(&program[0]), program.size(), 0);
    if (Sha256Of(program) != resource.substr(8, 32)) Raise<EReadError>("The engine does not match its digest");
    return program;
}

// The second search starts at at+1, so an overlapping second copy also counts. The size limit
// keeps the offset and length within the uint32 fields.
std::string SplitUninstaller(const std::string& uninstaller, const std::string& engineResource) {
    const std::size_t at = uninstaller.find(engineResource);
    if (engineResource.empty() || at == std::string::npos ||
        uninstaller.find(engineResource, at + 1) != std::string::npos || uninstaller.size() > UX_ENGINE_MAX_SIZE)
        Raise<EWriteError>("The uninstaller does not hold the setup's engine exactly once");
    std::string out(UX_UNINSTALLER_MAGIC);
    PutU32(out, static_cast<std::uint32_t>(at));
    PutU32(out, static_cast<std::uint32_t>(engineResource.size()));
    // The digest covers the whole uninstaller before the engine bytes are removed, so only the
    // identical engine rebuilds a match.
    out += Sha256Of(uninstaller);
    out.append(uninstaller, 0, at);
    out.append(uninstaller, at + engineResource.size(), std::string::npos);
    return out;
}

std::string JoinUninstaller(const std::string& split, const std::string& engineResource) {
    if (split.size() < UX_UNINSTALLER_HEADER_SIZE || split.compare(0, 4, UX_UNINSTALLER_MAGIC) != 0)
        Raise<EReadError>("The uninstaller resource is damaged");
    const std::uint32_t at = GetU32(split, 4), size = GetU32(split, 8);
    // `at` may equal the remainder's length, meaning the engine sat at the end. A differing engine
    // length is refused before any copying.
    if (at > split.size() - UX_UNINSTALLER_HEADER_SIZE || size != engineResource.size())
        Raise<EReadError>("The uninstaller resource does not fit the setup's engine");
    std::string program;
    program.reserve(split.size() - UX_UNINSTALLER_HEADER_SIZE + size);
    program.append(split, UX_UNINSTALLER_HEADER_SIZE, at);
    program += engineResource;
    program.append(split, UX_UNINSTALLER_HEADER_SIZE + at, std::string::npos);
    // Digest bytes 12 to 43 of the header. An engine of the same length but different content is
    // caught here.
    if (Sha256Of(program) != split.substr(12, 32))
        Raise<EReadError>("The uninstaller does not match its digest: the setup's engine is not the one it was made with");
    return program;
}

}  // namespace ux
