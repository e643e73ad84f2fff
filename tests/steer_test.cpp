// The steered encoder: the same bits as the greedy parse wherever that codes every symbol; the
// inputs it refuses coded by a nearby parse, exactly, with the coder's state taken back on the
// way; fixed plans; the bounds of the search; and the refusals, with their wording.
#include "lz/steer.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "decoders/unpack.h"
#include "driver/pack.h"
#include "lz/bestparse.h"
#include "lz/greedyplan.h"
#include "lz/bintree.h"
#include "lz/matchfinder.h"
#include "lz/parse.h"
#include "oracle/consumer.h"
#include "steer_data.h"
#include "verify/incfile.h"
#include "verify/verify.h"

namespace incpack {
namespace {

using datagen::kind;

uint32_t size32(const std::vector<uint8_t>& d) { return static_cast<uint32_t>(d.size()); }

// The two streams and the model of one encoding.
struct coded {
    std::vector<uint8_t> code, extra;
    uint32_t codebits = 0, extrabits = 0;
};

struct encoder {
    explicit encoder(uint32_t n)
        : codebuf(bounds(n).code), extrabuf(std::max<uint32_t>(bounds(n).extra, 1)),
          cs(codebuf.data(), static_cast<uint32_t>(codebuf.size())),
          es(extrabuf.data(), static_cast<uint32_t>(extrabuf.size())), model(NSYMBOLS) {
        model.setstream(cs);
        model.resetmodel();
        model.resetcoder();
    }
    coded result() {
        EXPECT_FALSE(cs.overrun());
        EXPECT_FALSE(es.overrun());
        coded c;
        c.codebits = cs.pos();
        c.extrabits = es.pos();
        c.code.assign(codebuf.begin(), codebuf.begin() + (c.codebits + 7) / 8);
        c.extra.assign(extrabuf.begin(), extrabuf.begin() + (c.extrabits + 7) / 8);
        // Bits past the end of a stream belong to no code.
        if (c.codebits % 8)
            c.code.back() &= static_cast<uint8_t>((1u << (c.codebits % 8)) - 1);
        if (c.extrabits % 8)
            c.extra.back() &= static_cast<uint8_t>((1u << (c.extrabits % 8)) - 1);
        return c;
    }
    std::vector<uint8_t> codebuf, extrabuf;
    bitstream cs, es;
    _freq model;
};

template <class Finder>
std::pair<steerresult, coded> steered(const std::vector<uint8_t>& d, const steerlimits& lim = {}) {
    encoder e(size32(d));
    Finder f;
    EXPECT_TRUE(f.setup(d.data(), size32(d)));
    const steerresult r = steerencode(d.data(), size32(d), greedysource(f, size32(d)), e.model, e.es, lim);
    return {r, e.result()};
}

std::pair<steerresult, coded> planned(const std::vector<uint8_t>& d, const std::vector<token>& plan) {
    encoder e(size32(d));
    const steerresult r = steerencode(d.data(), size32(d), plansource(plan), e.model, e.es);
    return {r, e.result()};
}

std::pair<parseresult, coded> greedy(const std::vector<uint8_t>& d) {
    encoder e(size32(d));
    bintreefinder f;
    EXPECT_TRUE(f.setup(d.data(), size32(d)));
    const parseresult r = parse(d.data(), size32(d), f, e.model, e.es);
    return {r, e.result()};
}

// Packs d with the whole compressor and checks it three ways: the self-check, the independent
// consumer and incunpack's decoder (the text of comp.inc).
packresult packexactly(const std::vector<uint8_t>& d, finderkind finder = finderkind::fast) {
    std::ostringstream console;
    bitstream code, extra, merged;
    const packresult r = pack(d.data(), size32(d), console, {code, extra, merged}, {}, finder);
    EXPECT_EQ(r.status, packstatus::clean) << describe(r.steer, size32(d));
    if (r.status != packstatus::clean)
        return r;
    const oracle::consumed back = oracle::consume(r.start, r.merged);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.bits, r.mergedbits);
    EXPECT_TRUE(back.data == d);
    const unpacked u = unpacktext(formatinc(r.start, r.merged.data(), static_cast<uint32_t>(r.merged.size())));
    EXPECT_TRUE(u.ok) << u.message;
    EXPECT_TRUE(u.data == d);
    return r;
}

// The self-check over the two streams of an encoding, then the independent consumer over the
// merged bits: both must give d back.
void decodesexactly(const std::vector<uint8_t>& d, coded c) {
    const uint32_t n = size32(d);
    c.code.resize(bounds(n).code + 8);
    c.extra.resize(bounds(n).extra + 8);
    bitstream cs(c.code.data(), static_cast<uint32_t>(c.code.size()));
    bitstream es(c.extra.data(), static_cast<uint32_t>(c.extra.size()));
    std::vector<uint8_t> merged(bounds(n).merged + 8), decoded(n + 1);
    bitstream ms(merged.data(), static_cast<uint32_t>(merged.size()));
    _freq model(NSYMBOLS);
    model.setstream(cs);
    std::ostringstream console;
    const verifyresult v = verify(d.data(), n, model, cs, es, ms, decoded.data(), console);
    EXPECT_TRUE(v.clean) << console.str();
    merged.resize((ms.pos() + 7) / 8);
    const oracle::consumed back = oracle::consume(v.start, merged);
    EXPECT_TRUE(back.ok);
    EXPECT_TRUE(back.data == d);
}

// ---- the default run --------------------------------------------------------------------------

TEST(Steer, TheSameBitsAsTheGreedyParseWhereverItCodes) {
    // Inputs greedy codes, below and far past a total of 16385: no search, the same symbols and
    // every bit of both streams the same, with either finder.
    const struct {
        const char* name;
        std::function<std::vector<uint8_t>()> make;
    } cases[] = {
        {"empty", [] { return std::vector<uint8_t>{}; }},
        {"one byte", [] { return std::vector<uint8_t>{'x'}; }},
        {"abcabcabcd", [] { return std::vector<uint8_t>{'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'd'}; }},
        {"text", [] { return datagen::textbytes(60000, 3); }},
        {"random", [] { return datagen::randombytes(12000, 4); }},
        {"equal", [] { return datagen::make(kind::equal, 40000, 5); }},
        {"period3", [] { return datagen::make(kind::period3, 30000, 6); }},
        {"runs", [] { return datagen::runsbytes(50000, 7); }},
        {"audio", [] { return datagen::audiobytes(12000, 8); }},
        {"many tokens", [] { return datagen::letterwords(60000, 6); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> d = c.make();
        const auto [g, want] = greedy(d);
        ASSERT_TRUE(g.ok);
        const auto [s, got] = steered<bintreefinder>(d);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.refusals, 0u);
        EXPECT_EQ(s.attempts, 0u);
        EXPECT_EQ(s.symbols, g.symbols);
        EXPECT_EQ(got.codebits, want.codebits);
        EXPECT_EQ(got.extrabits, want.extrabits);
        EXPECT_TRUE(got.code == want.code);
        EXPECT_TRUE(got.extra == want.extra);
        if (d.size() <= 40000) {
            const auto [sr, ref] = steered<chainfinder>(d);
            EXPECT_TRUE(ref.code == want.code && ref.extra == want.extra);
        }
    }
}

// ---- inputs the greedy parse refuses ----------------------------------------------------------

TEST(Steer, InputsTheGreedyParseRefusesArePackedExactly) {
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        uint32_t greedyrefuses;  // where the greedy parse's coder refuses
    } cases[] = {
        // A match symbol seen for the first time.
        {"random 64 KB", datagen::randombytes(65536, 2024), 32306},
        {"0xFF first at 92000", testing::latebyte92000(), 92000},
        {"random 70000, at the end", datagen::make(kind::random, 70000, 47), 70000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [g, unused] = greedy(c.data);
        ASSERT_FALSE(g.ok);
        EXPECT_EQ(g.pos, c.greedyrefuses);
        const packresult fast = packexactly(c.data);
        EXPECT_GE(fast.steer.refusals, 1u);
        EXPECT_LE(fast.steer.attempts, 3 * steerlimits{}.attempts * fast.steer.refusals);
        if (c.data.size() <= 70000 && c.greedyrefuses != 92000) {
            // Both finders give the same answers, so the same search and the same bits.
            const packresult ref = packexactly(c.data, finderkind::reference);
            EXPECT_TRUE(ref.merged == fast.merged);
            EXPECT_EQ(ref.steer.attempts, fast.steer.attempts);
        }
    }
}

TEST(Steer, AllSixtyRandomPayloadsOfTheLimitsSetPack) {
    // The first seed of each size of bench/LIMITS.md's set; the script runs all twelve.
    for (uint32_t kb : {40u, 64u, 100u, 125u, 130u}) {
        SCOPED_TRACE(kb);
        packexactly(datagen::randombytes(size_t{kb} * 1000, 1));
    }
}

TEST(Steer, UndoingATokenGivesBackTheCountsExactly) {
    _freq m(NSYMBOLS);
    m.resetmodel();
    const std::vector<uint32_t> before(m.cum, m.cum + NSYMBOLS + 1);
    for (uint32_t s : {0u, 97u, 256u, 287u, 97u})
        m.update(s);
    for (uint32_t s : {97u, 287u, 256u, 97u, 0u})
        m.downdate(s);
    EXPECT_EQ(std::vector<uint32_t>(m.cum, m.cum + NSYMBOLS + 1), before);
    m.downdate(NSYMBOLS);  // out of range: nothing
    EXPECT_EQ(std::vector<uint32_t>(m.cum, m.cum + NSYMBOLS + 1), before);
}

// ---- refusals ---------------------------------------------------------------------------------

TEST(Steer, AForcedParseOfAFailingLengthIsRefused) {
    // No pair of bytes repeats: every token is a literal, there is no other parse, and at this
    // length SYM_END has an empty interval.
    const std::vector<uint8_t> all = testing::nopairrepeats(65537);
    std::set<uint32_t> pairs;
    for (size_t i = 0; i + 1 < all.size(); ++i)
        EXPECT_TRUE(pairs.insert(all[i] * 256u + all[i + 1]).second) << i;
    const std::vector<uint8_t> d = testing::uncodable(60000);
    ASSERT_FALSE(d.empty());
    const uint32_t n = size32(d);
    const auto [r, unused] = steered<bintreefinder>(d);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.cause, steercause::emptyinterval);
    EXPECT_EQ(r.symbol, SYM_END);
    EXPECT_EQ(r.pos, n);
    EXPECT_EQ(r.total, NSYMBOLS + n);
    EXPECT_EQ(r.symbols, n);
    EXPECT_EQ(describe(r, n), "symbol 256 (the end) at byte " + std::to_string(n) + " of " + std::to_string(n) +
                                  " has an empty interval at total " + std::to_string(NSYMBOLS + n) +
                                  ", and no nearby parse avoids it");
}

TEST(Steer, AByteZeroFirstUsedPastATotalOf32768HasNoCode) {
    // Symbol 0's interval runs from 0 to range * count / total: with its count of one and a
    // total above 32768 it is empty for every range, so no parse with that many tokens before
    // it codes it. The search gives up within its bounds and names the symbol.
    std::vector<uint8_t> d = datagen::letterwords(100000, 8);
    d[95000] = 0;
    const auto [r, unused] = steered<bintreefinder>(d);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.cause, steercause::emptyinterval);
    EXPECT_EQ(r.symbol, 0u);
    EXPECT_EQ(r.pos, 95000u);
    EXPECT_GT(r.total, 32768u);
    EXPECT_LE(r.attempts, steerlimits{}.attempts);
}

TEST(Steer, MoreTokensThanTheTotalCanCountAreRefusedAtOnce) {
    // Random bytes: nearly one token per byte, more than the 130783 a code can hold.
    const std::vector<uint8_t> d = datagen::randombytes(134000, 3);
    const auto [r, unused] = steered<bintreefinder>(d);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.cause, steercause::tokenbudget);
    EXPECT_EQ(r.total, MAXTOTAL + 1);
    EXPECT_EQ(r.symbols, MAXSYMBOLS);
    EXPECT_EQ(describe(r, 134000), "the input needs more than 130783 tokens: at byte " + std::to_string(r.pos) +
                                       " of 134000 the model's total would pass 131071");
}

TEST(Steer, TheSearchStaysWithinItsBounds) {
    // No alternative allowed: the first symbol the greedy parse cannot code is refused where it
    // is, naming it. With a few allowed, the search tries no more.
    const std::vector<uint8_t> d = datagen::randombytes(65536, 2024);
    steerlimits none;
    none.attempts = 0;
    const auto [r0, u0] = steered<bintreefinder>(d, none);
    EXPECT_FALSE(r0.ok);
    EXPECT_EQ(r0.cause, steercause::emptyinterval);
    EXPECT_EQ(r0.pos, 32306u);
    EXPECT_EQ(r0.symbols, 32130u);
    EXPECT_EQ(r0.attempts, 0u);
    steerlimits few;
    few.attempts = 2;
    few.depth = 1;
    const auto [r2, u2] = steered<bintreefinder>(d, few);
    EXPECT_LE(r2.attempts, 2u * (r2.refusals + 1));
    steerlimits nowork;
    nowork.workpertoken = 0;
    nowork.workbase = 0;
    const auto [rw, uw] = steered<bintreefinder>(d, nowork);
    EXPECT_FALSE(rw.ok);
    EXPECT_LE(rw.work, 400u);  // one attempt's tokens at most
}

// ---- a fixed plan -----------------------------------------------------------------------------

TEST(SteerPlan, TheGreedyTokensAsAPlanGiveTheGreedyBits) {
    for (const auto& d : {datagen::textbytes(30000, 2), datagen::letterwords(40000, 3)}) {
        const auto [g, want] = greedy(d);
        ASSERT_TRUE(g.ok);
        const auto [r, got] = planned(d, greedyplan(d.data(), size32(d)));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.refusals, 0u);
        EXPECT_TRUE(got.code == want.code && got.extra == want.extra);
    }
}

TEST(SteerPlan, APlanIsSteeredAroundWhatItCannotCode) {
    // The greedy tokens of an input whose greedy parse is refused: the plan is steered and the
    // code decodes exactly.
    const std::vector<uint8_t> d = datagen::randombytes(65536, 2024);
    const auto [r, c] = planned(d, greedyplan(d.data(), size32(d)));
    ASSERT_TRUE(r.ok) << describe(r, size32(d));
    EXPECT_GE(r.refusals, 1u);
    decodesexactly(d, c);
}

TEST(SteerPlan, RepeatsOfTheLastDistanceAtAnyDistanceAndBadPlans) {
    // 600 fresh bytes, 40 of them again at distance 600, 560 fresh ones and the first two of
    // the copy again at distance 600: the plan codes them as SYM_REP2 at distance 600.
    datagen::planned p(11);
    p.fresh(600);
    p.copy(600, 40);
    p.fresh(560);
    p.copy(600, 2);
    p.fresh(10);
    const std::vector<uint8_t>& d = p.data;
    std::vector<token> plan;
    for (uint32_t i = 0; i < 600; ++i)
        plan.push_back({});
    plan.push_back({40, 600});
    for (uint32_t i = 0; i < 560; ++i)
        plan.push_back({});
    plan.push_back({2, 600});  // SYM_REP2 at distance 600: only the plan may
    for (uint32_t i = 0; i < 10; ++i)
        plan.push_back({});
    const auto [r, c] = planned(d, plan);
    ASSERT_TRUE(r.ok);
    decodesexactly(d, c);
    // The symbols, read back with the model alone.
    _freq model(NSYMBOLS);
    std::vector<uint8_t> code = c.code, extra = c.extra;
    code.resize(code.size() + 8);
    extra.resize(extra.size() + 8);
    bitstream cs(code.data(), static_cast<uint32_t>(code.size()));
    bitstream es(extra.data(), static_cast<uint32_t>(extra.size()));
    model.setstream(cs);
    cs.setpos(0);
    model.startdecode();
    model.resetmodel();
    std::vector<uint32_t> symbols;
    for (int s = 0; s != static_cast<int>(SYM_END);) {
        s = model.get();
        ASSERT_GE(s, 0);
        symbols.push_back(static_cast<uint32_t>(s));
    }
    ASSERT_EQ(symbols.size(), plan.size() + 1);
    EXPECT_EQ(symbols[600], SYM_LONG + 4u);  // 40 = 16 + 16 + 8
    EXPECT_EQ(symbols[600 + 1 + 560], SYM_REP2);

    // Plans that are not a parse of the data are refused before anything is coded.
    const std::vector<std::vector<token>> bad = {
        {},                                          // covers nothing
        std::vector<token>(d.size() + 1),            // past the end
        [&] { auto b = plan; b[600] = {40, 599}; return b; }(),  // not a repeat there
        [&] { auto b = plan; b[600] = {40, 0}; return b; }(),    // no distance
        [&] { auto b = plan; b[600] = {1, 600}; b.insert(b.begin() + 601, 39, token{}); return b; }(),
        [&] { auto b = plan; b[600] = {40, 601 + 32768}; return b; }(),  // outside the window
        // Codable matches whose bytes are not a repeat, and nothing else wrong with the plan:
        // one byte longer than the copy (the fresh byte after it differs), and a copy from one
        // byte nearer, with the later repeat of its distance.
        [&] { auto b = plan; b[600] = {41, 600}; b.erase(b.begin() + 601); return b; }(),
        [&] { auto b = plan; b[600] = {40, 599}; b[600 + 1 + 560] = {2, 599}; return b; }(),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        const auto [rb, cb] = planned(d, bad[i]);
        EXPECT_FALSE(rb.ok) << i;
        EXPECT_EQ(rb.cause, steercause::badplan) << i;
        EXPECT_EQ(rb.symbols, 0u) << i;
        EXPECT_EQ(describe(rb, size32(d)), "the token plan is not a parse of the " + std::to_string(d.size()) + " bytes");
    }
    // The default parse never repeats a distance above 255 at length 2: the same (2, 600) at
    // 1201 is two literals for the greedy rule.
    const auto [g, gc] = greedy(d);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.symbols, plan.size() + 2);
}

TEST(SteerPlan, TheWholeCompressorCodesAPlan) {
    // The greedy tokens as a plan give the default run's output; a plan that repeats a distance
    // above 255 at length 2 gives its own, which every consumer decodes; a bad plan is refused.
    const std::vector<uint8_t> d = datagen::letterwords(30000, 4);
    const std::vector<token> plan = greedyplan(d.data(), size32(d));
    std::ostringstream c1, c2;
    bitstream code, extra, merged;
    const packresult want = pack(d.data(), size32(d), c1, {code, extra, merged});
    const packresult got = pack(d.data(), size32(d), c2, {code, extra, merged}, {}, finderkind::fast, &plan);
    ASSERT_EQ(got.status, packstatus::clean);
    EXPECT_TRUE(got.merged == want.merged);
    EXPECT_EQ(c2.str(), c1.str());
    const std::vector<token> bad(d.size() + 1);
    EXPECT_EQ(pack(d.data(), size32(d), c2, {code, extra, merged}, {}, finderkind::fast, &bad).status,
              packstatus::refused);
}

TEST(SteerPlan, TheOptimalParsesPlanPacksAndDecodesExactly) {
    // Past a total of 16385 the optimal parse's plan can meet empty intervals too: the whole
    // compressor steers it, and the consumers give the data back.
    for (const auto& d : {datagen::letterwords(60000, 6), datagen::randombytes(40000, 1)}) {
        const std::vector<token> plan = bestplan(d.data(), size32(d));
        std::ostringstream console;
        bitstream code, extra, merged;
        const packresult r = pack(d.data(), size32(d), console, {code, extra, merged}, {}, finderkind::fast, &plan);
        ASSERT_EQ(r.status, packstatus::clean) << describe(r.steer, size32(d));
        const oracle::consumed back = oracle::consume(r.start, r.merged);
        EXPECT_TRUE(back.ok && back.data == d);
        const unpacked u = unpacktext(formatinc(r.start, r.merged.data(), static_cast<uint32_t>(r.merged.size())));
        EXPECT_TRUE(u.ok && u.data == d) << u.message;
    }
}

TEST(SteerPlan, WhereNoParseNearThePlanCodesTheGreedyOneIsCoded) {
    // An all-literal plan has no alternatives (no match, and no last distance to repeat); for
    // letter words of a length where its end symbol fails, the plan is refused, and steerplan
    // codes the greedy parse instead: the same bits as the greedy parse.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const std::vector<uint8_t> d = datagen::letterwords(60000, seed);
        const std::vector<token> literals(d.size());
        const auto [p, unused] = planned(d, literals);
        if (p.ok)
            continue;
        EXPECT_EQ(p.cause, steercause::emptyinterval);
        EXPECT_EQ(p.symbol, SYM_END);
        const auto [g, want] = greedy(d);
        ASSERT_TRUE(g.ok);
        encoder e(size32(d));
        bintreefinder f;
        ASSERT_TRUE(f.setup(d.data(), size32(d)));
        const steerresult r = steerplan(d.data(), size32(d), literals, f, e.model, e.es);
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.fellback);
        const coded got = e.result();
        EXPECT_TRUE(got.code == want.code && got.extra == want.extra);
        // A plan that codes is kept, and a bad plan is refused, not replaced.
        encoder e2(size32(d));
        bintreefinder f2;
        ASSERT_TRUE(f2.setup(d.data(), size32(d)));
        const steerresult kept = steerplan(d.data(), size32(d), greedyplan(d.data(), size32(d)), f2, e2.model, e2.es);
        EXPECT_TRUE(kept.ok && !kept.fellback);
        encoder e3(size32(d));
        bintreefinder f3;
        ASSERT_TRUE(f3.setup(d.data(), size32(d)));
        const std::vector<token> bad(d.size() + 1);
        EXPECT_EQ(steerplan(d.data(), size32(d), bad, f3, e3.model, e3.es).cause, steercause::badplan);
        return;
    }
    FAIL() << "no seed gives an all-literal plan that fails";
}

}  // namespace
}  // namespace incpack
