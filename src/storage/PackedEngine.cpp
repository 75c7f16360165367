#include "storage/PackedEngine.h"

#include <cstdlib>
#include <vector>

#include "LzmaDec.h"
#include "LzmaEnc.h"
#include "base/Exceptions.h"
#include "storage/Sha256.h"

namespace ux {

namespace {
void* Alloc(void*, size_t size) { return std::malloc(size); }
void Free(void*, void* address) { std::free(address); }
ISzAlloc kAlloc = {Alloc, Free};

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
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
    props.writeEndMark = 0;

    std::vector<Byte> coded(program.size() + program.size() / 2 + 4096);
    SizeT codedSize = coded.size();
    Byte lzmaProps[LZMA_PROPS_SIZE];
    SizeT propsSize = LZMA_PROPS_SIZE;
    const SRes res = LzmaEncode(coded.data(), &codedSize, reinterpret_cast<const Byte*>(program.data()),
                                program.size(), &props, lzmaProps, &propsSize, 0, nullptr, &kAlloc, &kAlloc);
    if (res != SZ_OK || propsSize != LZMA_PROPS_SIZE) Raise<EWriteError>("The setup's engine could not be coded");

    TSha256 sha;
    sha.Add(program.data(), program.size());
    std::string out(UX_ENGINE_MAGIC);
    PutU32(out, static_cast<std::uint32_t>(program.size()));
    out += sha.Finish();
    out.append(reinterpret_cast<const char*>(lzmaProps), LZMA_PROPS_SIZE);
    out.append(reinterpret_cast<const char*>(coded.data()), codedSize);
    return out;
}

std::string DecodePackedEngine(const std::string& resource) {
    if (resource.size() <= UX_ENGINE_HEADER_SIZE || resource.compare(0, 4, UX_ENGINE_MAGIC) != 0)
        Raise<EReadError>("The engine resource is damaged");
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(static_cast<unsigned char>(resource[4 + i])) << (8 * i);
    if (size == 0 || size > UX_ENGINE_MAX_SIZE) Raise<EReadError>("The engine resource is damaged");
    std::string program(size, '\0');
    SizeT outSize = size, inSize = resource.size() - UX_ENGINE_HEADER_SIZE;
    ELzmaStatus status;
    const auto* in = reinterpret_cast<const Byte*>(resource.data());
    if (LzmaDecode(reinterpret_cast<Byte*>(&program[0]), &outSize, in + UX_ENGINE_HEADER_SIZE, &inSize, in + 40,
                   LZMA_PROPS_SIZE, LZMA_FINISH_END, &status, &kAlloc) != SZ_OK ||
        outSize != size)
        Raise<EReadError>("The engine resource does not decode");
    TSha256 sha;
    sha.Add(program.data(), program.size());
    if (sha.Finish() != resource.substr(8, 32)) Raise<EReadError>("The engine does not match its digest");
    return program;
}

}  // namespace ux
