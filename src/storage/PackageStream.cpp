#include "storage/PackageStream.h"

#include "base/ShortString.h"

namespace ux {

void PackageFileRecord(TStream& stream, TFileInfo& info) {
    info.Name = ReadShortString(stream);
    info.Compressed = ReadU8(stream);
    info.DecodedSize = ReadU32(stream);
    info.PlainSize = ReadU32(stream);
    info.StoredSize = ReadU32(stream);
    info.FolderIndex = ReadU32(stream);
}

void WritePackageFileRecord(TStream& stream, const TFileInfo& info) {
    WriteShortString(stream, info.Name);
    WriteU8(stream, info.Compressed);
    WriteU32(stream, info.DecodedSize);
    WriteU32(stream, info.PlainSize);
    WriteU32(stream, info.StoredSize);
    WriteU32(stream, info.FolderIndex);
}

}  // namespace ux
