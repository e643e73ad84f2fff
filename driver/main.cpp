// incpack: packs the data of "s.s" (after its 8192-byte header) into "comp.inc".
// It takes no arguments; any given are ignored.
#include <iostream>

#include "driver/run.h"
#include "screen/keyboard.h"

int main() {
    std::cout << std::unitbuf;
    std::cerr << std::unitbuf;
    incpack::runio io{std::cout, std::cerr, [] { incpack::readkeybyte(0); }};
    return incpack::run(io);
}
