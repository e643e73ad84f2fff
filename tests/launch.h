// Runs a real program as a user would: in a directory, with its standard input from /dev/null,
// a pipe, or nothing, its standard output to a pipe, /dev/full or nothing, and its standard
// error to a pipe; optionally with a cap on the size of files it writes (a full disk) and as
// the unprivileged user of unprivileged.h.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "unprivileged.h"

namespace incpack::testing {

enum class stdinmode { devnull, closed, pipe };
enum class stdoutmode { pipe, devfull, closed };

struct launch {
    std::string program;
    std::vector<std::string> args;
    stdinmode in = stdinmode::devnull;
    stdoutmode out = stdoutmode::pipe;
    long fsize = -1;            // not negative: RLIMIT_FSIZE, a write past it fails with EFBIG
    bool unprivileged = false;  // drop root's rights in the child
};

struct outcome {
    int status = -1;
    std::string out, err;
};

inline std::string drain(int fd) {
    std::string s;
    char buf[4096];
    ssize_t got;
    while ((got = ::read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<size_t>(got));
    return s;
}

struct running {
    pid_t pid = -1;
    int outfd = -1, errfd = -1;
    int keyfd = -1;  // stdinmode::pipe: the write end of the program's standard input
};

inline running start(const std::filesystem::path& dir, const launch& l) {
    int o[2] = {-1, -1}, e[2], k[2] = {-1, -1};
    if (l.out == stdoutmode::pipe && ::pipe(o) != 0)
        return {};
    if (::pipe(e) != 0)
        return {};
    if (l.in == stdinmode::pipe && ::pipe(k) != 0)
        return {};
    running r;
    r.pid = ::fork();
    if (r.pid == 0) {
        if (::chdir(dir.c_str()) != 0)
            ::_exit(127);
        if (l.out == stdoutmode::pipe)
            ::dup2(o[1], 1);
        else if (l.out == stdoutmode::devfull)
            ::dup2(::open("/dev/full", O_WRONLY), 1);
        ::dup2(e[1], 2);
        if (l.in == stdinmode::devnull)
            ::dup2(::open("/dev/null", O_RDONLY), 0);
        else if (l.in == stdinmode::pipe)
            ::dup2(k[0], 0);
        if (l.in == stdinmode::closed)
            ::close(0);
        if (l.out == stdoutmode::closed)
            ::close(1);
        for (int fd = 3; fd < 64; ++fd)
            ::close(fd);
        if (l.fsize >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{static_cast<rlim_t>(l.fsize), static_cast<rlim_t>(l.fsize)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (l.unprivileged && !dropprivileges())
            ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(l.program.c_str())};
        for (const auto& a : l.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(l.program.c_str(), argv.data());
        ::_exit(127);
    }
    if (l.out == stdoutmode::pipe) {
        ::close(o[1]);
        r.outfd = o[0];
    }
    ::close(e[1]);
    r.errfd = e[0];
    if (l.in == stdinmode::pipe) {
        ::close(k[0]);
        r.keyfd = k[1];
    }
    return r;
}

inline outcome finish(running& r) {
    outcome o;
    std::string err;
    std::thread t([&] { err = drain(r.errfd); });
    if (r.outfd >= 0) {
        o.out = drain(r.outfd);
        ::close(r.outfd);
    }
    t.join();
    o.err = err;
    ::close(r.errfd);
    if (r.keyfd >= 0)
        ::close(r.keyfd);
    int st = 0;
    ::waitpid(r.pid, &st, 0);
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return o;
}

// Runs to the end; with stdinmode::pipe, `input` is written to the program's standard input
// (from a thread, so a program that writes much before it reads cannot block the test).
inline outcome runto(const std::filesystem::path& dir, const launch& l, const std::string& input = {}) {
    running r = start(dir, l);
    std::thread feed;
    if (r.keyfd >= 0) {
        const int fd = r.keyfd;
        r.keyfd = -1;
        feed = std::thread([fd, &input] {
            ::signal(SIGPIPE, SIG_IGN);
            size_t at = 0;
            while (at < input.size()) {
                const ssize_t w = ::write(fd, input.data() + at, input.size() - at);
                if (w <= 0)
                    break;
                at += static_cast<size_t>(w);
            }
            ::close(fd);
        });
    }
    outcome o = finish(r);
    if (feed.joinable())
        feed.join();
    return o;
}

}  // namespace incpack::testing
