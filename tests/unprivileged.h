// Cases that must run without root's rights: an unreadable input, a directory or an old file
// that may not be written. Root reads and writes anything, so when the tests run as root such a
// case runs in a forked child that has dropped to the unprivileged user NOBODY (uid and gid
// 65534); as any other user it runs in a forked child as that user.
//
//   std::string program = BINARY;
//   if (const std::string why = testing::unprivilegedready(s.dir, &program); !why.empty())
//       GTEST_SKIP() << why;
//   const int status = testing::rununprivileged([&] { ...; return 0; });
//
// unprivilegedready gives the scratch directory to NOBODY (mkdtemp made it 0700 and root's,
// which NOBODY could not even enter) and checks that NOBODY can execute the program under test.
// Where it cannot (a build tree under a directory that lets no others through, as a checkout
// in root's home or in a mkdtemp directory is), the program is copied once per test process
// into a directory of its own in the temporary directory, and `program` names that copy. It
// returns why the case cannot run even so, which the test turns into a visible skip. rununprivileged forks, drops the child's groups,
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
#include <map>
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

// May NOBODY execute `program` where it is?
inline bool nobodycanrun(const std::string& program, int& status) {
    status = rununprivileged([&] { return ::access(program.c_str(), X_OK) == 0 ? 0 : 1; });
    return status == 0;
}

// The copies of programs NOBODY could not reach, one directory per test process, removed at
// its end.
class nobodycopies {
public:
    ~nobodycopies() {
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
    }
    // The path of a copy of `program` that others may execute; empty on failure (why says why).
    std::string copyof(const std::string& program, std::string& why) {
        if (const auto it = copies_.find(program); it != copies_.end())
            return it->second;
        namespace fs = std::filesystem;
        std::error_code ec;
        if (dir_.empty()) {
            std::string t = (fs::temp_directory_path(ec) / "incpack-nobody-XXXXXX").string();
            if (ec || ::mkdtemp(t.data()) == nullptr || ::chmod(t.c_str(), 0755) != 0) {
                why = "cannot make a directory for a copy of " + program + ": " + std::strerror(errno);
                return {};
            }
            dir_ = t;
        }
        const fs::path to = dir_ / (std::to_string(copies_.size()) + "-" + fs::path(program).filename().string());
        if (!fs::copy_file(program, to, fs::copy_options::overwrite_existing, ec) ||
            ::chmod(to.c_str(), 0755) != 0) {
            why = "cannot copy " + program + " to " + to.string() + ": " + (ec ? ec.message() : std::strerror(errno));
            return {};
        }
        return copies_[program] = to.string();
    }

private:
    std::filesystem::path dir_;
    std::map<std::string, std::string> copies_;
};

// Makes dir usable by the unprivileged user and, given a program, makes sure NOBODY may run
// it: *program stays or becomes the path of a copy. Empty when the case can run; otherwise the
// reason to skip it.
inline std::string unprivilegedready(const std::filesystem::path& dir, std::string* program = nullptr) {
    if (::geteuid() != 0)
        return {};
    if (::chown(dir.c_str(), NOBODY, NOBODY) != 0)
        return "cannot give " + dir.string() + " to uid " + std::to_string(NOBODY) + ": " + std::strerror(errno);
    if (program == nullptr)
        return {};
    int status = 0;
    if (nobodycanrun(*program, status))
        return {};
    if (status == 126)
        return "cannot drop to uid/gid " + std::to_string(NOBODY) + " here";
    static nobodycopies copies;
    std::string why;
    const std::string copy = copies.copyof(*program, why);
    if (copy.empty())
        return why;
    if (!nobodycanrun(copy, status))
        return "uid " + std::to_string(NOBODY) + " can execute neither " + *program + " nor its copy " + copy +
               " (a directory on the way does not let others through)";
    *program = copy;
    return {};
}

}  // namespace incpack::testing
