#include "driver/run.h"

#include "driver/input.h"
#include "io/outfile.h"
#include "driver/pack.h"
#include "verify/incfile.h"

namespace incpack {

namespace {

constexpr const char* INPUTNAME = "s.s";
constexpr const char* OUTPUTNAME = "comp.inc";

}  // namespace

int run(runio& io) {
    input in = loadinput(INPUTNAME);
    if (in.status == inputstatus::openfailed) {
        io.err << " File error !" << std::endl;
        return 1;
    }
    if (in.status != inputstatus::ok) {
        io.err << "incpack: " << describe(in, INPUTNAME) << std::endl;
        return 1;
    }

    const uint32_t n = static_cast<uint32_t>(in.data.size());
    std::function<void()> between;
    if (io.between)
        between = [&] { io.between(in.data.data(), n); };
    packresult r = pack(in.data.data(), n, io.out, {codestream, extrastream, mergedstream}, between);

    switch (r.status) {
    case packstatus::nomemory:
        io.err << "incpack: out of memory while packing " << n << " bytes" << std::endl;
        return 1;
    case packstatus::refused:
        io.err << "incpack: " << describe(r.steer, n) << "; nothing written" << std::endl;
        return 1;
    case packstatus::clean:
    case packstatus::broken:
        break;
    }

    in.data = {};  // the input is no longer needed
    const std::string text = formatinc(r.start, r.merged.data(), static_cast<uint32_t>(r.merged.size()));
    const bool written = io.write ? io.write(OUTPUTNAME, text) : replacefile(OUTPUTNAME, text);
    if (!written)
        io.err << " File error !" << std::endl;

    if (io.keywait)
        io.keywait();
    return (written && r.status == packstatus::clean) ? 0 : 1;
}

}  // namespace incpack
