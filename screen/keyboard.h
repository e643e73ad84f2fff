// The console key read shared by the driver's final key wait and by waitkey(), and the PC key
// words that waitkey() returns.
//
// readkeybyte(fd) blocks until one byte arrives on fd and returns it (0..255). When fd is a
// terminal, it is switched to a raw mode first (no line buffering, no echo, no signal keys,
// so one key press is enough and Ctrl-C arrives as a byte) and its settings are restored
// before the call returns; SIGINT, SIGTERM and SIGHUP arriving during the wait restore them
// too before they take their usual course (a signal the program ignores stays ignored). When fd is not a terminal (a pipe, a file, /dev/null, a closed
// descriptor) it reads one byte as it comes. End of file or any error returns -1 at once,
// so a run with no stdin never hangs.
//
// waitkey() turns that byte into the key word of the PC keyboard service: the scan code of the
// key in the high byte, the character in the low byte, higher bits 0. The scan codes are those
// of a US keyboard (scancodeof below). A terminal delivers characters, not keys, so keys that
// send no character or a sequence of several bytes (arrows, function keys) come as one key word
// per byte, each looked up on its own.
#pragma once

#include <cstdint>

namespace incpack {

// What waitkey() returns when no key will ever come (end of input, or a read error). No key
// press has this word: the one byte that would map to it, 0x00, is Ctrl-@ (0x0300).
inline constexpr int NOKEY = 0;

int readkeybyte(int fd);

// The PC scan code of the key that types character `c` on a US keyboard:
//   - letters, digits and punctuation: their key, shifted or not ('a' and 'A' are both 0x1E);
//   - Enter 0x0D: 0x1C, Esc 0x1B: 0x01, Backspace 0x08: 0x0E, Tab 0x09: 0x0F, Space: 0x39;
//   - DEL 0x7F, which terminals send for Backspace: 0x0E (the PC's Ctrl-Backspace);
//   - the other control characters Ctrl-A to Ctrl-Z (0x01 to 0x1A): their letter's key;
//   - 0x00 (Ctrl-@): the key of '2' and '@', 0x03;
//   - anything else (0x1C to 0x1F, 0x80 to 0xFF): 0.
// Where two keys could give a byte, the named key wins: 0x08 is Backspace, not Ctrl-H; 0x09
// Tab, not Ctrl-I; 0x0D Enter, not Ctrl-M. 0x0A (a newline on a pipe) is Ctrl-J, 0x24.
uint8_t scancodeof(uint8_t c);

// The key word of character `c`: scancodeof(c) << 8 | c. 'a' is 0x1E61, Enter 0x1C0D.
uint16_t keywordof(uint8_t c);

// Waits for one key on fd (as readkeybyte) and returns its key word, or NOKEY at end of input.
int waitkey(int fd);

// Waits for one key on the standard input: waitkey(0).
int waitkey();

}  // namespace incpack
