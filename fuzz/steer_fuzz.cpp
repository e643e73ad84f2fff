// The steered parse, round trip: whatever the encoder codes, the self-check and the independent
// consumer must turn back into the payload; where it refuses, the refusal must be one it may
// make. The first byte picks the case:
//   0: the payload itself, through the whole compressor;
//   1: the payload followed by seeded random bytes (17000 to 33000 of them, so the model's
//      total passes the range and the greedy parse meets empty intervals), through the whole
//      compressor;
//   2: the payload coded from a fixed plan: the greedy tokens, each match changed as the next
//      input byte says (kept, shortened, split into literals, or a length-2 repeat of the last
//      distance at any distance where the data allows it);
//   3: as 1, through the whole compressor with such a plan (steered, or replaced by the greedy
//      parse where no parse near it codes).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "datagen/datagen.h"
#include "driver/pack.h"
#include "lz/matchfinder.h"
#include "lz/steer.h"
#include "oracle/consumer.h"
#include "verify/verify.h"

namespace {

using namespace incpack;

void check(bool ok) {
    if (!ok)
        std::abort();
}

void roundtrip(const std::vector<uint8_t>& d, const std::vector<token>* plan = nullptr) {
    std::ostringstream console;
    bitstream code, extra, merged;
    const packresult r =
        pack(d.data(), static_cast<uint32_t>(d.size()), console, {code, extra, merged}, {}, finderkind::fast, plan);
    if (r.status == packstatus::refused) {
        // Only past the guarantee, and only for one of the two causes, named.
        check(r.symbols >= 16098 && r.merged.empty());
        check(r.steer.cause == steercause::emptyinterval || r.steer.cause == steercause::tokenbudget);
        check(!describe(r.steer, static_cast<uint32_t>(d.size())).empty());
        return;
    }
    check(r.status == packstatus::clean);
    const oracle::consumed back = oracle::consume(r.start, r.merged);
    check(back.ok && back.bits == r.mergedbits && back.data == d);
}

// The greedy tokens, each match changed by the next choice byte.
std::vector<token> plan(const std::vector<uint8_t>& d, const uint8_t* choice, size_t nchoices) {
    const uint32_t n = static_cast<uint32_t>(d.size());
    chainfinder f;
    check(f.setup(d.data(), n));
    std::vector<token> out;
    size_t c = 0;
    uint32_t prevdist = 0;
    auto emit = [&](const token& t) {
        out.push_back(t);
        if (!t.literal())
            prevdist = t.dist;
    };
    for (uint32_t pos = 0; pos < n;) {
        const token m = f.findmatch(pos, std::min(MAXMATCH, n - pos));
        const uint8_t k = nchoices ? choice[c++ % nchoices] : 0;
        uint32_t covered = 1;
        const bool rep = prevdist != 0 && prevdist <= pos && pos + 1 < n && d[pos] == d[pos - prevdist] &&
                         d[pos + 1] == d[pos + 1 - prevdist];
        if (rep && k % 4 == 3) {
            emit({2, prevdist});  // SYM_REP2, at any distance
            covered = 2;
        } else if (m.len >= 2 && (m.len > 2 || m.dist <= MAXNEAR2) && k % 4 != 2) {
            const uint32_t len = k % 4 == 1 && m.len > 3 ? m.len - 1 - k / 4 % (m.len - 3) : m.len;
            emit({len, m.dist});
            covered = len;
        } else {
            emit({});
        }
        for (uint32_t i = 0; i < covered; ++i)
            f.chaininsert(pos + i);
        pos += covered;
    }
    return out;
}

void planned(const std::vector<uint8_t>& d, const std::vector<token>& p) {
    const uint32_t n = static_cast<uint32_t>(d.size());
    const streambounds b = bounds(n);
    std::vector<uint8_t> codebuf(b.code + 8), extrabuf(b.extra + 8), mergedbuf(b.merged + 8), decoded(n + 1);
    bitstream cs(codebuf.data(), static_cast<uint32_t>(codebuf.size()));
    bitstream es(extrabuf.data(), static_cast<uint32_t>(extrabuf.size()));
    bitstream ms(mergedbuf.data(), static_cast<uint32_t>(mergedbuf.size()));
    _freq model(NSYMBOLS);
    model.setstream(cs);
    model.resetmodel();
    model.resetcoder();
    const steerresult r = steerencode(d.data(), n, plansource(p), model, es);
    check(r.ok && r.refusals == 0 && r.symbols == p.size() + 1);  // far within the guarantee
    std::ostringstream console;
    const verifyresult v = verify(d.data(), n, model, cs, es, ms, decoded.data(), console);
    check(v.clean);
    mergedbuf.resize((ms.pos() + 7) / 8);
    const oracle::consumed back = oracle::consume(v.start, mergedbuf);
    check(back.ok && back.data == d && back.symbols.size() == p.size() + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096)
        return 0;
    const uint8_t mode = data[0] % 4;
    ++data;
    --size;
    std::vector<uint8_t> payload(data, data + size);
    switch (mode) {
    case 0:
        roundtrip(payload);
        break;
    case 1:
    case 3: {
        uint32_t seed = 0;
        for (size_t i = 0; i < std::min<size_t>(size, 4); ++i)
            seed = seed * 256 + data[i];
        const std::vector<uint8_t> more = datagen::randombytes(17000 + (seed % 16001), seed);
        payload.insert(payload.end(), more.begin(), more.end());
        if (mode == 1) {
            roundtrip(payload);
        } else {
            const std::vector<token> p = plan(payload, data, size);
            roundtrip(payload, &p);
        }
        break;
    }
    default: {
        // The first half is the payload, the second the choices.
        payload.resize(size - size / 2);
        planned(payload, plan(payload, data + payload.size(), size / 2));
        break;
    }
    }
    return 0;
}
