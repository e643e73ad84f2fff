// The candidate lists with further runs of distances (candidateruns): the first run is the
// tree's list; run j gives, for every length from 2 to the longest it covers, the j-th nearest
// distance at which the data match at least that far (a brute force says which), each run
// of rising lengths starting where the length does not rise; a short walk gives fewer, never
// wrong ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "lz/candidates.h"
#include "lz/matchlength.h"

namespace incpack {
namespace {

using datagen::kind;

// The distances at which the data at pos match at least len bytes, nearest first (within cap).
std::vector<uint32_t> distancesof(const std::vector<uint8_t>& d, uint32_t pos, uint32_t len, uint32_t cap) {
    std::vector<uint32_t> out;
    for (uint32_t dist = 1; dist <= pos; ++dist)
        if (matchlength(d.data() + pos, d.data() + pos - dist, 0, cap) >= len)
            out.push_back(dist);
    return out;
}

// The runs of a list: each a vector of (length, distance) pairs of rising length.
std::vector<std::vector<token>> runsof(std::span<const token> list) {
    std::vector<std::vector<token>> runs;
    for (const token& t : list) {
        if (runs.empty() || t.len <= runs.back().back().len)
            runs.emplace_back();
        runs.back().push_back(t);
    }
    return runs;
}

TEST(CandidateRuns, RunJHoldsTheJthNearestDistanceOfEveryLength) {
    constexpr uint32_t N = 700, MOST = 24, K = 4;
    for (const kind k : {kind::text, kind::period3, kind::twoletter, kind::random, kind::nearrun}) {
        const std::vector<uint8_t> d = datagen::make(k, N, 11);
        const bintreelimits lim = {N, 64, 1u << 20, 64, false};
        candidateruns runs;
        candidatestream tree;
        ASSERT_TRUE(runs.setup(d.data(), N, lim, K, N, MOST));
        ASSERT_TRUE(tree.setup(d.data(), N, lim));
        for (uint32_t p = 0; p < N; ++p) {
            const std::span<const token> own = tree.at(p);
            const std::vector<token> first(own.begin(), own.end());
            const std::span<const token> list = runs.at(p);
            const std::vector<std::vector<token>> r = runsof(list);
            const std::string at = std::string(datagen::name(k)) + ", position " + std::to_string(p);
            ASSERT_TRUE(std::equal(first.begin(), first.end(), list.begin())) << at << ": the tree's list first";
            const uint32_t cap = std::min(MOST, N - p);
            for (uint32_t j = 1; j < K; ++j) {
                // The run for j: after the tree's run (which may be empty), run j in order.
                const std::vector<token> none;
                const size_t index = first.empty() ? j - 1 : j;
                const std::vector<token>& run = index < r.size() ? r[index] : none;
                uint32_t from = 2;
                for (const token& t : run) {
                    for (uint32_t l = from; l <= t.len; ++l) {
                        const std::vector<uint32_t> want = distancesof(d, p, l, cap);
                        ASSERT_GT(want.size(), j) << at << ", run " << j << ", length " << l;
                        EXPECT_EQ(t.dist, want[j]) << at << ", run " << j << ", length " << l;
                    }
                    from = t.len + 1;
                }
                // It stops where no j-th distance is left (or at MOST).
                if (from <= cap) {
                    EXPECT_LE(distancesof(d, p, from, cap).size(), j) << at << ", run " << j << " stops early";
                }
            }
        }
        // A walk of 2 positions finds fewer distances, never others.
        candidateruns shortwalk;
        ASSERT_TRUE(shortwalk.setup(d.data(), N, lim, K, 2, MOST));
        ASSERT_TRUE(runs.setup(d.data(), N, lim, K, N, MOST));
        for (uint32_t p = 0; p < N; ++p) {
            const std::span<const token> all = runs.at(p);  // each at() moves the stream on
            const std::vector<token> full(all.begin(), all.end());
            for (const token& t : shortwalk.at(p)) {
                EXPECT_NE(std::find_if(full.begin(), full.end(), [&](const token& u) { return u.dist == t.dist; }),
                          full.end())
                    << datagen::name(k) << ", position " << p << ": distance " << t.dist;
            }
        }
    }
}

}  // namespace
}  // namespace incpack
