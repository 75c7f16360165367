#pragma once
// The package stream: file records, the password block, and the coding of
// one file's stored bytes (zlib, then Blowfish-CBC when there is a password).
#include <cstdint>
#include <string>

#include "base/StringList.h"
#include "base/Streams.h"

namespace ux {

// One file record of the package (read from a PackageFileRecord).
class TFileInfo : public TObject {
public:
    std::string Name;
    std::uint8_t Compressed = 0;
    std::uint32_t DecodedSize = 0;
    std::uint32_t PlainSize = 0;
    std::uint32_t StoredSize = 0;
    std::uint32_t FolderIndex = 0;  // 0xFFFFFFFF (-1 as signed) = no folder of its own
    std::int32_t Folder() const { return static_cast<std::int32_t>(FolderIndex); }
};

// Raises EReadError when the stream ends inside the record.
void PackageFileRecord(TStream& stream, TFileInfo& info);
void WritePackageFileRecord(TStream& stream, const TFileInfo& info);

// Copy chunk of package files.
inline constexpr std::int32_t kPackageCopyChunk = 61440;
// A record is 19 bytes plus its name.
inline constexpr std::int32_t kMinFileRecordSize = 19;
// Largest a library or program that a setup carries as a zlib resource
// (DIALOGS, CLIENT_DLL, the uninstaller) may decode to when no record gives
// its size: the builder refuses larger ones, and readers stop there, so a
// small resource that would inflate to gigabytes costs nothing.
inline constexpr std::int64_t kMaxCarriedLibrarySize = 16 << 20;
// Longest password block the header may carry.
inline constexpr std::int16_t kMaxPasswordBlock = 128;

// Decodes one file: input positioned at its stored bytes, output receives
// the content. Failures raise (EReadError, EDecompressionError, ...). A
// result whose length differs from info.DecodedSize raises EReadError:
// damaged data must not pass as success. Returns true.
bool DecodePackageFile(TStream& input, TStream& output, const std::string& password, const TFileInfo& info);

// Encodes one file for the package: reads `input` to its end and writes the
// stored bytes to `output`; fills Compressed (from `compress`), DecodedSize,
// PlainSize and StoredSize of info. Zlib at the default level; with a
// password, zero padding to whole 8-byte blocks and Blowfish-CBC from a zero
// chain. Streams: memory does not grow with the file's size.
void EncodePackageFile(TStream& input, TStream& output, const std::string& password, bool compress, TFileInfo& info);

// The password block: the password and a NUL, zero-padded to whole 8-byte
// blocks, encrypted with itself (CBC, zero chain). Empty for no password.
// Raises EWriteError when it would exceed 128 bytes.
std::string MakePackagePasswordBlock(const std::string& password);
// The package password check: decrypts a copy of the block with the
// candidate and compares up to the first NUL, case-sensitive.
bool CheckPackagePassword(const std::string& block, const std::string& candidate);

#ifdef _WIN32
// Decodes the whole RCDATA resource `name` of `module` (an HMODULE) to the
// file at outputPath with the given record (DIALOGS, CLIENT_DLL: Compressed,
// no password). A record without a decoded size allows at most
// kMaxCarriedLibrarySize bytes. Returns true; failures raise.
bool DecodeResourceToFile(void* module, const std::string& name, const std::string& outputPath, const TFileInfo& info,
                          const std::string& password);
// The same into a stream.
bool DecodeResourceToStream(void* module, const std::string& name, TStream& output, const TFileInfo& info,
                            const std::string& password);
#endif

}  // namespace ux
