// incunpack, the companion command of incpack: decodes a comp.inc back into the data it holds.
//
//   incunpack [FILE] [-o OUT]     FILE defaults to comp.inc, OUT to standard output
//   incunpack --info [FILE]       decodes FILE and prints, one "name: value" line each, its
//                                 format, data bytes and decoded size, what decided them and
//                                 the x86 routines within whose limits it lies (decoders/info.h);
//                                 writes no data (-o is refused with it)
//   incunpack --help | --version
//
// FILE is read whole (a file larger than any comp.inc can be is refused unread), checked to be
// the writer's text and decoded with limits (unpacktext). Only then is OUT written: a file is
// written whole or not at all (a temporary file renamed over it); a device or pipe named by OUT
// is written directly; standard output gets the bytes as they are. On any error nothing is
// written to OUT and one line goes to the error stream, naming line and column for a text
// that is not the writer's.
//
// Exit status: 0 decoded and written; 1 FILE unreadable, not a comp.inc text, not decodable,
// or OUT not writable; 2 wrong arguments, reported as incpack reports them: one line saying
// what is wrong, then the line "Try 'incunpack --help' for more information.".
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "decoders/inctext.h"
#include "decoders/refdecoder.h"
#include "format2/model2.h"

namespace incpack {

// The largest text a comp.inc can have: MAXCODEBYTES values, every line end a carriage return
// and line feed, and a final line end added.
inline constexpr uint64_t MAXINCTEXT = 10 + (uint64_t{MAXCODEBYTES} / 16 + 1) * 68 + 2;
// The same for a format 2 file: its first line, then the db lines of F2MAXDATA bytes.
inline constexpr uint64_t MAXINC2TEXT = F2HEADER.size() + 2 + (F2MAXDATA / 16 + 1) * 68 + 2;

// Runs the command. args: the arguments after the program name. out: standard output (the
// data when no -o is given, and the help text); err: the error stream.
int incunpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace incpack
