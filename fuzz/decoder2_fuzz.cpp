// Fuzz target of the format 2 consumers: any bytes as the data of a format 2 file (decoded with
// zeros and with ones after it) and as the text of one. Beyond "no crash, no hang, no sanitizer
// report" it holds the decoder to what it promises:
// - its output stays within the limit, and an error hands out no data through unpacktext;
// - data that decodes with zeros after it and reads no bit past it decodes the same with ones;
// - a text it takes is the writer's own text (give or take CR LF line ends and a final line
//   end), and decodes as its bytes do.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "decoders/inctext.h"
#include "decoders/unpack.h"
#include "format/label.h"
#include "format2/decode2.h"
#include "format2/inc2.h"

namespace {

constexpr uint32_t LIMIT = 1u << 14;

void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace incpack;
    if (size > (1u << 16))
        return 0;
    const uint32_t n = static_cast<uint32_t>(size);
    const f2decoded zeros = decode2(data, n, LIMIT, 0x00);
    const f2decoded ones = decode2(data, n, LIMIT, 0xFF);
    check(zeros.data.size() <= LIMIT && ones.data.size() <= LIMIT);
    check((zeros.status == f2status::ok) == describe2(zeros).empty());
    if (zeros.status == f2status::ok && n > 0 && zeros.bits <= uint64_t{n - 1} * 8)
        check(ones.status == f2status::ok && ones.data == zeros.data && ones.bits == zeros.bits);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const unpacked u = unpacktext2(text, LIMIT);
    check(u.format == 2);
    const inctext t = parseinc2(text);
    if (!u.ok) {
        check(u.data.empty() && !u.message.empty());
        if (u.decoded2.status == f2status::ok)  // data that decode, of another size than the label claims
            check(t.ok && !t.label.empty());
        return 0;
    }
    check(t.ok && u.databytes == t.bytes.size());
    std::string lf;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lf += text[i];
    std::string again = formatinc2(t.bytes.data(), static_cast<uint32_t>(t.bytes.size()));
    if (again.back() != '\n' && lf.back() == '\n')
        again += '\n';
    if (!t.label.empty())
        again.insert(F2HEADER.size() + 1, labellines(t.label, t.labelsize));
    check(lf == again);
    check(t.label.empty() || t.labelsize == u.data.size());
    const f2decoded d = decode2(t.bytes.data(), static_cast<uint32_t>(t.bytes.size()), LIMIT, 0);
    check(d.status == f2status::ok && d.data == u.data && u.data.size() <= LIMIT);
    return 0;
}
