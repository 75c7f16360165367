/* The engine a packed setup carries: the RCDATA resource VQ_ENGINE of the
   loader. Read by the loader (C) and written by the builder (C++).

     0  "UXE1"
     4  uint32 LE  size of the engine program
     8  32 bytes   SHA-256 of the engine program
    40  5 bytes    LZMA properties
    45  ...        the LZMA stream of the program, without an end mark

   The loader decodes it into its run folder and runs it only when the file
   there hashes to the digest. */
#pragma once

#define UX_ENGINE_RESOURCE "VQ_ENGINE"
#define UX_ENGINE_MAGIC "UXE1"
#define UX_ENGINE_HEADER_SIZE 45
/* A setup's program is a few hundred KB; anything near this is damage. */
#define UX_ENGINE_MAX_SIZE (64u << 20)
/* The setup file's path, as the loader hands it to the engine. */
#define UX_SOURCE_VARIABLE "UXSETUP_SOURCE"

#ifdef __cplusplus
#include <string>
namespace ux {
// Codes a program into the VQ_ENGINE form above (portable; the builder's).
std::string EncodePackedEngine(const std::string& program);
// The program back, as the loader decodes it; raises EReadError for a
// resource that is damaged or whose program does not match its digest.
std::string DecodePackedEngine(const std::string& resource);
}  // namespace ux
#endif
