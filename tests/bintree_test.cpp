// The optimal parse's candidate finder: with bounds that cut nothing, the list at every
// position is the brute-force one (for every length the nearest distance, lengths rising);
// with tight bounds every pair listed is still a true match. Also the ring of nodes once the
// data is longer than the window, the length-1 pairs and the limits it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "format/alphabet.h"
#include "lz/bintree.h"
#include "lz/candidates.h"

namespace incpack {
namespace {

uint32_t common(const std::vector<uint8_t>& d, uint32_t pos, uint32_t dist, uint32_t cap) {
    uint32_t len = 0;
    while (len < cap && d[pos + len] == d[pos - dist + len])
        ++len;
    return len;
}

// The list by brute force: distances nearest first, a pair whenever a match is longer than
// every nearer one (and at least 2 long); with singles the nearest equal byte first.
std::vector<token> brute(const std::vector<uint8_t>& d, uint32_t pos, const bintreelimits& lim) {
    std::vector<token> out;
    const uint32_t n = static_cast<uint32_t>(d.size());
    const uint32_t cap = std::min(lim.maxlen, n - pos);
    if (lim.singles)
        for (uint32_t dist = 1; dist <= pos && dist <= lim.window; ++dist)
            if (d[pos - dist] == d[pos]) {
                out.push_back({1, dist});
                break;
            }
    uint32_t best = 1;
    for (uint32_t dist = 1; dist <= pos && dist <= lim.window; ++dist) {
        const uint32_t len = common(d, pos, dist, cap);
        if (len > best) {
            best = len;
            out.push_back({len, dist});
        }
    }
    return out;
}

struct dataset {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<dataset> datasets() {
    using datagen::kind;
    std::vector<dataset> all;
    for (kind k : datagen::ALLKINDS)
        all.push_back({datagen::name(k), datagen::make(k, 1200, 11)});
    all.push_back({"short", {'a', 'b', 'a', 'b', 'a'}});
    all.push_back({"one byte", {'x'}});
    return all;
}

TEST(BinTree, UnboundedListIsTheBruteForceListAtEveryPosition) {
    // Each window below and above the data's length (a small one makes the ring reuse nodes),
    // lengths capped below the longest runs, with and without the length-1 pairs.
    const bintreelimits table[] = {
        {WINDOW - 1, MAXMATCH, 1u << 20, MAXMATCH, false},
        {WINDOW - 1, MAXMATCH, 1u << 20, MAXMATCH, true},
        {100, 40, 1u << 20, 40, false},
        {1, 10, 1u << 20, 10, true},
        {255, 3, 1u << 20, 3, false},
    };
    for (const dataset& ds : datasets())
        for (const bintreelimits& lim : table) {
            bintreefinder f;
            const uint32_t n = static_cast<uint32_t>(ds.bytes.size());
            ASSERT_TRUE(f.setup(ds.bytes.data(), n, lim));
            for (uint32_t p = 0; p < n; ++p) {
                std::vector<token> got;
                f.search(p, got);
                ASSERT_EQ(got, brute(ds.bytes, p, lim))
                    << ds.name << ", window " << lim.window << ", maxlen " << lim.maxlen
                    << (lim.singles ? ", singles" : "") << ", position " << p;
            }
        }
}

TEST(BinTree, BoundedListHoldsOnlyTrueMatchesWithRisingLengths) {
    // Few visits per walk and an early stop on long matches: pairs may be missing, but each
    // one listed matches exactly as far as it says (a length-1 pair at least one byte), within the window, and the longest never exceeds
    // the true longest.
    const bintreelimits table[] = {
        {WINDOW - 1, MAXMATCH, 1, MAXMATCH, false},
        {WINDOW - 1, MAXMATCH, 4, 8, true},
        {64, 20, 2, 2, false},
    };
    for (const dataset& ds : datasets())
        for (const bintreelimits& lim : table) {
            bintreefinder f;
            const uint32_t n = static_cast<uint32_t>(ds.bytes.size());
            ASSERT_TRUE(f.setup(ds.bytes.data(), n, lim));
            for (uint32_t p = 0; p < n; ++p) {
                std::vector<token> got;
                f.search(p, got);
                ASSERT_LE(got.size(), f.maxpairs());
                const std::vector<token> all = brute(ds.bytes, p, lim);
                const uint32_t longest = all.empty() ? 0 : all.back().len;
                for (size_t i = 0; i < got.size(); ++i) {
                    const token c = got[i];
                    const std::string where = ds.name + ", position " + std::to_string(p);
                    ASSERT_TRUE(c.dist >= 1 && c.dist <= p && c.dist <= lim.window) << where;
                    // A length-1 pair is the nearest equal byte, which may match further.
                    const uint32_t len = common(ds.bytes, p, c.dist, std::min(lim.maxlen, n - p));
                    if (c.len == 1)
                        ASSERT_GE(len, 1u) << where;
                    else
                        ASSERT_EQ(len, c.len) << where;
                    ASSERT_LE(c.len, longest) << where;
                    if (i > 0) {
                        ASSERT_GT(c.len, got[i - 1].len) << where;
                    }
                }
            }
        }
}

TEST(BinTree, KeptAndStreamedListsAreTheSearchesInOrder) {
    const std::vector<uint8_t> d = datagen::make(datagen::kind::text, 5000, 3);
    const uint32_t n = static_cast<uint32_t>(d.size());
    const bintreelimits lim = {WINDOW - 1, MAXMATCH, 16, 64, true};
    candidatelists lists;
    ASSERT_TRUE(lists.gather(d.data(), n, lim));
    candidatestream stream;
    bintreefinder f;
    ASSERT_TRUE(f.setup(d.data(), n, lim));
    size_t total = 0;
    for (int round = 0; round < 2; ++round) {  // setup starts the stream again
        ASSERT_TRUE(stream.setup(d.data(), n, lim));
        for (uint32_t p = 0; p < n; ++p) {
            std::vector<token> one;
            if (round == 0) {
                f.search(p, one);
                total += one.size();
            } else {
                const auto kept = lists.at(p);
                one.assign(kept.begin(), kept.end());
            }
            const auto kept = lists.at(p);
            const auto streamed = stream.at(p);
            ASSERT_EQ(std::vector<token>(kept.begin(), kept.end()), one) << "position " << p;
            ASSERT_EQ(std::vector<token>(streamed.begin(), streamed.end()), one) << "position " << p;
        }
    }
    EXPECT_EQ(lists.size(), total);
}

TEST(BinTree, RefusesLimitsOutOfRange) {
    const uint8_t d[4] = {1, 2, 3, 4};
    const bintreelimits bad[] = {
        {0, MAXMATCH, 8, MAXMATCH, false},   // no window
        {100, 1, 8, 1, false},               // lengths below 2
        {100, MAXMATCH, 0, MAXMATCH, false}, // no visit
        {100, MAXMATCH, 8, 1, false},        // nice below 2
        {100, 10, 8, 11, false},             // nice above maxlen
    };
    for (const bintreelimits& lim : bad) {
        bintreefinder f;
        EXPECT_FALSE(f.setup(d, 4, lim)) << lim.window << " " << lim.maxlen << " " << lim.depth << " " << lim.nice;
        candidatelists c;
        EXPECT_FALSE(c.gather(d, 4, lim));
        candidatestream st;
        EXPECT_FALSE(st.setup(d, 4, lim));
    }
}

}  // namespace
}  // namespace incpack
