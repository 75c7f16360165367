/* Linked into the stub executable only: smaller stand-ins for two parts of
   zlib. This is plain C outside link-time optimisation on purpose: should
   zlib's own objects ever be pulled in by another way, the link fails with
   a duplicate definition instead of mixing the two. */
#include <zlib.h>

/* The stub only ever inflates, but the zlib wrapper it shares with the
   builder refers to the compressor too, which would add some 33 KB. A call
   reports a stream error, which the wrapper raises as ECompressionError. */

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

/* The inflater checks gzip streams with a CRC-32, and the stub's zlib
   streams never are gzip: the same CRC-32 computed bit by bit instead of
   zlib's 8 KB of tables and unrolled loops. */
uLong ZEXPORT crc32(uLong crc, const Bytef* buf, uInt len) {
    if (buf == Z_NULL) return 0;
    crc = ~crc & 0xFFFFFFFFUL;
    while (len--) {
        int bit;
        crc ^= *buf++;
        for (bit = 0; bit < 8; bit++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320UL : crc >> 1;
    }
    return ~crc & 0xFFFFFFFFUL;
}
