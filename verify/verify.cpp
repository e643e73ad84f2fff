#include "verify/verify.h"

#include "lz/alphabet.h"

namespace incpack {

namespace {

// Length and distance of a match symbol; the extra bits are copied into merged as they are read.
struct matchfields {
    uint32_t length = 0;
    uint32_t distance = 0;
};

matchfields readmatch(uint32_t symbol, uint32_t prevdist, bitstream& extra, bitstream& merged) {
    auto bits = [&](uint32_t k) { return static_cast<uint32_t>(extra.copybits(static_cast<int>(k), merged)); };
    matchfields m;
    if (symbol == SYM_REP2) {
        m.length = 2;
        m.distance = prevdist;
        return m;
    }
    if (symbol < SYM_LEN) {
        const uint32_t c = symbol - SYM_NEAR2;
        m.length = 2;
        m.distance = (1u << c) + bits(c);
        return m;
    }
    if (symbol < SYM_LONG) {
        m.length = symbol - (SYM_LEN - 3);
    } else {
        const uint32_t c = symbol - SYM_LONG;
        m.length = (1u << c) + bits(c) + LONGBASE;
    }
    const uint32_t f = bits(DISTFIELDBITS);
    if (f == 0) {
        m.distance = prevdist;
    } else {
        const uint32_t c = f - 1;
        m.distance = (1u << c) + bits(c);
    }
    return m;
}

}  // namespace

verifyresult verify(const uint8_t* data, uint32_t n, _freq& model, bitstream& code, bitstream& extra,
                    bitstream& merged, uint8_t* decoded, std::ostream& out) {
    out << "done." << std::endl;
    out << " \xFE Decompress, check, merge bit streams..." << std::flush;

    merged.setpos(0);
    code.setpos(0);
    extra.setpos(0);
    model.startdecode();
    model.resetmodel();

    verifyresult r;
    r.start = model.low;
    r.clean = true;
    uint32_t prevdist = 0;
    uint32_t position = 0;
    auto streambreak = [&] {
        out << "Stream break! - pos: " << position << std::endl;
        r.clean = false;
    };

    for (;;) {
        const int s = model.getcopy(merged);
        if (s < 0 || code.overrun() || merged.overrun()) {
            streambreak();
            break;
        }
        const uint32_t symbol = static_cast<uint32_t>(s);
        if (symbol == SYM_END)
            break;

        if (symbol < 256) {
            if (position >= n) {
                out << "Length break! - pos: " << position << std::endl;
                r.clean = false;
                break;
            }
            if (data[position] != symbol) {
                out << "Symbol break! - pos: " << position << std::endl;
                r.clean = false;
                break;
            }
            decoded[position++] = static_cast<uint8_t>(symbol);
            continue;
        }

        const matchfields m = readmatch(symbol, prevdist, extra, merged);
        if (extra.overrun() || merged.overrun()) {
            streambreak();
            break;
        }
        prevdist = m.distance;
        if (m.distance == 0 || m.distance > position) {
            out << "Distance break! - pos: " << position << "(leng,dist): " << m.length << ","
                << m.distance << std::endl;
            r.clean = false;
            break;
        }
        if (m.length > n - position) {
            out << "Length break! - pos: " << position << "(leng,dist): " << m.length << ","
                << m.distance << std::endl;
            r.clean = false;
            break;
        }
        for (uint32_t i = 0; i < m.length; ++i) {
            decoded[position] = decoded[position - m.distance];
            if (decoded[position] != data[position]) {
                out << "Copy break! - pos: " << position << "(leng,dist): " << m.length << ","
                    << m.distance << std::endl;
                r.clean = false;
                break;
            }
            ++position;
        }
    }

    r.decoded = position;
    out << "done." << std::endl;
    out << "   Decoded size: " << position << std::endl;
    out << "   Copmressed data size: " << (static_cast<uint64_t>(merged.pos()) + 7) / 8 << std::endl;
    return r;
}

}  // namespace incpack
