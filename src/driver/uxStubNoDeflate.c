/* Linked into the stub executable only. The stub only ever inflates, but
   the zlib wrapper it shares with the builder refers to the compressor too,
   which would add some 33 KB. These take the compressor's place: a call
   reports a stream error, which the wrapper raises as ECompressionError.
   This is plain C outside link-time optimisation on purpose: should zlib's
   compressor ever be pulled in by another way, the link fails with a
   duplicate definition instead of mixing the two. */
#include <zlib.h>

int ZEXPORT deflateInit_(z_streamp strm, int level, const char* version, int stream_size) {
    (void)strm, (void)level, (void)version, (void)stream_size;
    return Z_STREAM_ERROR;
}

int ZEXPORT deflateInit2_(z_streamp strm, int level, int method, int windowBits, int memLevel, int strategy,
                          const char* version, int stream_size) {
    (void)strm, (void)level, (void)method, (void)windowBits, (void)memLevel, (void)strategy, (void)version,
        (void)stream_size;
    return Z_STREAM_ERROR;
}

int ZEXPORT deflate(z_streamp strm, int flush) {
    (void)strm, (void)flush;
    return Z_STREAM_ERROR;
}

int ZEXPORT deflateEnd(z_streamp strm) {
    (void)strm;
    return Z_STREAM_ERROR;
}
