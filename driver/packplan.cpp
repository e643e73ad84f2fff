#include "driver/packplan.h"

#include <algorithm>
#include <new>
#include <ostream>
#include <sstream>
#include <utility>

#include "arith/freq.h"
#include "format/alphabet.h"
#include "lz/parse.h"
#include "verify/verify.h"

namespace incpack {

namespace {

packresult packcoded(const uint8_t* data, uint32_t n, const std::vector<token>& plan, std::ostream& console) {
    packresult r;
    const streambounds b = bounds(n);
    std::vector<uint8_t> codebuf, extrabuf;
    if (!newbuffer(codebuf, b.code) || !newbuffer(extrabuf, b.extra))
        return r;
    bitstream code(codebuf.data(), static_cast<uint32_t>(codebuf.size()));
    bitstream extra(extrabuf.data(), static_cast<uint32_t>(extrabuf.size()));
    _freq model(NSYMBOLS);
    if (!model.hastable())
        return r;
    model.setstream(code);
    model.resetmodel();
    model.resetcoder();

    const parseresult coded = codeplan(data, n, plan, model, extra);
    r.symbols = coded.symbols;
    if (!coded.ok) {
        console << "failed." << std::endl;
        r.status = packstatus::refused;
        r.refusedat = coded.pos;
        return r;
    }
    r.codebits = code.pos();
    r.extrabits = extra.pos();

    bitstream merged;
    checkandmerge(data, n, model, {code, extra, merged}, console, r);
    if (r.status == packstatus::clean && (code.overrun() || extra.overrun()))
        r.status = packstatus::broken;
    return r;
}

}  // namespace

packresult packplan(const uint8_t* data, uint32_t n, const std::vector<token>& plan, std::ostream* console) {
    std::ostream quiet(nullptr);
    if (console)
        reportstart(*console, n);
    return packcoded(data, n, plan, console ? *console : quiet);
}

packresult packbest(const uint8_t* data, uint32_t n, const bestoptions& options, std::ostream* console) {
    std::ostream quiet(nullptr);
    const bestplans b = bestparse(data, n, options);
    // Data of at least one byte needs at least one token, so an empty plan here means the search
    // failed. For n = 0 it is a valid plan and is coded below.
    if (b.smallest.empty() && n > 0)
        return {};  // out of memory
    // The smallest plan, steered around any symbol the coder cannot code, as the default run's
    // parse is. Where the coder does not take it as it stands, the smallest plan of the search
    // that it takes is coded too, and the smaller result is kept (steering, or the greedy parse
    // it falls back to, may come out a few bits larger).
    bitstream code, extra, merged;
    std::ostream& out = console ? *console : quiet;
    if (b.smallestcodes || b.smallestcoded.empty())
        return pack(data, n, out, {code, extra, merged}, {}, finderkind::fast, &b.smallest);
    // Each attempt reports into its own string, so the console shows only the lines of the result
    // that is kept.
    std::ostringstream report;
    packresult r = pack(data, n, report, {code, extra, merged}, {}, finderkind::fast, &b.smallest);
    {
        std::ostringstream other;
        packresult coded = pack(data, n, other, {code, extra, merged}, {}, finderkind::fast, &b.smallestcoded);
        // The second result must be clean to win. It then replaces a failed first one whatever its
        // size, but a clean one only when strictly smaller, so a tie keeps the first.
        if (coded.status == packstatus::clean &&
            (r.status != packstatus::clean || coded.mergedbits < r.mergedbits)) {
            r = std::move(coded);
            report.swap(other);
        }
    }
    out << report.str() << std::flush;
    return r;
}

}  // namespace incpack
