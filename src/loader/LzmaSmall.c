/*
 * Decodes a raw LZMA stream into a buffer of known size, keeping every probability model in one
 * caller-supplied array of LzmaSmallStateSize bytes. The props byte packs the literal and position
 * settings as d = (pb * 5 + lp) * 9 + lc. LzmaSmallDecode resets all models to 1024 (even odds)
 * and primes the range decoder from the first five input bytes. It then loops over literals,
 * matches, rep matches and short reps, using Bit, Tree, ReverseTree and Length, which all advance
 * the same TRange. It returns 1 only when the output fills exactly, the input did not run out and
 * the coder ends at zero.
 */
#include "LzmaSmall.h"

#include <stdint.h>

typedef uint16_t TProb;

/* The probability models, in one array of TProb. */
#define kStates 12
#define kPosStatesMax 16
#define kIsMatch 0
#define kIsRep (kIsMatch + kStates * kPosStatesMax)
#define kIsRepG0 (kIsRep + kStates)
#define kIsRepG1 (kIsRepG0 + kStates)
#define kIsRepG2 (kIsRepG1 + kStates)
#define kIsRep0Long (kIsRepG2 + kStates)
#define kPosSlot (kIsRep0Long + kStates * kPosStatesMax)
#define kSpecPos (kPosSlot + 4 * 64)
#define kAlign (kSpecPos + 1 + 128 - 14)
/* A length coder: choice, choice 2, low and mid (8 each per position
   state), high (256). */
#define kLenChoice2 1
/* The first choice bit sits at offset 0 of each length coder, which Length reads as coder itself. */
#define kLenLow 2
#define kLenMid (kLenLow + kPosStatesMax * 8)
#define kLenHigh (kLenMid + kPosStatesMax * 8)
#define kLenCoderSize (kLenHigh + 256)
#define kLenCoder (kAlign + 16)
#define kRepLenCoder (kLenCoder + kLenCoderSize)
/* The fixed models come to 1847 (kAlign is 803, each length coder 514); the literal models follow,
   0x300 for each literal context. */
#define kLiteral (kRepLenCoder + kLenCoderSize)

typedef struct {
    const unsigned char* In;
    const unsigned char* End;
    uint32_t Range;
    uint32_t Code;
    int Short; /* the input ended before the stream did */
} TRange;

/* Keeps Range at 2^24 or above by shifting in one input byte. Past the input's end a zero goes in
   and Short is set, which stops the decode loop and fails the result. */
static void Normalize(TRange* rc) {
    if (rc->Range < (1u << 24)) {
        rc->Range <<= 8;
        rc->Code <<= 8;
        if (rc->In < rc->End) rc->Code |= *rc->In++;
        else rc->Short = 1;
    }
}

static unsigned Bit(TRange* rc, TProb* p) {
    /* *p is the 11-bit chance of a 0 out of 2048, and each bit moves it a 32nd of the way toward
       what was decoded: 1024 after a 0 becomes 1056. */
    const uint32_t bound = (rc->Range >> 11) * *p;
    unsigned bit;
    if (rc->Code < bound) {
        rc->Range = bound;
        *p = (TProb)(*p + ((2048 - *p) >> 5));
        bit = 0;
    } else {
        rc->Range -= bound;
        rc->Code -= bound;
        *p = (TProb)(*p - (*p >> 5));
        bit = 1;
    }
    Normalize(rc);
    return bit;
}

/* count bits through a tree of models, highest bit first. */
static unsigned Tree(TRange* rc, TProb* probs, int count) {
    /* m walks the tree from node 1, so its leading bit is removed at the end: the bits 1, 0, 1
       give m 13 and a result of 5. */
    unsigned m = 1;
    int i;
    for (i = 0; i < count; ++i) m = (m << 1) | Bit(rc, probs + m);
    return m - (1u << count);
}

/* The same, lowest bit first. */
static unsigned ReverseTree(TRange* rc, TProb* probs, int count) {
    unsigned m = 1, symbol = 0;
    int i;
    for (i = 0; i < count; ++i) {
        const unsigned bit = Bit(rc, probs + m);
        m = (m << 1) | bit;
        symbol |= bit << i;
    }
    return symbol;
}

/* A match length less 2. */
static unsigned Length(TRange* rc, TProb* coder, unsigned posState) {
    /* Results run 0–7, 8–15 and 16–271; the caller adds 2, giving lengths 2 to 273. */
    if (!Bit(rc, coder)) return Tree(rc, coder + kLenLow + posState * 8, 3);
    if (!Bit(rc, coder + kLenChoice2)) return 8 + Tree(rc, coder + kLenMid + posState * 8, 3);
    return 16 + Tree(rc, coder + kLenHigh, 8);
}

size_t LzmaSmallStateSize(const unsigned char* props) {
    unsigned d = props[0];
    const unsigned lc = d % 9, lp = (d / 9) % 5;
    /* Rejects values past pb 4. For d = 93 (lc 3, lp 0, pb 2) the state is (1847 + (0x300 << 3)) *
       2 = 15982 bytes. */
    if (d >= 9 * 5 * 5) return 0;
    return ((size_t)kLiteral + ((size_t)0x300 << (lc + lp))) * sizeof(TProb);
}

int LzmaSmallDecode(unsigned char* out, size_t outSize, const unsigned char* in, size_t inSize,
                    const unsigned char* props, void* state) {
    const unsigned d = props[0];
    const unsigned lc = d % 9, lpMask = (1u << ((d / 9) % 5)) - 1, pbMask = (1u << (d / 45)) - 1;
    const size_t models = LzmaSmallStateSize(props) / sizeof(TProb);
    TProb* p = (TProb*)state;
    TRange rc;
    uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
    unsigned st = 0;
    size_t pos = 0, i;
    /* This check also guards the four priming reads below; the first stream byte must be zero. */
    if (models == 0 || inSize < 5 || in[0] != 0) return 0;
    for (i = 0; i < models; ++i) p[i] = 1024;
    rc.In = in + 1;
    rc.End = in + inSize;
    rc.Range = 0xFFFFFFFFu;
    rc.Code = 0;
    for (i = 0; i < 4; ++i) rc.Code = rc.Code << 8 | *rc.In++;
    rc.Short = 0;

    while (pos < outSize && !rc.Short) {
        const unsigned posState = (unsigned)pos & pbMask;
        unsigned len;
        if (!Bit(&rc, p + kIsMatch + st * kPosStatesMax + posState)) {
            /* A literal, coded against the byte at rep0 after a match. */
            const unsigned prev = pos ? out[pos - 1] : 0;
            TProb* lit = p + kLiteral + 0x300 * ((((unsigned)pos & lpMask) << lc) + (prev >> (8 - lc)));
            unsigned symbol = 1;
            /* States 7 and above follow a match, so the literal is first decoded against the byte
               at rep0. It switches to the plain models at the first bit that differs. */
            if (st >= 7 && rep0 < pos) {
                unsigned match = out[pos - rep0 - 1];
                do {
                    const unsigned matchBit = (match >> 7) & 1;
                    const unsigned bit = Bit(&rc, lit + ((1 + matchBit) << 8) + symbol);
                    match <<= 1;
                    symbol = (symbol << 1) | bit;
                    if (bit != matchBit) break;
                } while (symbol < 0x100);
            }
            while (symbol < 0x100) symbol = (symbol << 1) | Bit(&rc, lit + symbol);
            out[pos++] = (unsigned char)symbol;
            /* 0–3 go to 0, 4–9 drop by 3, 10–11 drop by 6. */
            st = st < 4 ? 0 : st < 10 ? st - 3 : st - 6;
            continue;
        }
        if (Bit(&rc, p + kIsRep + st)) {
            if (pos == 0) return 0;
            if (!Bit(&rc, p + kIsRepG0 + st)) {
                if (!Bit(&rc, p + kIsRep0Long + st * kPosStatesMax + posState)) {
                    /* One byte from rep0. */
                    if (rep0 >= pos) return 0;
                    st = st < 7 ? 9 : 11;
                    out[pos] = out[pos - rep0 - 1];
                    ++pos;
                    continue;
                }
            } else {
                uint32_t dist;
                if (!Bit(&rc, p + kIsRepG1 + st)) {
                    dist = rep1;
                } else {
                    if (!Bit(&rc, p + kIsRepG2 + st)) {
                        dist = rep2;
                    } else {
                        dist = rep3;
                        /* The chosen distance moves to the front, and the ones before it each
                           shift back one place. */
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = dist;
            }
            len = Length(&rc, p + kRepLenCoder, posState);
            st = st < 7 ? 8 : 11;
        } else {
            unsigned slot;
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            len = Length(&rc, p + kLenCoder, posState);
            st = st < 7 ? 7 : 10;
            /* The slot context comes from the length less 2, capped at 3. */
            slot = Tree(&rc, p + kPosSlot + (len < 3 ? len : 3) * 64, 6);
            if (slot < 4) {
                rep0 = slot;
            } else {
                const int direct = (int)(slot >> 1) - 1;
                /* For slot 9, direct is 3 and the base is 3 << 3 = 24; three reverse-tree bits
                   then give 24–31. */
                rep0 = (2 | (slot & 1)) << direct;
                if (slot < 14) {
                    rep0 += ReverseTree(&rc, p + kSpecPos + rep0 - slot, direct);
                } else {
                    /* The middle bits at even odds, the lowest four
                       through the align models. */
                    uint32_t bits = 0;
                    int k;
                    for (k = direct - 4; k > 0; --k) {
                        uint32_t t;
                        rc.Range >>= 1;
                        rc.Code -= rc.Range;
                        /* When the subtraction wrapped, t is all ones: Code is restored and the
                           bit is 0. Otherwise t is 0 and the bit is 1. */
                        t = 0 - (rc.Code >> 31);
                        rc.Code += rc.Range & t;
                        Normalize(&rc);
                        bits = (bits << 1) + t + 1;
                    }
                    rep0 += (bits << 4) + ReverseTree(&rc, p + kAlign, 4);
                }
            }
        }
        /* A match: never from before the output (the end mark's distance
           is one such), never past its end. */
        len += 2;
        /* Distances are kept less one, hence the -1 in the copy. Here pos < outSize, so outSize -
           pos cannot wrap. */
        if (rep0 >= pos || len > outSize - pos) return 0;
        for (; len; --len, ++pos) out[pos] = out[pos - rep0 - 1];
    }
    return !rc.Short && pos == outSize && rc.Code == 0;
}
