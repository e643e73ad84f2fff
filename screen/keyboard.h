// The console key read shared by the driver's final key wait and by waitkey().
//
// readkeybyte(fd) blocks until one byte arrives on fd and returns it (0..255). When fd is a
// terminal, it is switched to a raw mode first (no line buffering, no echo, no signal keys,
// so one key press is enough and Ctrl-C arrives as a byte) and its settings are restored
// before the call returns. When fd is not a terminal (a pipe, a file, /dev/null, a closed
// descriptor) it reads one byte as it comes. End of file or any error returns -1 at once,
// so a run with no stdin never hangs.
#pragma once

namespace incpack {

int readkeybyte(int fd);

}  // namespace incpack
