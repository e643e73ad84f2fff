// Round trip of the best parse: arbitrary payload bytes through bestplan, then packplan (the
// coder, the self-check, the merge), then an independent consumer, must give the payload back.
// Every token of the plan has a code after its predecessor, the plan is never larger than the
// greedy one, the coder may refuse a plan only past the symbols it always takes, and packbest
// writes that plan's code. Payloads are kept small (every pass runs over the whole payload).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/packplan.h"
#include "format/alphabet.h"
#include "lz/bestparse.h"
#include "lz/greedyplan.h"
#include "lz/tokencode.h"

#include "oracle/consumer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace incpack;
    if (size > 8192)
        return 0;
    const uint32_t n = static_cast<uint32_t>(size);
    const std::vector<token> plan = bestplan(data, n);
    uint32_t prevdist = 0, pos = 0;
    for (const token& t : plan) {
        if (!codable(t, prevdist) || pos >= n)
            std::abort();
        if (!t.literal())
            prevdist = t.dist;
        pos += t.literal() ? 1 : t.len;
    }
    if (pos != n)
        std::abort();
    const packresult best = packplan(data, n, plan);
    if (best.status == packstatus::refused) {
        if (!best.merged.empty() || plan.size() + 1 < 16098)
            std::abort();  // refused within the guarantee, or something was produced
        return 0;
    }
    if (best.status != packstatus::clean)
        std::abort();
    const auto back = oracle::consume(best.start, best.merged);
    if (!back.ok || back.bits != best.mergedbits || back.data.size() != size ||
        (size && std::memcmp(back.data.data(), data, size) != 0))
        std::abort();
    const packresult greedy = packplan(data, n, greedyplan(data, n));
    if (greedy.status == packstatus::clean && greedy.mergedbits < best.mergedbits)
        std::abort();
    // What the best parse writes: the same code, since the coder took the smallest plan.
    const packresult written = packbest(data, n);
    if (written.status != packstatus::clean || written.start != best.start || written.merged != best.merged)
        std::abort();
    return 0;
}
