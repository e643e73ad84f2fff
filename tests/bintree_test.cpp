// The tree finder's two queries. The candidate list: with bounds that cut nothing, the list at
// every position is the brute-force one (for every length the nearest distance, lengths
// rising); with tight bounds every pair listed is still a true match. Also the ring of nodes
// once the data is longer than the window, the length-1 pairs and the limits it refuses. The
// longest match: its calling contract (the search inserts, skipped positions go in first,
// set-up starts afresh); its answers and edge cases are held, with the chain walk's, in
// finder_edge_test and finder_diff_test.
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

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

uint32_t size32(const std::vector<uint8_t>& d) { return static_cast<uint32_t>(d.size()); }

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

using datagen::dataset;

std::vector<dataset> datasets() {
    std::vector<dataset> all = datagen::datasets(datagen::ALLKINDS, 1200, 11);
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

// The bounded walk node by node, without any of the finder's shortcuts: the positions of each
// key in one tree (children as position + 1), every search a walk from the root that visits at
// most depth nodes and replaces a node matched in nice bytes or in all the bytes left.
class plainwalk {
public:
    plainwalk(const std::vector<uint8_t>& d, const bintreelimits& l)
        : data(d), lim(l), child(2 * d.size(), 0), roots(65536, 0) {}
    std::vector<token> search(uint32_t pos) {
        std::vector<token> out;
        const uint32_t n = size32(data);
        if (pos + 1 >= n)
            return out;
        const uint32_t limit = std::min(lim.maxlen, n - pos);
        const uint32_t key = data[pos] + 256u * data[pos + 1];
        uint32_t cur = roots[key];
        roots[key] = pos + 1;
        uint32_t* lo = &child[2 * size_t{pos}];
        uint32_t* hi = &child[2 * size_t{pos} + 1];
        uint32_t lenlo = 2, lenhi = 2, best = 0;
        for (uint32_t visits = 0;; ++visits) {
            if (cur == 0 || visits == lim.depth || pos - (cur - 1) > lim.window) {
                *lo = *hi = 0;
                return out;
            }
            const uint32_t v = cur - 1;
            const uint32_t len = std::min(lenlo, lenhi) + common(data, pos + std::min(lenlo, lenhi),
                                                                 pos - v, limit - std::min(lenlo, lenhi));
            if (len > best)
                out.push_back({best = len, pos - v});
            uint32_t* sub = &child[2 * size_t{v}];
            if (len >= lim.nice || len == limit) {
                *lo = sub[0];
                *hi = sub[1];
                return out;
            }
            if (data[v + len] < data[pos + len]) {
                *lo = cur;
                lo = &sub[1];
                lenlo = len;
                cur = sub[1];
            } else {
                *hi = cur;
                hi = &sub[0];
                lenhi = len;
                cur = sub[0];
            }
        }
    }

private:
    const std::vector<uint8_t>& data;
    bintreelimits lim;
    std::vector<uint32_t> child, roots;
};

TEST(BinTree, BoundedListIsThePlainWalksList) {
    // The bounds cut the walk where a walk that visits every node one by one would cut it: the
    // cached prefix of a key's last walk counts against the depth (nice = maxlen, where the
    // cache is on), and with nice below maxlen the nodes a nice match leaves behind are walked
    // as they are. Periodic data with sparse noise makes most walks start from the cache.
    std::vector<dataset> sets = datagen::datasets(datagen::ALLKINDS, 6000, 12);
    sets.push_back({"period-7+0.2%", datagen::periodic(40000, 7, 2000, 13)});
    sets.push_back({"period-2+0.05%", datagen::periodic(40000, 2, 500, 14)});
    sets.push_back({"Fibonacci word", datagen::fibonacciword(20000)});
    const bintreelimits table[] = {
        {WINDOW - 1, MAXMATCH, 64, MAXMATCH, false},  // the best parse's
        {WINDOW - 1, MAXMATCH, 2, MAXMATCH, false},
        {WINDOW - 1, MAXMATCH, 6, MAXMATCH, false},
        {WINDOW - 1, 40, 8, 40, true},
        {1u << 20, 4096, 48, 192, false},  // format 2's
        {300, 100, 5, 9, false},
    };
    for (const dataset& ds : sets)
        for (const bintreelimits& lim : table) {
            bintreefinder f;
            plainwalk want(ds.bytes, lim);
            const uint32_t n = size32(ds.bytes);
            ASSERT_TRUE(f.setup(ds.bytes.data(), n, lim));
            for (uint32_t p = 0; p < n; ++p) {
                std::vector<token> got;
                f.search(p, got);
                if (lim.singles && !got.empty() && got[0].len == 1)
                    got.erase(got.begin());
                ASSERT_EQ(got, want.search(p)) << ds.name << ", depth " << lim.depth << ", nice "
                                               << lim.nice << ", position " << p;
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

TEST(BinTree, TheLongestMatchSearchInsertsItsPosition) {
    std::vector<uint8_t> d = bytes("abcabcabcabc");
    bintreefinder f;
    ASSERT_TRUE(f.setup(d.data(), size32(d)));
    f.chaininsert(2);
    EXPECT_EQ(f.inserted(), 3u);
    EXPECT_EQ(f.findmatch(3, 9), (token{9, 3}));
    EXPECT_EQ(f.inserted(), 4u);
    f.chaininsert(3);  // already in: nothing happens
    EXPECT_EQ(f.inserted(), 4u);
    EXPECT_EQ(f.findmatch(3, 9), token{});  // a second search at an inserted position
    // Positions skipped over are inserted before the search, so the answer is as if the caller
    // had inserted them: at 9 the nearest copy is 3 back, at position 6.
    EXPECT_EQ(f.findmatch(9, 3), (token{3, 3}));
    EXPECT_EQ(f.inserted(), 10u);
}

TEST(BinTree, CapsBelowTwoAndAboveTheDataStillInsert) {
    std::vector<uint8_t> d = bytes("aaaaaaaa");
    bintreefinder f;
    ASSERT_TRUE(f.setup(d.data(), 8));
    f.chaininsert(0);
    EXPECT_EQ(f.findmatch(1, 1), token{});  // cap 1: no match, but 1 goes in
    EXPECT_EQ(f.findmatch(2, 0), token{});
    EXPECT_EQ(f.inserted(), 3u);
    EXPECT_EQ(f.findmatch(3, 1000), (token{5, 1}));  // cut to n - pos
}

TEST(BinTree, SetupStartsAfreshAndReleaseIsRepeatable) {
    std::vector<uint8_t> a = bytes("xyxyxyxy"), b = bytes("pqrstuvw");
    bintreefinder f;
    ASSERT_TRUE(f.setup(a.data(), 8));
    f.chaininsert(5);
    ASSERT_TRUE(f.setup(b.data(), 8));  // nothing of a remains
    EXPECT_EQ(f.inserted(), 0u);
    for (uint32_t p = 0; p < 8; ++p)
        EXPECT_EQ(f.findmatch(p, 8 - p), token{}) << p;
    f.release();
    f.release();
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
