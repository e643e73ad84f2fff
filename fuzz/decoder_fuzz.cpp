// Fuzz target of the reference decoder's entry point: any bytes as the text of a comp.inc, and
// as format 1's data bytes alone (incpack --binary: the start word, then the merged bytes).
// Beyond "no crash, no hang, no sanitizer report" it holds the decoder to what it promises:
// - a text it takes is the writer's own text (give or take CR LF line ends and a final line end),
//   and the size its label line claims (if it has one) is the decoded size;
// - its output stays within the limit, and it hands out no data with an error;
// - it agrees with the independent consumer of the tests: the same data and bits when it
//   decodes, a failure there too when it refuses the code (bytes after the end symbol aside,
//   which only it checks).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "decoders/inctext.h"
#include "decoders/unpack.h"
#include "format/label.h"
#include "verify/incfile.h"

#include "oracle/consumer.h"

namespace {

// Small enough that every input runs fast, large enough for long codes.
constexpr uint32_t LIMIT = 1u << 14;

void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace incpack;
    if (size > (1u << 20))
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const unpacked b = unpackbinary(text, 1, LIMIT);
    check(b.ok == b.message.empty() && (b.ok || b.data.empty()) && b.data.size() <= LIMIT);
    if (b.ok) {
        const uint16_t start = static_cast<uint16_t>(data[0] | (data[1] << 8));
        const auto other = oracle::consume(start, std::vector<uint8_t>(data + 2, data + size), LIMIT);
        check(other.ok && other.data == b.data);
    }
    if (isformat2text(text))
        return 0;  // a format 2 text: decoder2_fuzz holds that decoder to its promises
    const unpacked u = unpacktext(text, LIMIT);
    const inctext t = parseinc(text);
    check(t.ok == !u.textfault);

    if (!t.ok) {
        check(!u.ok && u.data.empty() && t.line >= 1 && t.column >= 1 && !t.message.empty());
        return 0;
    }

    // The writer's text: formatinc of what was read, with CR LF made LF and the final line
    // end the writer leaves out allowed.
    std::string lf;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lf += text[i];
    std::string again = formatinc(t.start, t.bytes.data(), static_cast<uint32_t>(t.bytes.size()));
    if (again.back() != '\n' && lf.back() == '\n')
        again += '\n';
    if (!t.label.empty())
        again = labellines(t.label, t.labelsize) + again;
    check(lf == again);

    const auto other = oracle::consume(t.start, t.bytes, LIMIT);
    if (!u.ok && u.decoded.status == decodestatus::ok) {
        // Data that decode, of another size than the label line claims.
        check(!t.label.empty() && other.ok && other.data.size() != t.labelsize && u.data.empty());
        return 0;
    }
    if (u.ok) {
        check(u.message.empty() && u.data.size() <= LIMIT);
        check(u.decoded.status == decodestatus::ok && (u.decoded.bits + 7) / 8 == t.bytes.size());
        check(other.ok && other.data == u.data && other.bits == u.decoded.bits);
    } else {
        check(!u.message.empty() && u.data.empty() && u.decoded.data.size() <= LIMIT);
        check(other.ok == (u.decoded.status == decodestatus::trailing));
    }
    return 0;
}
