/*
 * Decodes the coded symbols in one loop, rebuilding the input in decoded while the consumed bits
 * gather in merged. A literal is checked and stored at once; a match symbol first takes its
 * remaining fields from extra, then copies earlier output. The streams are rewound and the model
 * restarted before the first symbol, since decoding has to begin from the encoder's initial state.
 */
#include "verify/verify.h"

#include "format/alphabet.h"
#include "format/fields.h"

namespace incpack {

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
    // Taken before the first getcopy, while low still holds just the initial code bits.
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
        // Tested before the symbol is used, so even SYM_END counts as a break if a stream has
        // overrun.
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

        // Every extra bit is copied into merged as it is read.
        const matchfields m = readmatchfields(symbol, prevdist, [&](uint32_t k) {
            return static_cast<uint32_t>(extra.copybits(static_cast<int>(k), merged));
        });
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
        // position never exceeds n, so this subtraction cannot wrap, whereas position + length
        // could. With n = 10 and position = 8, length 2 passes and 3 breaks.
        if (m.length > n - position) {
            out << "Length break! - pos: " << position << "(leng,dist): " << m.length << ","
                << m.distance << std::endl;
            r.clean = false;
            break;
        }
        // Copies one byte at a time, upwards, because source and target may overlap: distance 1
        // and length 4 repeat the last byte four times.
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
    // Rounds up to whole bytes: 17 bits give (17 + 7) / 8 = 3. The start bits are not in merged,
    // so they are not counted.
    reportsizes(out, position, (static_cast<uint64_t>(merged.pos()) + 7) / 8);
    return r;
}

void reportsizes(std::ostream& out, uint64_t decoded, uint64_t bytes) {
    out << "   Decoded size: " << decoded << std::endl;
    out << "   Copmressed data size: " << bytes << std::endl;
}

}  // namespace incpack
