#pragma once
// Libraries and programs a setup carries beside its package, each as one
// RCDATA resource (DIALOGS, CLIENT_DLL, UNINSTALLER), in one of two codings:
//   zlib: one zlib stream of the file, as setups have always carried them;
//   LZMA: the four bytes "LZMA", then the file as a solid block of one file
//         (the 13-byte block header, then the LZMA data of the file's bytes
//         and their Adler-32), never encrypted.
// The first bytes tell them apart: a zlib stream's first byte names deflate
// (8) in its low four bits, and "L" is 0x4C.
#include <cstdint>
#include <string>

#include "base/Streams.h"
#include "storage/PackageStream.h"

namespace ux {

inline constexpr char kLzmaLibraryMagic[4] = {'L', 'Z', 'M', 'A'};

// Decodes a carried library: `coded` holds its `size` bytes from its
// current position. At most `limit` bytes are written to `out`: a library
// that decodes to more raises EReadError, after no more than the limit was
// written, and an LZMA header that claims more is refused before anything
// is decoded. Damage (a cut or wrong zlib stream, a failed LZMA check)
// raises. Returns the bytes written.
std::int64_t DecodeCarriedLibrary(TStream& coded, std::int64_t size, TStream& out,
                                  std::int64_t limit = kMaxCarriedLibrarySize);
// "lzma" or "zlib", from the first bytes of a carried library.
const char* CarriedLibraryCoding(const void* firstBytes, std::int64_t size);

#ifdef _WIN32
// Decodes the whole RCDATA resource `name` of `module` (an HMODULE) to the
// file at outputPath (DIALOGS, CLIENT_DLL, UNINSTALLER: no password, no
// sizes in their record). A record with a decoded size must match it
// exactly; without one at most kMaxCarriedLibrarySize bytes are allowed.
// Returns true; failures raise.
bool DecodeResourceToFile(void* module, const std::string& name, const std::string& outputPath, const TFileInfo& info,
                          const std::string& password);
// The same into a stream.
bool DecodeResourceToStream(void* module, const std::string& name, TStream& output, const TFileInfo& info,
                            const std::string& password);
#endif

}  // namespace ux
