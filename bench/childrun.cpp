/*
 * Starts the running executable again with its standard output tied to a pipe, drains the pipe and
 * then reaps the child; separately, picks single figures out of the process's own /proc status
 * text.
 */
#include "bench/childrun.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

extern char** environ;

namespace incpack::bench {

namespace {

// The value in KiB of the line "FIELD: N kB" of /proc/self/status, or -1.
long statuskib(const std::string& field) {
    std::ifstream f("/proc/self/status");
    // The field must open the line and includes its colon, so strtol skips the padding and stops
    // at the unit: "VmHWM:  5120 kB" gives 5120.
    for (std::string line; std::getline(f, line);)
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return -1;
}

}  // namespace

long peakkib() { return statuskib("VmHWM:"); }
long residentkib() { return statuskib("VmRSS:"); }

bool runself(const std::vector<std::string>& args, std::string& out) {
    out.clear();
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // While the parent holds this write end, the read loop below can't see end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    char buf[256];
    // Drained before waitpid, since a child facing a full pipe blocks and would never exit.
    for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace incpack::bench
