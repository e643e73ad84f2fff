// Cases that must run without root's rights: an unreadable input, a directory or an old file
// that may not be written. Root reads and writes anything, so when the tests run as root such a
// case runs in a forked child that has dropped to the unprivileged user NOBODY (uid and gid
// 65534); as any other user it runs in a forked child as that user.
//
//   if (const std::string why = testing::unprivilegedready(s.dir, BINARY); !why.empty())
//       GTEST_SKIP() << why;
//   const int status = testing::rununprivileged([&] { ...; return 0; });
//
// unprivilegedready gives the scratch directory to NOBODY (mkdtemp made it 0700 and root's,
// which NOBODY could not even enter) and checks that NOBODY can execute the program under test
// (every directory on its way must let others through); it returns why the case cannot run,
// which the test turns into a visible skip. rununprivileged forks, drops the child's groups,
// gid and uid (as root), runs the function there and returns its value as the child's exit
// status (or 128 + the signal that ended it). Entries the test makes in the directory after
// the call stay root's: a file NOBODY may read but not write, as a case may want.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace incpack::testing {

inline constexpr uid_t NOBODY = 65534;

// In a child: gives up root's rights for good. False when a step failed.
inline bool dropprivileges() {
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0 &&
           ::geteuid() == NOBODY;
}

// Runs fn in a forked child without root's rights; its value is the child's exit status.
inline int rununprivileged(const std::function<int()>& fn) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        ::_exit(dropprivileges() ? fn() : 126);
    int st = 0;
    if (::waitpid(pid, &st, 0) != pid)
        return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Makes dir usable by the unprivileged user and checks that it may run `program` (empty: no
// program). Empty when the case can run; otherwise the reason to skip it.
inline std::string unprivilegedready(const std::filesystem::path& dir, const std::string& program = {}) {
    if (::geteuid() != 0)
        return {};
    if (::chown(dir.c_str(), NOBODY, NOBODY) != 0)
        return "cannot give " + dir.string() + " to uid " + std::to_string(NOBODY) + ": " + std::strerror(errno);
    if (program.empty())
        return {};
    const int status = rununprivileged([&] { return ::access(program.c_str(), X_OK) == 0 ? 0 : 1; });
    if (status == 126)
        return "cannot drop to uid/gid " + std::to_string(NOBODY) + " here";
    if (status != 0)
        return "uid " + std::to_string(NOBODY) + " cannot execute " + program +
               " (a directory on its path does not let others through)";
    return {};
}

}  // namespace incpack::testing
