/*
 * Codes symbols into bits by narrowing an interval in proportion to cumulative counts, and decodes
 * by finding the symbol whose share holds the code register. codestep and decodestep take the same
 * quotients and double range under the same test, so both sides stay in step; the calls around
 * them choose the table and update the counts. Encoding starts from resetmodel and resetcoder and
 * ends with flush; decoding starts from resetmodel and startdecode.
 */
#include "arith/freq.h"

#include <cstddef>
#include <new>

namespace incpack {

_freq::_freq() { resetcoder(); }

_freq::_freq(uint32_t n) {
    alloc(n);
    resetcoder();
}

_freq::~_freq() { delete[] cum; }

bool _freq::alloc(uint32_t n) {
    delete[] cum;
    cum = nullptr;
    target = 0;
    nsym = 0;
    // The table loops test i <= nsym, which would hold for every 32-bit i and never end with this
    // n.
    if (n == UINT32_MAX)
        return false;
    cum = new (std::nothrow) uint32_t[static_cast<size_t>(n) + 1]();
    if (!cum)
        return false;
    nsym = n;
    return true;
}

void _freq::resetmodel() {
    if (!cum)
        return;
    for (uint32_t i = 0; i <= nsym; ++i)
        cum[i] = i;
}

void _freq::update(uint32_t s) {
    if (!cum || s >= nsym)
        return;
    // An entry sums the counts below it, so just those above s move: with n = 3, update(1) turns
    // 0,1,2,3 into 0,1,3,4.
    for (uint32_t i = s + 1; i <= nsym; ++i)
        ++cum[i];
}

void _freq::downdate(uint32_t s) {
    if (!cum || s >= nsym)
        return;
    for (uint32_t i = s + 1; i <= nsym; ++i)
        --cum[i];
}

void _freq::resetcoder() {
    low = 0;
    pending = 0;
    range = HALF;
    bitcount = 0;
}

bool _freq::cancodewith(uint32_t s, const _freq& model) const {
    const uint32_t* table = model.cum;
    if (!table || !stream || s >= nsym || model.nsym < nsym)
        return false;
    uint32_t t = table[nsym];
    if (t == 0 || t > MAXTOTAL)
        return false;
    // Must match codestep's quotients. With range 16385 and total 20000, symbol 0 with a count of
    // 1 gets 0..0, an empty interval.
    return (range * table[s + 1]) / t > (range * table[s]) / t;
}

void _freq::emit(int bit) {
    stream->putbit(bit);
    ++bitcount;
}

void _freq::emitrun(int first, uint32_t k) {
    emit(first);
    for (uint32_t i = 1; i < k; ++i)
        emit(!first);
}

bool _freq::codestep(uint32_t s, const uint32_t* table) {
    if (!table || !stream || s >= nsym)
        return false;
    const uint32_t t = table[nsym];
    if (t == 0 || t > MAXTOTAL)
        return false;
    const uint32_t lo = (range * table[s]) / t;
    const uint32_t hi = (range * table[s + 1]) / t;
    if (hi <= lo)
        return false;  // an empty interval: neither side could recover from it

    low = static_cast<uint16_t>(low + lo);
    range = hi - lo;

    // Carry into the held-back bits: the 0 becomes 1, the ones become zeros, all are final.
    if (low & HALF) {
        low = static_cast<uint16_t>(low ^ HALF);
        emitrun(1, pending ? pending : 1);
        pending = 0;
    }

    while (range <= QUARTER) {
        if (low < QUARTER) {
            // Outgoing 0: a later carry stops at it, so the held bits are final.
            if (pending > 0)
                emitrun(0, pending);
            pending = 1;
        } else {
            // Outgoing 1: it joins the held bits, or goes out at once if none are held.
            if (pending > 0)
                ++pending;
            else
                emit(1);
            // Drops bit 14, so that the shift below leaves bit 15 clear for the next carry.
            low = static_cast<uint16_t>(low - QUARTER);
        }
        range <<= 1;
        low = static_cast<uint16_t>(low << 1);
    }
    return true;
}

bool _freq::put(uint32_t s) {
    if (!encode(s))
        return false;
    // After coding, since the decoder learns s only by decoding with the old counts.
    update(s);
    return true;
}

void _freq::flush() {
    if (pending > 0)
        emitrun(0, pending);
    // The 15 bits of low, highest first; they balance the 15 that startdecode reads ahead of the
    // first symbol.
    for (uint32_t mask = QUARTER; mask != 0; mask >>= 1)
        emit((low & mask) != 0);
}

bool _freq::encodewith(uint32_t s, const _freq& model) {
    if (model.nsym < nsym)
        return false;
    return codestep(s, model.cum);
}

bool _freq::putwith(uint32_t s, _freq& model) {
    if (!encodewith(s, model))
        return false;
    model.update(s);
    return true;
}

void _freq::startdecode() {
    low = 0;
    for (int i = 0; i < 15; ++i)
        low = static_cast<uint16_t>((low << 1) + (stream ? stream->getbit() : 0));
    range = HALF;
    pending = 0;
}

int _freq::decodestep(const uint32_t* table, bitstream* copy) {
    if (!table || !stream || nsym == 0)
        return -1;
    const uint32_t t = table[nsym];
    if (t == 0 || t > MAXTOTAL || low >= range)
        return -1;

    // The largest count c with range * c / t <= low: for range 32768 and t = 4, low 8191 gives 0
    // and low 8192 gives 1. As low < range, it stays below t, so the search stops at a symbol with
    // a nonzero count.
    target = ((static_cast<uint32_t>(low) + 1) * t - 1) / range;
    uint32_t i = 0;
    while (i + 1 < nsym && table[i + 1] <= target)
        ++i;

    const uint32_t lo = (range * table[i]) / t;
    const uint32_t hi = (range * table[i + 1]) / t;
    // The search left lo <= low < hi, so the new low is again below the new range; shifting in one
    // bit per doubling keeps that true.
    low = static_cast<uint16_t>(low - lo);
    range = hi - lo;

    while (range <= QUARTER) {
        range <<= 1;
        int bit = copy ? stream->copybit(*copy) : stream->getbit();
        low = static_cast<uint16_t>((low << 1) + bit);
    }
    return static_cast<int>(i);
}

int _freq::get() {
    int s = decode();
    if (s >= 0)
        update(static_cast<uint32_t>(s));
    return s;
}

int _freq::getcopy(bitstream& dst) {
    int s = decodecopy(dst);
    if (s >= 0)
        update(static_cast<uint32_t>(s));
    return s;
}

int _freq::getwith(_freq& model) {
    if (model.nsym < nsym)
        return -1;
    int s = decodewith(model);
    if (s >= 0)
        model.update(static_cast<uint32_t>(s));
    return s;
}

}  // namespace incpack
