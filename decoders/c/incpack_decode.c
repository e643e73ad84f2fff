/* incpack_decode.c: the decoder of incpack_decode.h, in C99, with no allocation and no library.
 *
 * Both formats are decoded with the same arithmetic as incunpack's decoders, step for step, so
 * that they agree on every byte of output and on every input they refuse. The checks against
 * untrusted data sit where incunpack has them: after each symbol (format 1) or token
 * (format 2).
 */
#include "incpack_decode.h"

#include <stdint.h>

/* ---- The output, which both formats write to ------------------------------------------- */

struct output {
    unsigned char *buf;
    size_t size;  /* bytes written */
    size_t limit; /* the most that may be written */
    long passed;  /* what an output past the limit is */
};

/* The room of a call: the capacity, up to the most the format holds. Data that decodes past the
 * format's largest output is damaged, past a smaller capacity only too large for it. */
static void setroom(struct output *o, unsigned char *out, size_t capacity, unsigned long formatmax)
{
    o->buf = out;
    o->size = 0;
    if (!out)
        capacity = 0;
    o->limit = capacity < formatmax ? capacity : (size_t)formatmax;
    o->passed = capacity < formatmax ? INCPACK_TOOSMALL : INCPACK_DAMAGED;
}

/* Copies len bytes from dist back (1 <= dist <= size, len <= limit - size), byte by byte: a
 * distance below the length repeats the bytes just written. */
static void copymatch(struct output *o, size_t dist, size_t len)
{
    size_t i;
    for (i = 0; i < len; ++i) {
        o->buf[o->size] = o->buf[o->size - dist];
        ++o->size;
    }
}

/* ---- Format 1 ----------------------------------------------------------------------------
 *
 * The start word S, then the merged stream: for each symbol its code bits (those the decoder
 * reads while it renormalises), then its extra bits, most significant first. Bit j of the
 * stream is bit j mod 8 of byte j / 8. A read past the last byte is a fault.
 *
 * The 288-symbol alphabet:
 *   0..255   a literal byte
 *   256      the end
 *   257      length 2 at the last distance
 *   258..265 length 2, distance class c = symbol - 258, then c distance bits
 *   266..279 length symbol - 263 (3..16), then the distance field
 *   280..287 length class c = symbol - 280, c length bits (16 + 2^c + e), then the distance
 *            field
 * The distance field is 4 bits f: f = 0 is the last distance; otherwise the class is f - 1 and
 * its bits follow. A class c value is 2^c + e, e in c bits. The last distance starts at 0,
 * which no match may use. */

enum {
    NSYMBOLS = 288,
    SYM_END = 256,
    SYM_REP2 = 257,
    SYM_NEAR2 = 258,
    SYM_LEN = 266,
    SYM_LONG = 280,
    LONGBASE = 16,
    DISTFIELDBITS = 4
};

#define HALF 0x8000u
#define QUARTER 0x4000u
/* The largest total count at which every product of the coder fits 32 bits. */
#define MAXTOTAL 131071ul
/* A model codes at most MAXTOTAL - NSYMBOLS + 1 symbols, each of at most 40 bits and, but the
 * end, of at most 271 bytes. */
#define MAXSYMBOLS (MAXTOTAL - NSYMBOLS + 1)
#define MAXCODEBYTES ((40ul * MAXSYMBOLS + 7) / 8)
#define MAXPAYLOAD ((MAXSYMBOLS - 1) * 271ul)

struct f1reader {
    const unsigned char *bytes;
    uint32_t nbits;
    uint32_t pos;
    int over; /* a read went past the last byte */
};

/* The next bit; 0 past the last byte, which is remembered. */
static unsigned f1bit(struct f1reader *in)
{
    const uint32_t j = in->pos++;
    if (j >= in->nbits) {
        in->over = 1;
        return 0;
    }
    return (in->bytes[j >> 3] >> (j & 7)) & 1u;
}

/* The next k bits, the first one most significant. */
static uint32_t f1bits(struct f1reader *in, unsigned k)
{
    uint32_t v = 0;
    while (k--)
        v = 2 * v + f1bit(in);
    return v;
}

/* The adaptive model and the decoder's registers. cum[i] is the count of the symbols below i,
 * cum[NSYMBOLS] the total; every count starts at 1 and gains one when its symbol is decoded.
 * low is the code minus the interval's low end (16 bits), range its width. */
struct f1coder {
    uint32_t cum[NSYMBOLS + 1];
    uint32_t low;
    uint32_t range;
};

/* Decodes one symbol and counts it; -1 when the model can take no further symbol. */
static int f1symbol(struct f1coder *c, struct f1reader *in)
{
    const uint32_t t = c->cum[NSYMBOLS];
    uint32_t target, lo, hi, i;
    unsigned s = 0;
    if (t > MAXTOTAL || c->low >= c->range)
        return -1;
    target = ((c->low + 1) * t - 1) / c->range;
    while (s + 1 < NSYMBOLS && c->cum[s + 1] <= target)
        ++s;
    lo = c->range * c->cum[s] / t;
    hi = c->range * c->cum[s + 1] / t;
    c->low = (c->low - lo) & 0xFFFFu;
    c->range = hi - lo;
    while (c->range <= QUARTER) {
        c->range <<= 1;
        c->low = ((c->low << 1) + f1bit(in)) & 0xFFFFu;
    }
    for (i = s + 1; i <= NSYMBOLS; ++i)
        ++c->cum[i];
    return (int)s;
}

/* The length and distance of match symbol s (SYM_REP2 .. 287), its extra bits read in the
 * order the format stores them. */
static void f1match(unsigned s, uint32_t prevdist, struct f1reader *in, uint32_t *len,
                    uint32_t *dist)
{
    uint32_t f;
    if (s == SYM_REP2) {
        *len = 2;
        *dist = prevdist;
        return;
    }
    if (s < SYM_LEN) {
        *len = 2;
        *dist = ((uint32_t)1 << (s - SYM_NEAR2)) + f1bits(in, s - SYM_NEAR2);
        return;
    }
    if (s < SYM_LONG)
        *len = s - (SYM_LEN - 3);
    else
        *len = LONGBASE + ((uint32_t)1 << (s - SYM_LONG)) + f1bits(in, s - SYM_LONG);
    f = f1bits(in, DISTFIELDBITS);
    *dist = f == 0 ? prevdist : ((uint32_t)1 << (f - 1)) + f1bits(in, f - 1);
}

static long decode1(const unsigned char *data, size_t size, struct output *o)
{
    struct f1coder c;
    struct f1reader in;
    uint32_t prevdist = 0, len, dist, i;
    int s;
    if (size < 2)
        return INCPACK_DAMAGED;
    c.low = data[0] | (uint32_t)data[1] << 8;
    c.range = HALF;
    if (c.low >= HALF || size - 2 > MAXCODEBYTES)
        return INCPACK_DAMAGED;
    for (i = 0; i <= NSYMBOLS; ++i)
        c.cum[i] = i;
    in.bytes = data + 2;
    in.nbits = (uint32_t)(size - 2) * 8;
    in.pos = 0;
    in.over = 0;

    for (;;) {
        s = f1symbol(&c, &in);
        if (s < 0 || in.over)
            return INCPACK_DAMAGED;
        if (s == SYM_END)
            break;
        if (s < SYM_END) {
            if (o->size >= o->limit)
                return o->passed;
            o->buf[o->size++] = (unsigned char)s;
            continue;
        }
        f1match((unsigned)s, prevdist, &in, &len, &dist);
        if (in.over || dist == 0 || dist > o->size)
            return INCPACK_DAMAGED;
        if (len > o->limit - o->size)
            return o->passed;
        prevdist = dist;
        copymatch(o, dist, len);
    }
    /* The writer leaves no whole byte after the end; the spare top bits of the last byte are
     * not looked at. */
    if ((in.pos + 7) / 8 < size - 2)
        return INCPACK_DAMAGED;
    return (long)o->size;
}

/* ---- Format 2 ----------------------------------------------------------------------------
 *
 * Byte 0 is R (4 or 5), then the code: bit j of it is bit j mod 8 of byte 1 + j / 8. Every
 * decision is one bit with its own adaptive 16-bit probability of a 1, all starting at 0x8000;
 * after a bit p -= p >> R, and on a 1 also p += 2^(16-R) - 1.
 *
 * The probabilities form one table, in this order:
 *   F2FLAG    2    the match flag: after a literal (index 1) or after a match (index 0)
 *   F2LIT   256    the literal's bit tree, nodes 1..255 (entry 0 unused)
 *   F2REP     1    the repeat flag, after a literal only
 *   F2DCONT  32    the distance's gamma: continue bit i
 *   F2DVAL   32    the distance's gamma: value bit i
 *   F2LCONT  32    the length's gamma: continue bit i
 *   F2LVAL   32    the length's gamma: value bit i
 * A gamma code of v >= 1: for i = 0, 1, ...: a continue bit (1: one more value bit), then a
 * value bit; v starts at 1 and each value bit makes v = 2v + bit. The distance is coded as
 * v = distance + 1, and v = 1 ends the stream; the length (1 or more) is v itself.
 *
 * The tokens: the match flag (the stream starts after a match, with no last distance); 0 is a
 * literal, its 8 bits most significant first through the bit tree; 1 is a match: after a
 * literal the repeat flag (1: at the last distance), then, unless a repeat, the distance's
 * gamma, then the length's gamma.
 *
 * Bits past the data read as zeros; a decoder may need up to F2OVERREAD of them, and one that
 * needs more fails. A code that ends before its last byte is refused: the writer never leaves a
 * byte unread. */

enum {
    F2GAMMA = 32,
    F2FLAG = 0,
    F2LIT = F2FLAG + 2,
    F2REP = F2LIT + 256,
    F2DCONT = F2REP + 1,
    F2DVAL = F2DCONT + F2GAMMA,
    F2LCONT = F2DVAL + F2GAMMA,
    F2LVAL = F2LCONT + F2GAMMA,
    F2PROBS = F2LVAL + F2GAMMA
};

#define F2PSTART 0x8000u
#define F2RMIN 4
#define F2RMAX 5
#define F2TOP 0x8000u /* range is renormalised up to at least this */
#define F2OVERREAD 16
#define F2MAXPAYLOAD 16777216ul /* the largest payload, which bounds every output */

static void f2update(uint16_t *p, unsigned bit, unsigned r)
{
    *p = (uint16_t)(*p - (*p >> r));
    if (bit)
        *p = (uint16_t)(*p + ((1u << (16 - r)) - 1));
}

/* The split of a range (0x8000..0xFFFF) by p: code below it is a 1. */
static uint32_t f2split(uint32_t range, uint32_t p)
{
    return (range * p) >> 16;
}

/* The binary decoder: a 16-bit range (start 1) and a 16-bit code (start 0). */
struct f2bitdecoder {
    const unsigned char *bytes;
    uint64_t nbits;
    uint64_t pos; /* code bits read, those past the data included */
    uint32_t range;
    uint32_t code;
    unsigned r;
};

/* The next code bit; 0 past the data. */
static unsigned f2next(struct f2bitdecoder *in)
{
    const uint64_t j = in->pos++;
    if (j < in->nbits)
        return (in->bytes[(size_t)(j / 8)] >> (j % 8)) & 1u;
    return 0;
}

/* One decision with probability p, which it updates. */
static unsigned f2bit(struct f2bitdecoder *in, uint16_t *p)
{
    uint32_t split;
    unsigned b;
    while (in->range < F2TOP) {
        in->range <<= 1;
        in->code = (in->code << 1) | f2next(in);
    }
    split = f2split(in->range, *p);
    if (in->code < split) {
        b = 1;
        in->range = split;
    } else {
        b = 0;
        in->code -= split;
        in->range -= split;
    }
    f2update(p, b, in->r);
    return b;
}

static int f2over(const struct f2bitdecoder *in)
{
    return in->pos > in->nbits + F2OVERREAD;
}

/* A gamma code through the arrays at cont and val; 0 when it passes `most` (then the caller
 * fails), runs past the arrays or reads too far past the data. */
static uint64_t f2gamma(struct f2bitdecoder *in, uint16_t *cont, uint16_t *val, uint64_t most)
{
    uint64_t v = 1;
    unsigned i;
    for (i = 0; f2bit(in, &cont[i]); ++i) {
        v = 2 * v + f2bit(in, &val[i]);
        if (v > most || i + 1 == F2GAMMA || f2over(in))
            return 0;
    }
    return v;
}

static long decode2(const unsigned char *data, size_t size, struct output *o)
{
    uint16_t p[F2PROBS];
    struct f2bitdecoder in;
    int afterliteral = 0;
    uint64_t last = 0, dist, len, room;
    unsigned i;
    if (size == 0 || data[0] < F2RMIN || data[0] > F2RMAX)
        return INCPACK_DAMAGED;
    in.bytes = data + 1;
    in.nbits = (uint64_t)(size - 1) * 8;
    in.pos = 0;
    in.range = 1;
    in.code = 0;
    in.r = data[0];
    for (i = 0; i < F2PROBS; ++i)
        p[i] = F2PSTART;

    for (;;) {
        if (f2over(&in))
            return INCPACK_DAMAGED;
        if (!f2bit(&in, &p[F2FLAG + (afterliteral ? 1 : 0)])) {
            unsigned node = 1;
            while (node < 256)
                node = 2 * node + f2bit(&in, &p[F2LIT + node]);
            if (f2over(&in))
                return INCPACK_DAMAGED;
            if (o->size >= o->limit)
                return o->passed;
            o->buf[o->size++] = (unsigned char)(node - 256);
            afterliteral = 1;
            continue;
        }
        dist = last;
        if (!(afterliteral && f2bit(&in, &p[F2REP]))) {
            const uint64_t v = f2gamma(&in, &p[F2DCONT], &p[F2DVAL], (uint64_t)o->size + 1);
            if (f2over(&in) || v == 0)
                return INCPACK_DAMAGED;
            if (v == 1)
                break;
            dist = v - 1;
        } else if (dist == 0) {
            return INCPACK_DAMAGED; /* a repeat before any match */
        }
        room = o->limit - o->size;
        len = f2gamma(&in, &p[F2LCONT], &p[F2LVAL], room);
        if (f2over(&in))
            return INCPACK_DAMAGED;
        if (len == 0 || len > room)
            return o->passed; /* longer than the room left: a one-bit gamma (1) is not held to
                               * `most`, and the room may be 0 */
        copymatch(o, (size_t)dist, (size_t)len);
        last = dist;
        afterliteral = 0;
    }
    if (size >= 2 && in.pos <= (uint64_t)(size - 2) * 8)
        return INCPACK_DAMAGED;
    return (long)o->size;
}

/* ---- The entry point --------------------------------------------------------------------- */

long incpack_decode(const unsigned char *data, size_t size, int format, unsigned char *out,
                    size_t capacity)
{
    struct output o;
    if (!data)
        size = 0;
    if (format == 1) {
        setroom(&o, out, capacity, MAXPAYLOAD);
        return decode1(data, size, &o);
    }
    if (format == 2) {
        setroom(&o, out, capacity, F2MAXPAYLOAD);
        return decode2(data, size, &o);
    }
    return INCPACK_BADFORMAT;
}
