// incunpack: decodes a comp.inc back into the data it holds (see decoders/unpackcli.h).
#include <iostream>
#include <string>
#include <vector>

#include "decoders/unpackcli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return incpack::incunpack(args, std::cout, std::cerr);
}
