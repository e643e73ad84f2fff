/*
 * Derives from a decoded file the limits a decoding routine must meet, checks the entries of
 * ROUTINES against them, and reports both as text.
 */
#include "decoders/info.h"

namespace incpack {

demands demandsof(const unpacked& u) {
    demands d;
    d.format = u.format;
    d.size = u.data.size();
    if (u.format == 2) {
        d.longest = u.decoded2.longest;
    } else {
        // Each count starts at 1 and grows only after its symbol is decoded, hence the minus 1:
        // with 288 symbols in the alphabet, the tenth is coded at 288 + 10 - 1 = 297.
        d.total = NSYMBOLS + u.decoded.symbols - 1;  // the total the last symbol is coded at
        // A fixed bound, not a measured length: a routine with a smaller maxmatch is turned down
        // even when this data's matches are short.
        d.longest = MAXMATCH;
    }
    return d;
}

// Limits are inclusive, so data exactly at a routine's maximum still fits.
bool takes(const routine& r, const demands& d) {
    return r.format == d.format && d.size <= r.maxsize && d.total <= r.maxtotal && d.longest <= r.maxmatch;
}

std::string describeinfo(const unpacked& u) {
    const demands d = demandsof(u);
    std::string s = "format: " + std::to_string(u.format) + "\n";
    if (u.format == 2)
        s += "R: " + std::to_string(u.decoded2.r) + "\n";
    s += "data bytes: " + std::to_string(u.databytes) + "\n" +
         "decoded size: " + std::to_string(d.size) + "\n";
    if (u.format == 2) {
        s += "tokens: " + std::to_string(u.decoded2.tokens) + " (" + std::to_string(u.decoded2.rep) +
             " repeats)\n" +
             "longest match: " + std::to_string(d.longest) + "\n" +
             "bits read: " + std::to_string(u.decoded2.bits) + "\n";
    } else {
        s += "symbols: " + std::to_string(u.decoded.symbols) + "\n" +
             "largest total: " + std::to_string(d.total) + "\n" +
             "bits read: " + std::to_string(u.decoded.bits) + "\n";
    }
    std::string names;
    for (const routine& r : ROUTINES)
        if (takes(r, d))
            names += (names.empty() ? "" : ", ") + std::string(r.name);
    return s + "routines: " + (names.empty() ? "none" : names) + "\n";
}

}  // namespace incpack
