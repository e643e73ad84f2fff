// The DOSBox runner of the tests (see dosbox.h). INCPACK_DOSBOX is the program's path found
// at configure time ("" when none was found).
#include "dosbox.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#ifndef INCPACK_DOSBOX
#define INCPACK_DOSBOX ""
#endif

namespace incpack::testing {

namespace {

// The time DOSBox may take to start, up to the first command.
constexpr int STARTSECONDS = 15;

// A file that cannot be opened gives an empty vector, not an error: the failed stream's iterator
// equals the end iterator at once.
std::vector<uint8_t> slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The last n bytes of the file, or all of it when it is shorter: with 5000 bytes and n = 2000 the
// copy starts at 3000. A missing log gives an empty string.
std::string tail(const std::filesystem::path& p, size_t n) {
    const std::vector<uint8_t> b = slurp(p);
    const size_t from = b.size() > n ? b.size() - n : 0;
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(from), b.end());
}

// How long a run may take: `firstseconds` until its first step of progress (or its end), then
// `eachseconds` from one step to the next; `progress`, polled when given, counts the steps.
struct watch {
    int firstseconds;
    int eachseconds;
    // Left empty, no step is ever counted, so `firstseconds` limits the whole run.
    std::function<size_t()> progress = {};
};

// Runs argv in cwd with stdin from /dev/null and stdout and stderr to `log`, in a process group
// of its own; kills the group when the watch's time runs out. Returns the exit status, -1 for
// a signal or a failed start, -2 for a timeout.
int runwatched(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
               const std::filesystem::path& log, const watch& w, bool dummysdl) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    // Child and parent both call setpgid, so the group exists before either goes on, whichever
    // runs first; the kill below relies on it.
    if (pid == 0) {
        ::setpgid(0, 0);
        const int in = ::open("/dev/null", O_RDONLY);
        // Opened before the chdir below, so a relative log path still refers to the caller's
        // directory.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 ||
            ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        if (dummysdl) {
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        }
        // The pointers borrow argv's strings, which live until execv replaces the process. execv
        // does not search PATH, so argv[0] must be a path.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    size_t done = 0;
    // Polls about every 20 ms. The exit is looked at before the clock, so a program that has
    // already ended reports its status even if its time has just run out.
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0)
            return -1;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (w.progress) {
            // Only a count above the highest seen so far restarts the clock; several steps within
            // one poll restart it once.
            if (const size_t p = w.progress(); p > done) {
                done = p;
                start = now;
            }
        }
        // The negative pid reaches the whole group, including processes the program started; the
        // second kill names the child itself. The blocking waitpid then reaps it, so that no
        // zombie stays behind.
        if (now.tv_sec - start.tv_sec >= (done == 0 ? w.firstseconds : w.eachseconds)) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -2;
        }
        const timespec pause{0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

std::string dosboxpath() { return INCPACK_DOSBOX; }

bool havedosbox() {
    // Tested when the tests run, since the path was fixed at configure time and the program may
    // have gone since.
    const std::string p = dosboxpath();
    return !p.empty() && ::access(p.c_str(), X_OK) == 0;
}

const char* whynodosbox() {
    return "dosbox is not installed (apt-get install dosbox, or scripts/deps.sh) or was not found "
           "when the build was configured: configure again to run the DOS tests";
}

// An empty result means that the DOS tests can run; otherwise it is the reason to skip them.
std::string whynodos(const std::string& nasm) {
    if (nasm.empty())
        return "nasm was not found when the build was configured";
    return havedosbox() ? "" : whynodosbox();
}

dosresult rundos(const std::filesystem::path& dir, const std::vector<std::string>& commands,
                 int eachseconds) {
    dosresult res;
    // New files are told by name alone: one that was there before the run is not handed back, even
    // if a command rewrites it.
    std::set<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        before.insert(e.path().filename().string());

    // The session leaves a mark before the first command and after each, the files ~DONE\S.END
    // and ~DONE\<i>.END: the watch sees DOSBox start and each command end, and the next step
    // gets a time of its own.
    const std::filesystem::path marks = dir / "~DONE";
    std::error_code ec;
    // Marks left by an earlier run in this directory would count as progress. An error here may be
    // ignored, because create_directory returns false when the directory still exists.
    std::filesystem::remove_all(marks, ec);
    if (!std::filesystem::create_directory(marks, ec)) {
        res.error = "cannot make " + marks.string();
        return res;
    }
    // Counts marks from 0 up to the first gap, so the result is also the index of the command now
    // running.
    const auto ended = [&] {  // the commands that ended
        size_t n = 0;
        while (n < commands.size() && std::filesystem::exists(marks / (std::to_string(n) + ".END")))
            ++n;
        return n;
    };
    const auto started = [&] { return std::filesystem::exists(marks / "S.END"); };
    // For two commands the count goes 0, 1 (started), 2, 3. Step 1 ends the start limit, and after
    // the last command DOSBox has `eachseconds` to exit.
    const auto steps = [&] { return started() ? 1 + ended() : 0; };

    const std::filesystem::path conf = dir / "DOSBOX.CNF", log = dir / "dosbox.log";
    {
        std::ofstream c(conf);
        c << "[sdl]\nnosound=true\n"
          << "[mixer]\nnosound=true\n"
          << "[speaker]\npcspeaker=false\n"
          << "[cpu]\ncycles=max\n"
          << "[autoexec]\n"
          << "mount c \"" << dir.string() << "\"\n"
          << "c:\n"
          << "echo.>~DONE\\S.END\n";
        // Each mark is written after its command returns, so a command that hangs leaves no mark
        // and holds up all those after it.
        for (size_t i = 0; i < commands.size(); ++i)
            c << commands[i] << "\n"
              << "echo.>~DONE\\" << i << ".END\n";
        c << "exit\n";
        if (!c) {
            res.error = "cannot write " + conf.string();
            return res;
        }
    }
    // Both files appear after the listing above was taken, so they are added by hand to keep them
    // out of the results.
    before.insert(conf.filename().string());
    before.insert(log.filename().string());

    const int status = runwatched({dosboxpath(), "-conf", conf.string(), "-noconsole"}, dir, log,
                                  {STARTSECONDS, eachseconds, steps}, true);
    if (status == -2) {
        // With only 0.END present of two commands, n is 1, and the message names commands[1] as
        // command 2 of 2.
        const size_t n = ended();
        if (!started())
            res.error = "DOSBox did not start within " + std::to_string(STARTSECONDS) + " s";
        else if (n < commands.size())
            res.error = commands[n] + " (command " + std::to_string(n + 1) + " of " + std::to_string(commands.size()) +
                        ") did not end within " + std::to_string(eachseconds) + " s";
        else
            res.error = "DOSBox did not exit within " + std::to_string(eachseconds) + " s of the last command";
        res.error += ", and DOSBox was killed";
    } else if (status != 0)
        res.error = "DOSBox ended with status " + std::to_string(status);
    if (!res.error.empty()) {
        res.error += "; the end of its log:\n" + tail(log, 2000);
        return res;
    }
    res.ran = true;
    // The marks directory is new too, but is_regular_file leaves it out, and the listing does not
    // descend into it.
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (!before.count(name) && e.is_regular_file())
            res.files[name] = slurp(e.path());
    }
    return res;
}

std::string assemblecom(const std::string& nasm, const std::filesystem::path& source,
                        const std::filesystem::path& dir, const std::string& name,
                        const std::vector<std::filesystem::path>& includes,
                        const std::vector<std::string>& defines) {
    std::vector<std::string> argv = {nasm, "-f", "bin"};
    // The slash is added because nasm may join the include path and the file name just as they
    // stand.
    for (const auto& i : includes)
        argv.push_back("-I" + i.string() + "/");
    for (const auto& d : defines)
        argv.push_back("-D" + d);
    argv.push_back("-o");
    argv.push_back((dir / name).string());
    argv.push_back(source.string());
    const std::filesystem::path log = dir / (name + ".log");
    // Without a progress function the first 60 s cover the whole run. A timeout (-2) or a failed
    // exec (127) is reported like an error of nasm's own.
    const int status = runwatched(argv, dir, log, {60, 60}, false);
    std::string messages = tail(log, 4000);
    std::error_code ec;
    std::filesystem::remove(log, ec);
    if (status != 0)
        return "nasm failed (status " + std::to_string(status) + "): " + messages;
    return "";
}

std::string assembledostest(const std::string& nasm, const std::filesystem::path& x86dir,
                            const std::filesystem::path& dir, const std::string& base, const std::string& inc,
                            int pad, const std::vector<std::string>& defines) {
    // Every program includes its data under the one name comp.inc, so each gets a directory of its
    // own: base T03 uses cT03.
    const std::filesystem::path sub = dir / ("c" + base);
    std::filesystem::create_directory(sub);
    std::ofstream(sub / "comp.inc", std::ios::binary) << inc;
    // The inner quotes are part of the value, so that the assembler source sees OUTNAME as a
    // string. The caller's defines follow these.
    std::vector<std::string> all = {"OUTNAME=\"" + base + ".OUT\"", "DATAPAD=" + std::to_string(pad), "CHECKCPU"};
    all.insert(all.end(), defines.begin(), defines.end());
    return assemblecom(nasm, x86dir / "dostest.asm", dir, base + ".COM", {sub, x86dir}, all);
}

}  // namespace incpack::testing
