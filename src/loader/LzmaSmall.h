/* A small LZMA decoder for the loader: one stream into one buffer that
   holds the whole output, as the loader decodes its engine: 1.7 KB of
   code against the 6.8 KB of the SDK's general decoder, which streams,
   resumes and keeps a dictionary of its own (the builder and the engine
   keep the SDK's).
   Plain C without the C runtime, so that the unit tests can hold it
   against the SDK natively. */
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LZMA_SMALL_PROPS_SIZE 5

/* The bytes of probability state that props call for; 0 for properties
   that are not LZMA's (lc > 8, lp > 4 or pb > 4). */
size_t LzmaSmallStateSize(const unsigned char* props);

/* Decodes exactly outSize bytes from in (an LZMA stream without an end mark,
   as coded with props) into out. state is LzmaSmallStateSize(props) bytes
   of any content. Returns 1 when the stream decodes to exactly outSize
   bytes and ends there, 0 for anything else (bad properties, data that
   ends too soon, refers before the start of the output, runs past its end
   or holds an end mark): out may then hold anything, but nothing outside
   out and state is written. */
int LzmaSmallDecode(unsigned char* out, size_t outSize, const unsigned char* in, size_t inSize,
                    const unsigned char* props, void* state);

#ifdef __cplusplus
}
#endif
