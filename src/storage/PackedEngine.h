/* The engine a packed setup carries: the RCDATA resource VQ_ENGINE of the
   loader. Read by the loader (C) and written by the builder (C++).

     0  "UXE2"
     4  uint32 LE  size of the engine program
     8  32 bytes   SHA-256 of the engine program
    40  5 bytes    LZMA properties
    45  ...        the LZMA stream of the program after the x86 branch
                   converter (storage/BranchX86.h), without an end mark

   ("UXE1", which the loader reads too, is the same without the converter.)
   The loader decodes it into its run folder and runs it only when the file
   there hashes to the digest. */
#pragma once

#define UX_ENGINE_RESOURCE "VQ_ENGINE"
#define UX_ENGINE_MAGIC "UXE2"
/* Its first three bytes, which both forms share. */
#define UX_ENGINE_MAGIC_STEM "UXE"
#define UX_ENGINE_HEADER_SIZE 45
/* A setup's program is a few hundred KB; anything near this is damage. */
#define UX_ENGINE_MAX_SIZE (64u << 20)
/* The setup file's path, as the loader hands it to the engine. */
#define UX_SOURCE_VARIABLE "UXSETUP_SOURCE"

/* The uninstaller of a packed setup is its loader with the uninstaller's
   manifest and version block, the setup's own VQ_ENGINE, and this RCDATA
   mark in place of a package: an engine started by a loader that carries
   it runs as the uninstaller. */
#define UX_UNINSTALLER_MARK "VQ_UNINSTALL"

/* A packed setup carries that uninstaller without the engine, which it
   carries already: RCDATA VQ_UNINSTALLER (VQ_UNINSTALLER_USER: the per-user
   one, asInvoker), coded as a carried library (storage/CarriedLibrary.h).
   Decoded:

     0  "UXU1"
     4  uint32 LE  offset in the uninstaller of the VQ_ENGINE resource's bytes
     8  uint32 LE  their size
    12  32 bytes   SHA-256 of the whole uninstaller (signature included)
    44  ...        the uninstaller without those bytes

   The setup puts its own VQ_ENGINE bytes back at the offset: the result is
   byte for byte the program the builder made, and signed. */
#define UX_UNINSTALLER_RESOURCE "VQ_UNINSTALLER"
#define UX_USER_UNINSTALLER_RESOURCE "VQ_UNINSTALLER_USER"
#define UX_UNINSTALLER_MAGIC "UXU1"
#define UX_UNINSTALLER_HEADER_SIZE 44

#ifdef __cplusplus
#include <string>
namespace ux {
// Codes a program into the VQ_ENGINE form above (portable; the builder's).
std::string EncodePackedEngine(const std::string& program);
// The program back, as the loader decodes it; raises EReadError for a
// resource that is damaged or whose program does not match its digest.
std::string DecodePackedEngine(const std::string& resource);

// The VQ_UNINSTALLER form of `uninstaller`, a program that holds the bytes
// `engineResource` exactly once; raises EWriteError when it does not.
std::string SplitUninstaller(const std::string& uninstaller, const std::string& engineResource);
// The uninstaller back from that form and the setup's VQ_ENGINE bytes;
// raises EReadError for a damaged form, or an engine that is not the one
// it was made with (the digest differs).
std::string JoinUninstaller(const std::string& split, const std::string& engineResource);
}  // namespace ux
#endif
