#include "driver/pack.h"

#include <algorithm>
#include <new>

#include "arith/freq.h"
#include "format/alphabet.h"
#include "lz/bintree.h"
#include "lz/matchfinder.h"
#include "lz/steer.h"
#include "verify/verify.h"

namespace incpack {

// Worst cases. A run codes at most min(n + 1, MAXSYMBOLS) symbols (one per token, at most one
// token per byte, plus SYM_END; the model's bound stops it at MAXSYMBOLS).
// - Code: a coded symbol's interval is at least 1 wide, and renormalising from 1 to above
//   QUARTER takes at most 15 doublings, one bit each; the flush adds 15 and held bits are
//   counted at the step that made them. So code bits <= 15 * symbols + 15.
// - Extra: at most 25 bits per token (7 length bits, the 4-bit field, 14 distance bits), and at
//   most 6 bits per byte covered (a length-3 match with a 14-bit distance: 18 bits for 3 bytes).
// - Merged: every code bit after the first 15 and every extra bit, once each.
streambounds bounds(uint32_t n) {
    const uint64_t symbols = std::min<uint64_t>(uint64_t{n} + 1, MAXSYMBOLS);
    const uint64_t codebits = 15 * symbols + 15;
    const uint64_t extrabits = std::min<uint64_t>(25 * (symbols - 1), 6 * uint64_t{n});
    auto bytes = [](uint64_t bits) { return static_cast<uint32_t>((bits + 7) / 8); };
    return {bytes(codebits), bytes(extrabits), bytes(codebits - 15 + extrabits)};
}

std::vector<uint8_t>* newbuffer(std::vector<uint8_t>& v, uint32_t size) {
    try {
        v.assign(std::max<uint32_t>(size, 1), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &v;
}

void reportstart(std::ostream& console, uint32_t n) {
    console << " \xFE Filesize: " << static_cast<int32_t>(n) << std::endl;
    console << " \xFE Compression in progress..." << std::flush;
}

void checkandmerge(const uint8_t* data, uint32_t n, _freq& model, packstreams streams, std::ostream& console,
                   packresult& r) {
    const streambounds b = bounds(n);
    std::vector<uint8_t> decoded;
    if (!newbuffer(decoded, n) || !newbuffer(r.merged, b.merged)) {
        r.merged.clear();
        r.status = packstatus::nomemory;
        return;
    }
    streams.merged.attach(r.merged.data(), b.merged);
    const verifyresult v =
        verify(data, n, model, streams.code, streams.extra, streams.merged, decoded.data(), console);
    r.start = v.start;
    r.decoded = v.decoded;
    r.mergedbits = streams.merged.pos();
    r.merged.resize(std::min<size_t>((uint64_t{r.mergedbits} + 7) / 8, b.merged));
    r.status = v.clean ? packstatus::clean : packstatus::broken;
}

namespace {

struct detach {
    packstreams& s;
    ~detach() {
        s.code.attach(nullptr, 0);
        s.extra.attach(nullptr, 0);
        s.merged.attach(nullptr, 0);
    }
};

}  // namespace

packresult pack(const uint8_t* data, uint32_t n, std::ostream& console, packstreams streams,
                const std::function<void()>& between, finderkind finder,
                const std::vector<token>* plan) {
    packresult r;
    const streambounds b = bounds(n);
    std::vector<uint8_t> codebuf, extrabuf;
    bintreefinder fast;
    chainfinder reference;
    const bool useref = finder == finderkind::reference;
    if (!newbuffer(codebuf, b.code) || !newbuffer(extrabuf, b.extra) ||
        !(useref ? reference.setup(data, n) : fast.setup(data, n)))
        return r;

    detach restore{streams};
    streams.code.attach(codebuf.data(), b.code);
    streams.code.setpos(0);
    streams.extra.attach(extrabuf.data(), b.extra);
    streams.extra.setpos(0);

    reportstart(console, n);

    _freq model(NSYMBOLS);
    if (!model.hastable())
        return r;
    model.setstream(streams.code);
    model.resetmodel();
    model.resetcoder();

    // The greedy parse, steered around any symbol the coder cannot code.
    const steerresult parsed =
        plan ? (useref ? steerplan(data, n, *plan, reference, model, streams.extra)
                       : steerplan(data, n, *plan, fast, model, streams.extra))
             : (useref ? steerencode(data, n, greedysource(reference, n), model, streams.extra)
                       : steerencode(data, n, greedysource(fast, n), model, streams.extra));
    fast.release();
    reference.release();
    r.steer = parsed;
    r.symbols = parsed.symbols;
    if (!parsed.ok) {
        console << "failed." << std::endl;
        r.status = packstatus::refused;
        r.refusedat = parsed.pos;
        return r;
    }
    r.codebits = streams.code.pos();
    r.extrabits = streams.extra.pos();
    if (between)
        between();
    checkandmerge(data, n, model, streams, console, r);
    return r;
}

packresult pack(const uint8_t* data, uint32_t n, std::ostream& console) {
    return pack(data, n, console, {codestream, extrastream, mergedstream});
}

}  // namespace incpack
