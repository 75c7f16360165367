#include "storage/BranchX86.h"

#include <stdint.h>

/* Whether the byte is what the top byte of a near displacement is. */
#define IsTopByte(b) ((b) == 0 || (b) == 0xFF)

/* The last three positions form a mask of recent E8/E9 bytes that were not
   converted; a candidate is passed over when one of them could be read
   differently once this one is converted. */
static const unsigned char kAllowed[8] = {1, 1, 1, 0, 1, 0, 0, 0};
static const unsigned char kBitNumber[8] = {0, 1, 2, 2, 3, 3, 3, 3};

void UxBranchX86(unsigned char* data, size_t size, int encoding) {
    size_t pos = 0, prevPos = (size_t)0 - 1;
    uint32_t prevMask = 0;
    if (size < 5) return;
    for (;;) {
        unsigned char* p = data + pos;
        unsigned char* const limit = data + size - 4;
        size_t distance;
        while (p < limit && (*p & 0xFE) != 0xE8) ++p;
        pos = (size_t)(p - data);
        if (p >= limit) break;
        distance = pos - prevPos;
        if (distance > 3) {
            prevMask = 0;
        } else {
            prevMask = (prevMask << (distance - 1)) & 7;
            if (prevMask != 0 && (!kAllowed[prevMask] || IsTopByte(p[4 - kBitNumber[prevMask]]))) {
                prevPos = pos;
                prevMask = ((prevMask << 1) & 7) | 1;
                ++pos;
                continue;
            }
        }
        prevPos = pos;
        if (IsTopByte(p[4])) {
            /* The instruction ends 5 bytes on: displacements count from there. */
            const uint32_t at = (uint32_t)pos + 5;
            uint32_t src = (uint32_t)p[1] | (uint32_t)p[2] << 8 | (uint32_t)p[3] << 16 | (uint32_t)p[4] << 24;
            uint32_t dest;
            for (;;) {
                unsigned index;
                dest = encoding ? src + at : src - at;
                if (prevMask == 0) break;
                index = kBitNumber[prevMask] * 8u;
                if (!IsTopByte((dest >> (24 - index)) & 0xFF)) break;
                src = dest ^ ((1u << (32 - index)) - 1);
            }
            p[4] = (unsigned char)~(((dest >> 24) & 1) - 1);
            p[3] = (unsigned char)(dest >> 16);
            p[2] = (unsigned char)(dest >> 8);
            p[1] = (unsigned char)dest;
            pos += 5;
        } else {
            prevMask = ((prevMask << 1) & 7) | 1;
            ++pos;
        }
    }
}
