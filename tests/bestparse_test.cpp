// The best parse of format 1: on every kind of generated data its plan has a code for every
// token, decodes exactly through the independent consumer, the reference decoder and the x86
// routine, and is never larger than the greedy plan; the length-2 repeat far back decodes
// everywhere; its passes price a bounded number of lengths at every position, long repeats
// too; packplan codes the greedy plan into the very bytes of pack() and refuses plans that have
// no code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "datagen/datagen.h"
#include "decoders/refdecoder.h"
#include "driver/pack.h"
#include "driver/packplan.h"
#include "driver/progress.h"
#include "format/alphabet.h"
#include "lz/bestparse.h"
#include "lz/candidates.h"
#include "lz/greedyplan.h"
#include "lz/tokencode.h"
#include "oracle/consumer.h"
#include "scratchdir.h"
#include "verify/incfile.h"
#include "x86_program.h"
#ifdef INCPACK_X86_DIR
#include "dosbox.h"
#endif

namespace incpack {
namespace {

using datagen::dataset;

// Every kind the generators make, each short enough for the coder to take any parse of it
// (at most 16097 bytes), and long runs that parse into few tokens.
std::vector<dataset> datasets() {
    std::vector<dataset> all = datagen::datasets(datagen::ALLKINDS, 8000, 21);
    all.push_back({"textbytes", datagen::textbytes(16000, 22)});  // the longest any parse codes
    all.push_back({"audiobytes", datagen::audiobytes(6000, 23)});
    all.push_back({"imagebytes", datagen::imagebytes(120, 100, 24)});
    all.push_back({"letterwords", datagen::letterwords(16000, 25)});
    all.push_back({"runsbytes", datagen::runsbytes(60000, 26)});
    all.push_back({"random alphabet 7", datagen::randombytes(9000, 27, 7)});
    all.push_back({"period-7+0.2%", datagen::periodic(12000, 7, 2000, 28)});  // long repeats
    all.push_back({"Fibonacci word", datagen::fibonacciword(16000)});
    all.push_back({"empty", {}});
    all.push_back({"one byte", {'x'}});
    all.push_back({"two bytes", {'x', 'x'}});
    all.push_back({"three bytes", {'a', 'a', 'a'}});
    return all;
}

// Every consumer must give back the data from the plan's code.
void decodeseverywhere(const std::string& name, const std::vector<uint8_t>& d, const packresult& r) {
    const auto o = oracle::consume(r.start, r.merged);
    ASSERT_TRUE(o.ok) << name << ": the independent consumer";
    EXPECT_EQ(o.data, d) << name << ": the independent consumer";
    EXPECT_EQ(o.bits, r.mergedbits) << name;

    const decoderesult ref = decodeinc(r.start, r.merged.data(), static_cast<uint32_t>(r.merged.size()));
    ASSERT_EQ(ref.status, decodestatus::ok) << name << ": " << ref.message;
    EXPECT_EQ(ref.data, d) << name << ": the reference decoder";

    if (!testing::havenasm()) {
        std::cerr << testing::nonasm() << "\n";
        return;
    }
    testing::scratchdir dir;
    const std::string text = formatinc(r.start, r.merged.data(), static_cast<uint32_t>(r.merged.size()));
    dir.write("comp.inc", {text.begin(), text.end()});
    const auto x = testing::runx86(dir.dir, d.size());
    ASSERT_EQ(x.status, 0) << name << ": " << x.err;
    EXPECT_EQ(x.out, std::string(d.begin(), d.end())) << name << ": the x86 routine";
}

TEST(BestParse, DecodesExactlyEverywhereAndIsNeverLargerThanGreedy) {
    size_t farrepeats = 0;  // length-2 repeats at a distance the greedy parse never repeats
    for (const dataset& ds : datasets()) {
        const uint8_t* d = ds.bytes.data();
        const uint32_t n = static_cast<uint32_t>(ds.bytes.size());
        const std::vector<token> plan = bestplan(d, n);
        uint32_t prevdist = 0, pos = 0;
        for (const token& t : plan) {
            ASSERT_TRUE(codable(t, prevdist)) << ds.name << ", position " << pos;
            if (t.len == 2 && t.dist > MAXNEAR2)
                ++farrepeats;
            if (!t.literal())
                prevdist = t.dist;
            pos += t.literal() ? 1 : t.len;
        }
        ASSERT_EQ(pos, n) << ds.name;

        const packresult best = packplan(d, n, plan);
        ASSERT_EQ(best.status, packstatus::clean) << ds.name << ", refused at " << best.refusedat;
        decodeseverywhere(ds.name, ds.bytes, best);
        const packresult greedy = packplan(d, n, greedyplan(d, n));
        ASSERT_EQ(greedy.status, packstatus::clean) << ds.name;
        EXPECT_LE(best.mergedbits, greedy.mergedbits) << ds.name;

        const plansize measured = measureplan(d, n, plan);
        EXPECT_TRUE(measured.coded) << ds.name;
        EXPECT_EQ(measured.bits, best.mergedbits) << ds.name;
        if (ds.name == "textbytes") {
            EXPECT_EQ(bestplan(d, n), plan) << ds.name << ": the same data gives the same plan";
        }
    }
    EXPECT_GT(farrepeats, 0u) << "no plan took the length-2 repeat beyond distance 255";
}

// Prices of format 1's shape that count, per position, how many the pass asks for: the position
// is the last one whose candidates it asked for, which it does before it prices its edges.
struct countedmodel {
    static constexpr bool tracksliteral = false;
    std::vector<uint32_t>* asked = nullptr;
    const uint32_t* at = nullptr;
    uint32_t startdist() const { return 0; }
    uint32_t minmatch() const { return 2; }
    price ask(price p) const {
        ++(*asked)[*at];
        return p;
    }
    price literal(uint8_t b, const parsestate&) const { return ask(BITPRICE * 8 + b % 7); }
    price rep(uint32_t len, const parsestate&) const {
        return ask(len <= MAXMATCH ? BITPRICE * 6 + len % 5 : NOPRICE);
    }
    price match(uint32_t len, uint32_t dist, const parsestate& s) const {
        return ask(dist == s.dist ? NOPRICE : BITPRICE * (10 + ilog2(dist)) + len % 3);
    }
    price end(const parsestate&) const { return 0; }
};

struct countedlists {
    candidatestream stream;
    std::span<const token> at(uint32_t p) {
        pos = p;
        return stream.at(p);
    }
    uint32_t pos = 0;
};

TEST(BestParse, APassPricesABoundedNumberOfLengthsAtEveryPosition) {
    // At most the literal of every state and, of every repeat and candidate, the lengths below
    // the long-edge bound: whatever the matches' length, and so whatever MAXMATCH is. Long
    // repeats (every position inside a match of MAXMATCH bytes) cost the pass the fewest.
    using optdetail::STATES;
    const uint32_t most = STATES + (STATES + 2) * BESTLIMITS.longfrom;
    for (const dataset& ds : {dataset{"period-7+0.2%", datagen::periodic(30000, 7, 2000, 41)},
                              dataset{"Fibonacci word", datagen::fibonacciword(30000)},
                              dataset{"text", datagen::textbytes(30000, 42)}}) {
        const uint32_t n = static_cast<uint32_t>(ds.bytes.size());
        countedlists lists;
        ASSERT_TRUE(lists.stream.setup(ds.bytes.data(), n, {WINDOW - 1, MAXMATCH, 64, MAXMATCH, false}));
        std::vector<uint32_t> asked(n, 0);
        const countedmodel model{&asked, &lists.pos};
        ASSERT_FALSE(optimalpass(ds.bytes.data(), n, lists, model, BESTLIMITS).empty()) << ds.name;
        const auto worst = std::max_element(asked.begin(), asked.end());
        EXPECT_LE(*worst, most) << ds.name << ", position " << worst - asked.begin();
    }
}

TEST(BestParse, LengthTwoRepeatFarBackDecodesEverywhere) {
    // 50 distinct bytes, zeros up to distance D (a literal and matches at distance 1), a match
    // of 5 bytes at D, the repeat of 2 more bytes at D (symbol 257), then 10 literals.
    for (uint32_t dist : {256u, 400u, 20000u, WINDOW - 1}) {
        std::vector<uint8_t> d(dist, 0);
        std::vector<token> plan;
        for (uint8_t i = 0; i < 50; ++i) {
            d[i] = static_cast<uint8_t>(i + 1);
            plan.push_back({});
        }
        plan.push_back({});
        for (uint32_t left = dist - 51; left > 0;) {
            const uint32_t len = left <= MAXMATCH ? left : std::min(MAXMATCH, left - 3);
            plan.push_back({len, 1});
            left -= len;
        }
        for (uint32_t i = 0; i < 7; ++i)
            d.push_back(d[i]);
        plan.push_back({5, dist});
        plan.push_back({2, dist});
        for (uint8_t i = 0; i < 10; ++i) {
            d.push_back(static_cast<uint8_t>(200 + i));
            plan.push_back({});
        }
        const size_t repeat = plan.size() - 11;  // the index of the repeat's symbol
        const std::string name = "distance " + std::to_string(dist);
        const packresult r = packplan(d.data(), static_cast<uint32_t>(d.size()), plan);
        ASSERT_EQ(r.status, packstatus::clean) << name;
        const auto o = oracle::consume(r.start, r.merged);
        ASSERT_GT(o.symbols.size(), repeat) << name;
        EXPECT_EQ(o.symbols[repeat], SYM_REP2) << name;
        decodeseverywhere(name, d, r);
    }
}

#ifdef INCPACK_X86_DIR
TEST(BestParse, DecodesInDosboxThroughTheSixteenBitRoutine) {
    // Totals below 65536 and outputs that fit the routine's segment beside the program: text,
    // an executable slice, an image and the length-2 repeat far back, in one DOSBox session.
    if (const std::string why = testing::whynodos(INCPACK_NASM); !why.empty())
        GTEST_SKIP() << why;
    std::vector<uint8_t> far(20000, 0);
    for (uint32_t i = 0; i < 50; ++i)
        far[i] = static_cast<uint8_t>(i + 1);
    for (uint32_t i = 0; i < 7; ++i)
        far.push_back(far[i]);
    const dataset table[] = {
        {"text", datagen::textbytes(16000, 51)},
        {"executable slice", [] {
             std::ifstream f(std::string(INCPACK_SOURCE_DIR) + "/bench/corpus/cat.elf", std::ios::binary);
             std::vector<uint8_t> all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
             all.resize(std::min<size_t>(all.size(), 16000));
             return all;
         }()},
        {"image", datagen::imagebytes(128, 100, 52)},
        {"zeros with a far repeat", far},
    };
    testing::scratchdir d;
    std::vector<std::string> commands;
    std::vector<std::string> names;
    size_t farrepeats = 0;
    for (const dataset& ds : table) {
        const uint32_t n = static_cast<uint32_t>(ds.bytes.size());
        const std::vector<token> plan = bestplan(ds.bytes.data(), n);
        uint32_t prevdist = 0;
        for (const token& t : plan) {
            if (t.len == 2 && t.dist > MAXNEAR2 && t.dist == prevdist)
                ++farrepeats;
            if (!t.literal())
                prevdist = t.dist;
        }
        const packresult r = packplan(ds.bytes.data(), n, plan);
        ASSERT_EQ(r.status, packstatus::clean) << ds.name;
        const std::string base = "B" + std::to_string(names.size());
        const std::string err =
            testing::assembledostest(INCPACK_NASM, INCPACK_X86_DIR, d.dir, base,
                                     formatinc(r.start, r.merged.data(), static_cast<uint32_t>(r.merged.size())));
        ASSERT_EQ(err, "") << ds.name;
        commands.push_back(base + ".COM");
        names.push_back(ds.name);
    }
    EXPECT_GT(farrepeats, 0u) << "no plan took the length-2 repeat beyond distance 255";
    const testing::dosresult r = testing::rundos(d.dir, commands);
    ASSERT_TRUE(r.ran) << r.error;
    for (size_t i = 0; i < names.size(); ++i) {
        const auto f = r.files.find("B" + std::to_string(i) + ".OUT");
        ASSERT_NE(f, r.files.end()) << names[i] << ": no output";
        EXPECT_TRUE(f->second == table[i].bytes) << names[i] << ": the decoded bytes differ";
    }
}
#endif

TEST(BestParse, GreedyPlanCodesToTheBytesAndReportOfTheGreedyRun) {
    for (const dataset& ds : datasets()) {
        const uint32_t n = static_cast<uint32_t>(ds.bytes.size());
        std::ostringstream console;
        bitstream code, extra, merged;
        const packresult run = pack(ds.bytes.data(), n, console, {code, extra, merged});
        ASSERT_EQ(run.status, packstatus::clean) << ds.name;
        std::ostringstream report;
        const packresult planned = packplan(ds.bytes.data(), n, greedyplan(ds.bytes.data(), n), &report);
        ASSERT_EQ(planned.status, packstatus::clean) << ds.name;
        EXPECT_EQ(report.str(), console.str()) << ds.name << ": the report lines";
        EXPECT_EQ(planned.start, run.start) << ds.name;
        EXPECT_EQ(planned.merged, run.merged) << ds.name;
        EXPECT_EQ(planned.mergedbits, run.mergedbits) << ds.name;
    }
}

TEST(PackBest, TakesTheSmallestPlanTheCoderTakes) {
    // Coded at once: the smallest plan's bytes. The smallest plan of the longer words meets an
    // empty interval at the end symbol: the smallest plan of the search the coder takes, no
    // larger than the greedy one.
    struct row {
        const char* what;
        std::vector<uint8_t> bytes;
        bool smallestcodes;
    };
    const row table[] = {
        {"text", datagen::textbytes(12000, 31), true},
        {"words refused at the end", datagen::letterwords(45000, 1), false},
    };
    for (const row& r : table) {
        const uint8_t* d = r.bytes.data();
        const uint32_t n = static_cast<uint32_t>(r.bytes.size());
        const bestplans b = bestparse(d, n);
        EXPECT_EQ(b.smallest, bestplan(d, n)) << r.what;
        ASSERT_EQ(b.smallestcodes, r.smallestcodes) << r.what;
        ASSERT_EQ(packplan(d, n, b.smallest).status == packstatus::clean, r.smallestcodes) << r.what;
        ASSERT_EQ(b.smallestcoded.empty(), r.smallestcodes) << r.what;
        std::ostringstream report;
        const packresult got = packbest(d, n, {}, &report);
        ASSERT_EQ(got.status, packstatus::clean) << r.what;
        EXPECT_EQ(report.str().rfind(" \xFE Filesize: " + std::to_string(n) + "\n", 0), 0u) << r.what;
        EXPECT_NE(report.str().find("   Copmressed data size: " + std::to_string(got.merged.size())),
                  std::string::npos)
            << r.what << ": " << report.str();
        if (r.smallestcodes) {
            // A plan the coder takes is coded as it stands: the steering changes nothing.
            const packresult expect = packplan(d, n, b.smallest);
            EXPECT_EQ(got.start, expect.start) << r.what;
            EXPECT_EQ(got.merged, expect.merged) << r.what;
        } else {
            // Steered around the refused symbol: no larger than the smallest plan the coder
            // takes as it stands.
            EXPECT_LE(got.mergedbits, packplan(d, n, b.smallestcoded).mergedbits) << r.what;
        }
        EXPECT_LE(got.mergedbits, packplan(d, n, greedyplan(d, n)).mergedbits) << r.what;
        const auto o = oracle::consume(got.start, got.merged);
        EXPECT_TRUE(o.ok && o.data == r.bytes) << r.what;
    }
}

TEST(BestParse, ReportsRisingStepsWithinTheirBoundAndNoLineOffATerminal) {
    const std::vector<uint8_t> d = datagen::textbytes(6000, 41);
    bestoptions o;
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    o.progress = [&](uint32_t step, uint32_t steps) { calls.emplace_back(step, steps); };
    const std::vector<token> plan = bestplan(d.data(), static_cast<uint32_t>(d.size()), o);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, 0u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_LE(calls[i].first, calls[i].second);
        if (i > 0) {
            EXPECT_EQ(calls[i].first, calls[i - 1].first + 1);
        }
    }
    EXPECT_EQ(plan, bestplan(d.data(), static_cast<uint32_t>(d.size())))
        << "the progress function changes nothing";
    if (!isatty(STDERR_FILENO)) {
        EXPECT_FALSE(terminalprogress()) << "no progress line when standard error is no terminal";
    }
}

TEST(PackPlan, RefusesPlansWithoutACodeAndCatchesWrongCopies) {
    // "abcabcab": literals a b c, then abc ab at distance 3.
    const std::vector<uint8_t> d = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b'};
    const token lit{};
    struct row {
        const char* what;
        std::vector<token> plan;
        packstatus status;
        uint32_t at;
    };
    const row table[] = {
        {"the plan itself", {lit, lit, lit, {5, 3}}, packstatus::clean, 0},
        {"a copy from before the start", {lit, lit, lit, {5, 4}}, packstatus::refused, 3},
        {"a token past the end", {lit, lit, lit, {6, 3}}, packstatus::refused, 3},
        {"a plan short of the end", {lit, lit, lit, {4, 3}}, packstatus::refused, 7},
        {"a plan with a token beyond the end", {lit, lit, lit, {5, 3}, lit}, packstatus::refused, 8},
        {"a length of 1", {lit, lit, lit, {1, 3}, {4, 3}}, packstatus::refused, 3},
        {"a copy of other bytes", {lit, lit, lit, {5, 2}}, packstatus::broken, 0},
    };
    for (const row& r : table) {
        std::ostringstream report;
        const packresult p = packplan(d.data(), static_cast<uint32_t>(d.size()), r.plan, &report);
        EXPECT_EQ(p.status, r.status) << r.what;
        if (r.status == packstatus::refused) {
            EXPECT_EQ(p.refusedat, r.at) << r.what;
            EXPECT_TRUE(p.merged.empty()) << r.what;
            EXPECT_EQ(report.str(), " \xFE Filesize: 8\n \xFE Compression in progress...failed.\n") << r.what;
        }
    }
    // A length-2 match beyond distance 255 that does not repeat the last distance has no code.
    datagen::planned far(9);
    far.fresh(300).copy(300, 2).fresh(4);
    std::vector<token> plan(300, lit);
    plan.push_back({2, 300});
    plan.insert(plan.end(), 4, lit);
    const packresult p = packplan(far.data.data(), static_cast<uint32_t>(far.data.size()), plan);
    EXPECT_EQ(p.status, packstatus::refused);
    EXPECT_EQ(p.refusedat, 300u);
}

}  // namespace
}  // namespace incpack
