// Helpers of the decoder tests: codes built from any sequence of symbols and fields (also ones
// no parse would make), programs run in a directory with their output captured, and the
// incunpack command run in process.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arith/freq.h"
#include "bits/bitstream.h"
#include "decoders/unpackcli.h"
#include "format/alphabet.h"
#include "scratchdir.h"

namespace incpack::testing {

// One coded symbol and the extra fields that follow it in the merged stream, each a value
// and a width in bits (most significant bit first).
struct token {
    uint32_t symbol = 0;
    std::vector<std::pair<uint32_t, uint32_t>> fields = {};
};

struct code {
    bool ok = false;  // every symbol could be coded
    uint16_t start = 0;
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;  // merged bits
};

// Codes the symbols with a fresh model, flushes, and merges the code bits with the fields in the
// order a consumer reads them (a symbol's renormalisation bits, then its fields): the comp.inc
// data of that token sequence.
inline code encodetokens(const std::vector<token>& tokens) {
    code c;
    const size_t room = tokens.size() * 8 + 64;
    std::vector<uint8_t> codebuf(room), mergedbuf(room);
    bitstream cs(codebuf.data(), static_cast<uint32_t>(room));
    _freq enc(NSYMBOLS);
    enc.setstream(cs);
    enc.resetmodel();
    enc.resetcoder();
    for (const token& t : tokens)
        if (!enc.put(t.symbol))
            return c;
    enc.flush();

    cs.setpos(0);
    bitstream ms(mergedbuf.data(), static_cast<uint32_t>(room));
    _freq dec(NSYMBOLS);
    dec.setstream(cs);
    dec.startdecode();
    dec.resetmodel();
    c.start = dec.low;
    for (const token& t : tokens) {
        if (dec.getcopy(ms) != static_cast<int>(t.symbol))
            return c;
        for (const auto& [value, width] : t.fields)
            ms.putbits(value, width);
    }
    if (cs.overrun() || ms.overrun())
        return c;
    c.bits = ms.pos();
    c.bytes.assign(mergedbuf.begin(), mergedbuf.begin() + (c.bits + 7) / 8);
    c.ok = true;
    return c;
}

// A random sequence of valid tokens of every kind (literals, repeated distances, near, short and
// long lengths, distances up to 32767, repeated or explicit distance fields) ending with
// SYM_END, and the bytes it stands for, worked out here without any decoder.
struct tokenstream {
    std::vector<token> tokens;
    std::vector<uint8_t> data;
};

inline tokenstream randomtokens(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    tokenstream t;
    uint32_t prevdist = 0;
    auto copy = [&](uint32_t len, uint32_t dist) {
        for (uint32_t i = 0; i < len; ++i)
            t.data.push_back(t.data[t.data.size() - dist]);
        prevdist = dist;
    };
    auto classfield = [](uint32_t v) {  // the low bits of a class value, below its top bit
        const uint32_t c = static_cast<uint32_t>(ilog2(v));
        return std::pair<uint32_t, uint32_t>{v - (1u << c), c};
    };
    while (t.tokens.size() + 1 < count) {
        const uint32_t r = rng() % 100;
        const uint32_t p = static_cast<uint32_t>(t.data.size());
        if (p == 0 || r < 40) {
            const uint8_t b = static_cast<uint8_t>(rng() % 3 ? rng() % 64 : rng());
            t.tokens.push_back({b});
            t.data.push_back(b);
        } else if (r < 48 && prevdist != 0 && prevdist <= MAXNEAR2) {
            t.tokens.push_back({SYM_REP2});
            copy(2, prevdist);
        } else if (r < 62) {
            const uint32_t d = 1 + rng() % std::min(p, MAXNEAR2);
            const auto f = classfield(d);
            t.tokens.push_back({SYM_NEAR2 + f.second, {f}});
            copy(2, d);
        } else {
            const uint32_t len = rng() % 2 ? 3 + rng() % 14 : 17 + rng() % (MAXMATCH - 16);
            token k;
            if (len <= LONGBASE) {
                k.symbol = len + (SYM_LEN - 3);
            } else {
                const auto f = classfield(len - LONGBASE);
                k.symbol = SYM_LONG + f.second;
                k.fields.push_back(f);
            }
            uint32_t d = prevdist;
            if (prevdist != 0 && rng() % 4 == 0) {
                k.fields.push_back({0, DISTFIELDBITS});
            } else {
                d = 1 + (rng() % 3 ? rng() % std::min(p, 64u) : rng() % std::min(p, WINDOW - 1));
                const auto f = classfield(d);
                k.fields.push_back({f.second + 1, DISTFIELDBITS});
                k.fields.push_back(f);
            }
            t.tokens.push_back(k);
            copy(len, d);
        }
    }
    t.tokens.push_back({SYM_END});
    return t;
}

struct runresult {
    int status = -1;     // exit status, or -1 when the program did not exit normally
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs argv[0] with the arguments in directory `cwd`, standard input from /dev/null, and
// returns its exit status and what it wrote. The output is captured in temporary files
// outside `cwd`, so the directory sees only what the program itself writes there.
inline runresult runprogram(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
    runresult r;
    std::string outname = (std::filesystem::temp_directory_path() / "incpack-out-XXXXXX").string();
    std::string errname = (std::filesystem::temp_directory_path() / "incpack-err-XXXXXX").string();
    const int outfd = ::mkstemp(outname.data());
    const int errfd = ::mkstemp(errname.data());
    if (outfd < 0 || errfd < 0)
        return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(outfd, 1) < 0 || ::dup2(errfd, 2) < 0 ||
            ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    ::close(outfd);
    ::close(errfd);
    r.out = readfile(outname);
    r.err = readfile(errname);
    ::unlink(outname.c_str());
    ::unlink(errname.c_str());
    return r;
}

// The incunpack command run in process with the arguments after the program name: its exit
// status and what it wrote to standard output and to the error stream.
struct inprocess {
    int status;
    std::string out, err;
};

inline inprocess call(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = incunpack(args, out, err);
    return {status, out.str(), err.str()};
}

// The same with standard input read from the file at `input` (for "incunpack -"); status -1
// when the file cannot be put there.
inline inprocess callwithinput(const std::vector<std::string>& args, const std::filesystem::path& input) {
    const int saved = ::dup(STDIN_FILENO);
    const int fd = ::open(input.c_str(), O_RDONLY);
    if (saved < 0 || fd < 0 || ::dup2(fd, STDIN_FILENO) != STDIN_FILENO) {
        if (fd >= 0)
            ::close(fd);
        if (saved >= 0)
            ::close(saved);
        return {-1, "", "cannot put " + input.string() + " on standard input"};
    }
    ::close(fd);
    inprocess r = call(args);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    return r;
}

}  // namespace incpack::testing
