#include "storage/CarriedLibraryWriter.h"

#include "storage/CarriedLibrary.h"
#include "storage/LzmaBlockWriter.h"
#include "storage/ZLib4.h"

namespace ux {

void EncodeCarriedLibrary(const std::function<std::unique_ptr<TStream>()>& open, std::int64_t size, TStream& out,
                          bool lzma, std::uint32_t dictionary) {
    // The stub and the readers refuse to decode more than this: a larger
    // library would be a setup that cannot start.
    if (size > kMaxCarriedLibrarySize)
        Raise<EWriteError>("a carried library may have " + std::to_string(kMaxCarriedLibrarySize) +
                           " bytes, this one has " + std::to_string(size));
    if (lzma) {
        TFileInfo info;
        info.DecodedSize = static_cast<std::uint32_t>(size);
        out.WriteBuffer(kLzmaLibraryMagic, static_cast<std::int32_t>(sizeof kLzmaLibraryMagic));
        EncodeLzmaBlock(
            {&info}, [&](int) { return open(); }, out, std::string(), dictionary);
        return;
    }
    std::unique_ptr<TStream> in = open();
    TCompressionStream z(clDefault, out);
    z.CopyFrom(*in, size);
    z.Finish();
}

}  // namespace ux
