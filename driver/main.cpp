// incpack: packs data into an assembler include file.
//
// With no arguments it runs its classic job: "s.s" of the current directory, less its first
// 8192 bytes, into "comp.inc", then a key wait. With arguments it is a command for build
// scripts: incpack [OPTIONS] INPUT [OUTPUT] (see driver/options.h and --help).
#include "driver/console.h"
#include "driver/options.h"
#include "driver/run.h"
#include "screen/keyboard.h"

int main(int argc, char* argv[]) {
    const incpack::standardfds fds = incpack::holdstandardfds();
    incpack::consolestream out(fds.closed[1] ? -1 : 1);
    incpack::consolestream err(fds.closed[2] ? -1 : 2);
    const int in = fds.closed[0] ? -1 : 0;
    const incpack::options o = incpack::parseoptions(argc, argv);
    if (o.what == incpack::command::classic) {
        incpack::runio io{out, err, [in] { incpack::readkeybyte(in); }};
        return incpack::run(io);
    }
    incpack::commandio io{in, out, err};
    return incpack::runcommand(o, io);
}
