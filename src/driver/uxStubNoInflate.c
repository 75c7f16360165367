/* Linked into the engine for LZMA-only packages in place of zlib's
   inflater (25 KB of the engine): the zlib wrapper it shares with the other
   programs still refers to it. Every stream is refused with
   Z_VERSION_ERROR, which the wrapper raises as ENoInflater (this program
   has no zlib of the version the caller expects); vqpack gives this engine
   only to setups whose package and carried libraries hold no zlib data.
   Plain C outside link-time optimisation, as uxStubZlib.c: should zlib's
   own inflater be pulled in by another way, the link fails with a
   duplicate definition. */
#include <zlib.h>

int ZEXPORT inflateInit_(z_streamp strm, const char* version, int stream_size) {
    (void)strm, (void)version, (void)stream_size;
    return Z_VERSION_ERROR;
}

int ZEXPORT inflateInit2_(z_streamp strm, int windowBits, const char* version, int stream_size) {
    (void)strm, (void)windowBits, (void)version, (void)stream_size;
    return Z_VERSION_ERROR;
}

int ZEXPORT inflate(z_streamp strm, int flush) {
    (void)strm, (void)flush;
    return Z_STREAM_ERROR;
}

int ZEXPORT inflateEnd(z_streamp strm) {
    (void)strm;
    return Z_STREAM_ERROR;
}

int ZEXPORT inflateReset(z_streamp strm) {
    (void)strm;
    return Z_STREAM_ERROR;
}
