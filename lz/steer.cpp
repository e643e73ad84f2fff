#include "lz/steer.h"

#include <array>
#include <sstream>

#include "lz/matchlength.h"
#include "lz/tokencode.h"

namespace incpack {

namespace {

// Known matches are kept for this many positions back from the furthest one passed: enough for
// every change a search may make (backbytes) plus the longest token past the refused symbol.
constexpr uint32_t RINGBITS = 16;
constexpr uint32_t RING = 1u << RINGBITS;
static_assert(RING >= WINDOW + MAXMATCH + 1);

// One coded token and the encoder's whole state before it.
struct step {
    uint32_t pos;
    token t;
    uint32_t symbol;
    uint32_t prevdist;
    uint32_t range;
    uint32_t pending;
    uint32_t bitcount;
    uint16_t low;
    uint32_t codepos;
    uint32_t extrapos;
};

struct alternatives {
    std::array<token, 6> t{};
    uint32_t count = 0;
    void add(const token& x) {
        for (uint32_t i = 0; i < count; ++i)
            if (t[i] == x)
                return;
        if (count < t.size())
            t[count++] = x;
    }
};

class steerer {
public:
    steerer(const uint8_t* d, uint32_t size, const steersource& s, _freq& m, bitstream& e,
            const steerlimits& l)
        : data(d), n(size), source(s), model(m), code(*m.stream), extra(e), lim(l),
          anyrep(s.plan != nullptr), ring(RING) {
        lim.backbytes = std::min(lim.backbytes, WINDOW);
        lim.backtokens = std::max(lim.backtokens, 1u);
        workcap = uint64_t{lim.workpertoken} * std::min(n + 1, MAXSYMBOLS) + lim.workbase;
    }

    steerresult run();

private:
    // --- the state -------------------------------------------------------------------------
    step snapshot(uint32_t at, const token& t, uint32_t symbol) const {
        return {at,           t,          symbol,      prevdist,   model.range,
                model.pending, model.bitcount, model.low, code.pos(), extra.pos()};
    }
    void restore(const step& s) {
        pos = s.pos;
        prevdist = s.prevdist;
        model.range = s.range;
        model.pending = s.pending;
        model.bitcount = s.bitcount;
        model.low = s.low;
        code.setpos(s.codepos);
        extra.setpos(s.extrapos);
    }
    // Takes back every token from index i on; the state becomes the one before path[i].
    void undo(size_t i) {
        if (path.size() <= i)
            return;
        const step first = path[i];
        while (path.size() > i) {
            model.downdate(path.back().symbol);
            path.pop_back();
            --coded;
            ++result.work;
        }
        restore(first);
    }

    // --- known matches ---------------------------------------------------------------------
    token& known(uint32_t q) { return ring[q & (RING - 1)]; }
    // The source's match at the furthest position, the first time the parse gets there.
    void fetch(uint32_t q) {
        token m;
        if (source.plan) {
            // The plan's token that starts at or covers q, cut to what is left of it.
            const size_t k = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), q) -
                                                 starts.begin()) - 1;
            const token& t = (*source.plan)[k];
            if (!t.literal() && starts[k] + t.len - q >= 2)
                m = {starts[k] + t.len - q, t.dist};
        } else {
            m = source.search(q);
        }
        known(q) = m;
        filled = q + 1;
    }
    // The positions a coded token covers get, the first time they are passed, the rest of it.
    void fillcovered(uint32_t at, const token& t) {
        const uint32_t end = at + cover(t);
        for (uint32_t q = std::max(filled, at + 1); q < end; ++q)
            known(q) = t.literal() || at + t.len - q < 2 ? token{} : token{at + t.len - q, t.dist};
        filled = std::max(filled, end);
    }

    // --- the rule --------------------------------------------------------------------------
    // A match the source's parse may take at a last distance of pd.
    bool allowed(const token& t, uint32_t pd) const {
        if (t.literal())
            return true;
        if (t.len < 2)
            return false;
        if (t.len == 2 && t.dist > MAXNEAR2 && !(anyrep && t.dist == pd))
            return false;
        return codable(t, pd);
    }
    // The token at q: the old parse's token where one starts at q (during a search), else the
    // known match under the rule.
    token next(uint32_t q) {
        if (replaying) {
            auto it = std::lower_bound(old.begin(), old.end(), q,
                                       [](const step& s, uint32_t v) { return s.pos < v; });
            if (it != old.end() && it->pos == q && allowed(it->t, prevdist))
                return it->t;
        }
        const token m = known(q);
        const token t{m.len, m.dist};
        return m.len >= 2 && allowed(t, prevdist) ? t : token{};
    }

    // --- coding ----------------------------------------------------------------------------
    // Codes t at pos; false (nothing changed) when the coder cannot code its symbol now.
    bool codeat(const token& t) {
        const uint32_t symbol = tokensymbol(t, data[pos], prevdist);
        if (!codable(t, prevdist) || !model.cancode(symbol)) {
            failsymbol = symbol;
            return false;
        }
        path.push_back(snapshot(pos, t, symbol));
        if (!model.put(symbol)) {
            path.pop_back();  // cannot happen after cancode
            return false;
        }
        puttokenfields(extra, t, prevdist);
        if (!t.literal())
            prevdist = t.dist;
        fillcovered(pos, t);
        pos += cover(t);
        ++coded;
        return true;
    }
    bool codeend() {
        failsymbol = SYM_END;
        if (!model.put(SYM_END))
            return false;
        ended = true;
        ++coded;
        return true;
    }
    // Codes the parse on from pos until it has coded past target (SYM_END for target n).
    bool reparse(uint32_t target) {
        for (;;) {
            if (target < n && pos > target)
                return true;
            if (pos == n)
                return codeend();
            if (!codeat(next(pos)))
                return false;
            ++result.work;
        }
    }

    alternatives alternativesof(const step& s) const;
    bool search(uint32_t depth, size_t lo, uint32_t target);
    bool replay(size_t lo, const step& from);
    bool steer(uint32_t target);
    bool checkplan();
    void trim() {
        if (path.size() > 2 * size_t{lim.backtokens} + 64)
            path.erase(path.begin(), path.end() - lim.backtokens);
    }

    const uint8_t* data;
    const uint32_t n;
    const steersource& source;
    _freq& model;
    bitstream& code;
    bitstream& extra;
    steerlimits lim;
    const bool anyrep;  // length 2 may repeat the last distance at any distance

    std::vector<token> ring;
    uint32_t filled = 0;  // positions 0 .. filled - 1 have a known match
    std::vector<uint32_t> starts;  // a plan's token starts

    uint32_t pos = 0;
    uint32_t prevdist = 0;
    bool ended = false;
    uint32_t coded = 0;  // symbols coded
    uint32_t failsymbol = 0;
    std::vector<step> path;  // the tokens coded, the latest last; older ones dropped

    // The current search.
    std::vector<step> old;  // the parse before it, from the first token it may change
    bool replaying = false;
    uint32_t attemptsleft = 0;
    uint64_t workcap = 0;

    steerresult result;
};

alternatives steerer::alternativesof(const step& s) const {
    alternatives a;
    const uint32_t q = s.pos;
    const uint32_t pd = s.prevdist;
    if (!s.t.literal()) {
        a.add({});
        for (uint32_t l = s.t.len - 1; l >= 2 && l + 3 >= s.t.len; --l)
            if (allowed({l, s.t.dist}, pd))
                a.add({l, s.t.dist});
        return a;
    }
    // A literal: the match at the last distance, at its full length and at two bytes.
    if (pd != 0 && pd <= q && q + 1 < n) {
        const uint32_t l = matchlength(data + q, data + q - pd, 0, std::min(MAXMATCH, n - q));
        if (l >= 2) {
            if (allowed({l, pd}, pd))
                a.add({l, pd});
            if (l > 2 && allowed({2, pd}, pd))
                a.add({2, pd});
        }
    }
    return a;
}

// Tries changing one of the tokens from index lo up to the one that failed (at pos, not yet
// coded), nearest first; with depth > 1, a change is followed by a further change after it.
bool steerer::search(uint32_t depth, size_t lo, uint32_t target) {
    const size_t top = path.size();
    const step failing = snapshot(pos, pos < n ? next(pos) : token{}, 0);
    for (size_t i = top + 1; i-- > lo;) {
        const step s = i == top ? failing : path[i];
        if (i == top && pos == n)
            continue;  // SYM_END has no other code
        const alternatives a = alternativesof(s);
        for (uint32_t k = 0; k < a.count; ++k) {
            if (attemptsleft == 0 || result.work > workcap)
                return false;
            --attemptsleft;
            ++result.attempts;
            undo(i);
            if (i == top)
                restore(failing);
            if (!codeat(a.t[k]))
                continue;
            ++result.work;
            if (reparse(target))
                return true;
            if (depth > 1 && search(depth - 1, i + 1, target))
                return true;
        }
    }
    return false;
}

// Takes back every token from index lo on and codes the parse before the search (old) again
// from the state before its first token, from: the same tokens from the same state, so the
// coder takes each of them as it did. Should it refuse one, the state is not that parse's, and
// no search may go on from it: false.
bool steerer::replay(size_t lo, const step& from) {
    undo(lo);
    restore(from);
    for (const step& s : old) {
        if (!codeat(s.t))
            return false;
        ++result.work;
    }
    return true;
}

// The symbol at target (SYM_END for n) cannot be coded after the tokens coded so far:
// searches for a parse that codes past it. On success the state is after that parse's token
// covering target, or after SYM_END.
bool steerer::steer(uint32_t target) {
    const size_t top = path.size();
    size_t lo = top > lim.backtokens ? top - lim.backtokens : 0;
    while (lo < top && path[lo].pos + lim.backbytes < target)
        ++lo;
    old.assign(path.begin() + static_cast<std::ptrdiff_t>(lo), path.end());
    attemptsleft = lim.attempts;
    replaying = true;
    const step start = snapshot(pos, {}, 0);
    bool found = false;
    for (uint32_t depth = 1; depth <= lim.depth; ++depth) {
        // Back to the parse as it was before the search, which fails at target again.
        if (depth > 1 && !replay(lo, lo < top ? old.front() : start))
            break;
        found = search(depth, lo, target);
        if (found || attemptsleft == 0 || result.work > workcap)
            break;
    }
    replaying = false;
    old.clear();
    if (found)
        ++result.refusals;
    return found;
}

bool steerer::checkplan() {
    uint32_t at = 0;
    uint32_t pd = 0;
    starts.clear();
    starts.reserve(source.plan->size());
    for (const token& t : *source.plan) {
        if (at >= n)
            return false;
        starts.push_back(at);
        if (!t.literal()) {
            if (!codable(t, pd) || !allowed(t, pd) || t.dist > at || t.len > n - at ||
                matchlength(data + at, data + at - t.dist, 0, t.len) != t.len)
                return false;
            pd = t.dist;
        }
        at += cover(t);
    }
    return at == n;
}

steerresult steerer::run() {
    if (source.plan ? !checkplan() : !source.search) {
        result.cause = steercause::badplan;
        return result;
    }
    auto refuse = [&](uint32_t at, uint32_t symbol, uint32_t total) {
        result.ok = false;
        result.pos = at;
        result.symbol = symbol;
        result.total = total;
        result.cause = total > MAXTOTAL ? steercause::tokenbudget : steercause::emptyinterval;
        return result;
    };
    while (!ended) {
        if (pos < n && pos == filled)
            fetch(pos);
        if (pos < n ? codeat(next(pos)) : codeend()) {
            trim();
            continue;
        }
        // The symbol cannot be coded now. With the total at its bound no parse with as many
        // tokens or more can code it.
        const uint32_t at = pos;
        const uint32_t symbol = failsymbol;
        const uint32_t total = model.total();
        const uint32_t before = coded;
        if (total > MAXTOTAL || !steer(at)) {
            result.symbols = before;
            return refuse(at, symbol, total);
        }
    }
    model.flush();
    result.symbols = coded;
    result.ok = true;
    result.pos = n;
    return result;
}

}  // namespace

steerresult steerencode(const uint8_t* data, uint32_t n, const steersource& source, _freq& model,
                        bitstream& extra, const steerlimits& limits) {
    if (!model.stream || !model.hastable())
        return {};
    steerer s(data, n, source, model, extra, limits);
    return s.run();
}

std::string describe(const steerresult& r, uint32_t n) {
    std::ostringstream out;
    switch (r.cause) {
    case steercause::emptyinterval:
        out << "symbol " << r.symbol;
        if (r.symbol == SYM_END)
            out << " (the end)";
        else if (r.symbol < 256)
            out << " (a literal)";
        out << " at byte " << r.pos << " of " << n << " has an empty interval at total " << r.total
            << ", and no nearby parse avoids it";
        break;
    case steercause::tokenbudget:
        out << "the input needs more than " << MAXSYMBOLS - 1 << " tokens: at byte " << r.pos
            << " of " << n << " the model's total would pass " << MAXTOTAL;
        break;
    case steercause::badplan:
        out << "the token plan is not a parse of the " << n << " bytes";
        break;
    case steercause::none:
        break;
    }
    return out.str();
}

}  // namespace incpack
