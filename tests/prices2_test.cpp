// Format 2's price models: the adaptive one's table of lengths is the price of each length
// alone, on tables the coder leaves; along a plan, its prices add up to what the encoder writes
// (within the rounding of the prices and the flush); the static one's tables of lengths and
// distances are the prices of their decisions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "format2/decisions2.h"
#include "format2/pack2.h"
#include "format2/prices2.h"
#include "lz/candidates.h"

namespace incpack {
namespace {

struct sample {
    std::string name;
    std::vector<uint8_t> data;
};

std::vector<sample> samples() {
    return {{"text", datagen::textbytes(6000, 3)},
            {"runs", datagen::runsbytes(6000, 4)},
            {"audio", datagen::audiobytes(4000, 5)},
            {"letter words", datagen::letterwords(6000, 6)}};
}

// A plan for s (the first static pass's: every decision priced at a bit), and the table the
// coder holds before each of its tokens and after the last.
std::vector<f2table> tablesalong(const sample& s, uint32_t r, std::vector<token>& plan) {
    candidatelists c;
    const uint32_t n = static_cast<uint32_t>(s.data.size());
    EXPECT_TRUE(c.gather(s.data.data(), n, {n, 4096, 48, 192, false}));
    plan = optimalpass(s.data.data(), n, c, f2static(f2counts{}, 4096, n), {4096, 64});
    std::vector<f2table> tables;
    const f2adaptive m{r};
    f2table t;
    m.start(t);
    parsestate st = m.startstate();
    uint32_t pos = 0;
    for (const token& k : plan) {
        tables.push_back(t);
        m.update(t, s.data.data(), pos, k, st);
        st = k.literal() ? parsestate{st.dist, true} : parsestate{k.dist, false};
        pos += cover(k);
    }
    tables.push_back(t);
    return tables;
}

TEST(Prices2, TheTableOfLengthsIsEachLengthsPrice) {
    for (const sample& s : samples())
        for (uint32_t r = F2RMIN; r <= F2RMAX; ++r) {
            std::vector<token> plan;
            const std::vector<f2table> tables = tablesalong(s, r, plan);
            const f2adaptive m{r};
            std::vector<price> out(301);
            for (size_t i = 0; i < tables.size(); i += 97) {
                m.lens(tables[i], false, 300, out.data());
                for (uint32_t l = 1; l <= 300; ++l)
                    ASSERT_EQ(out[l], m.len(tables[i], false, l)) << s.name << ", R " << r << ", length " << l;
            }
        }
}

TEST(Prices2, AlongAPlanTheAdaptivePricesAddUpToTheCodesSize) {
    for (const sample& s : samples())
        for (uint32_t r = F2RMIN; r <= F2RMAX; ++r) {
            std::vector<token> plan;
            const std::vector<f2table> tables = tablesalong(s, r, plan);
            const f2adaptive m{r};
            uint64_t sum = 0;
            parsestate st = m.startstate();
            uint32_t pos = 0;
            for (size_t i = 0; i < plan.size(); ++i) {
                const token& k = plan[i];
                if (k.literal()) {
                    sum += m.literal(tables[i], s.data.data(), pos, st);
                } else {
                    const bool rep = m.hasrep(st) && k.dist == st.dist;
                    sum += m.head(tables[i], st, rep) + (rep ? 0 : m.dist(tables[i], k.dist)) +
                           m.len(tables[i], rep, k.len);
                }
                st = k.literal() ? parsestate{st.dist, true} : parsestate{k.dist, false};
                pos += cover(k);
            }
            sum += m.end(tables.back(), st);
            const double priced = sum / double{BITPRICE} / 8;
            const std::vector<uint8_t> coded = code2(s.data.data(), pos, plan, r);
            ASSERT_FALSE(coded.empty());
            const double bytes = static_cast<double>(coded.size() - 1);  // the code, not the R byte
            EXPECT_NEAR(priced, bytes, 2 + bytes / 200) << s.name << ", R " << r;
        }
}

TEST(Prices2, TheStaticTablesAreTheirDecisionsPrices) {
    f2counts counts{};
    const std::vector<uint8_t> d = datagen::textbytes(5000, 9);
    uint32_t pos = 0;
    f2state st;
    for (uint32_t i = 0; i < 400; ++i) {  // some counts: literals and matches of several sizes
        const token k = i % 3 ? token{} : token{2 + i % 40, 1 + (i * 37) % 3000};
        f2count(counts, d.data(), pos, k, st);
        st = k.literal() ? f2afterliteral(st) : f2aftermatch(k.dist);
    }
    const f2static m(counts, 600, 2000);  // tables of lengths to 600, distances below 2001
    for (uint32_t l = 1; l <= 1000; ++l) {
        price want = 0;
        f2number(F2LSTOP, F2LVAL, l, [&](uint32_t i, uint32_t b) { want += m.bitp[i][b]; });
        EXPECT_EQ(m.len(l), want) << "length " << l;
    }
    for (uint32_t dd = 1; dd <= 5000; dd += dd < 100 ? 1 : 37) {
        price want = 0;
        f2number(F2DSTOP, F2DVAL, uint64_t{dd} + 1, [&](uint32_t i, uint32_t b) { want += m.bitp[i][b]; });
        EXPECT_EQ(m.dist(dd), want) << "distance " << dd;
    }
}

}  // namespace
}  // namespace incpack
