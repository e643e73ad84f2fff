// Round trip: arbitrary payload bytes through the parse, the coder, the self-check and the
// comp.inc writer, then an independent consumer, must give the payload back with no break;
// or the coder refuses the payload before anything is written. Small payloads are packed a
// second time with the plain chain walk, whose output must be the same to the bit.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "driver/pack.h"
#include "verify/incfile.h"

#include "oracle/consumer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace incpack;
    if (size > (1u << 20))
        return 0;
    std::ostringstream console;
    bitstream code, extra, merged;
    const packresult r = pack(data, static_cast<uint32_t>(size), console, {code, extra, merged});
    if (r.status == packstatus::refused) {
        if (!r.merged.empty() || r.symbols < 16098)
            std::abort();  // refused within the guarantee, or something was produced
        return 0;
    }
    if (r.status != packstatus::clean)
        std::abort();
    if (size <= 8192) {
        std::ostringstream again;
        const packresult ref = pack(data, static_cast<uint32_t>(size), again, {code, extra, merged}, {},
                                    finderkind::reference);
        if (ref.status != r.status || ref.start != r.start || ref.merged != r.merged ||
            again.str() != console.str())
            std::abort();
    }
    const std::string text = formatinc(r.start, r.merged.data(), static_cast<uint32_t>(r.merged.size()));
    if (text.rfind("dw " + std::to_string(r.start) + "\n", 0) != 0)
        std::abort();
    const auto back = oracle::consume(r.start, r.merged);
    if (!back.ok || back.bits != r.mergedbits || back.data.size() != size ||
        (size && std::memcmp(back.data.data(), data, size) != 0))
        std::abort();
    return 0;
}
