// Runs this program again as a child process with the arguments given and hands back what the
// child wrote to its standard output. The benchmarks measure each input in a child of its own
// so that its peak memory (VmHWM) is that input's alone.
#pragma once

#include <string>
#include <vector>

namespace incpack::bench {

// Starts /proc/self/exe with args (args[0] is the child's name), waits for it and stores its
// standard output in out. True when the child ran and exited with status 0.
bool runself(const std::vector<std::string>& args, std::string& out);

// This process's peak resident memory (VmHWM) and its resident memory now (VmRSS) in KiB, or -1.
// A child reads its own: the rusage figure of its parent's wait would include the parent's pages
// that the child shared until it ran exec.
long peakkib();
long residentkib();

}  // namespace incpack::bench
