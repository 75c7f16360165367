/* The x86 branch converter that packed setups apply to their engine before
   it is LZMA-coded: the 32-bit displacement of each CALL (E8) and JMP (E9)
   that looks like one (its top byte 00 or FF) becomes an absolute target,
   which repeats across a program where displacements do not, and codes
   about a tenth smaller. Converting back restores every byte, whatever the
   data: a candidate that a converted neighbour could have changed is left
   as it is. Plain C without the C runtime: the loader and the builder share
   it. */
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Converts data[0..size) in place, to absolute targets when `encoding`,
   back to displacements otherwise; the whole program in one call. */
void UxBranchX86(unsigned char* data, size_t size, int encoding);

#ifdef __cplusplus
}
#endif
