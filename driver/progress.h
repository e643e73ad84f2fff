// progress: the one line on standard error that a long packing step rewrites in place while it
// runs, shown only when standard error is a terminal (never into a pipe or a log).
//
// Each update returns to the line's start, writes the text and erases the rest of the line;
// clearprogress erases the line and leaves the cursor at its start, so that whatever prints next
// (the report, an error line) starts on a clean line. A caller that shows a progress line holds
// back every other line on the terminal until it has cleared it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace incpack {

// True when standard error is a terminal.
bool progressshown();

// For bestoptions::progress: " Best parse: pass K of at most N" (K = 0: the greedy parse done);
// an empty function when standard error is no terminal.
std::function<void(uint32_t step, uint32_t steps)> terminalprogress();

// Erases the progress line (nothing when standard error is no terminal).
void clearprogress();

// A progress line for a step that reports no steps of its own: "<text>, S.s s" with the time
// since the start, rewritten four times a second from a thread of its own until stop() (or the
// destructor), which clears it. Nothing at all when standard error is no terminal.
class ticker {
public:
    explicit ticker(std::string text);
    ~ticker();
    ticker(const ticker&) = delete;
    ticker& operator=(const ticker&) = delete;
    void stop();

private:
    void run();

    std::string text_;
    std::chrono::steady_clock::time_point start_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace incpack
