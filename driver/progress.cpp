#include "driver/progress.h"

#include <unistd.h>

#include <cstdio>

namespace incpack {

namespace {

void showline(const char* text) {
    std::fprintf(stderr, "\r%s\033[K", text);
    std::fflush(stderr);
}

}  // namespace

bool progressshown() {
    return isatty(STDERR_FILENO) != 0;
}

std::function<void(uint32_t, uint32_t)> terminalprogress() {
    if (!progressshown())
        return {};
    return [](uint32_t step, uint32_t steps) {
        char line[80];
        if (step == 0)
            std::snprintf(line, sizeof line, " Best parse: greedy parse done");
        else
            std::snprintf(line, sizeof line, " Best parse: pass %u of at most %u", step, steps);
        showline(line);
    };
}

void clearprogress() {
    if (progressshown())
        showline("");
}

ticker::ticker(std::string text) : text_(std::move(text)), start_(std::chrono::steady_clock::now()) {
    if (progressshown())
        thread_ = std::thread([this] { run(); });
}

ticker::~ticker() {
    stop();
}

void ticker::stop() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    clearprogress();
}

void ticker::run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        char line[160];
        std::snprintf(line, sizeof line, "%s, %.1f s", text_.c_str(), seconds);
        showline(line);
        wake_.wait_for(hold, std::chrono::milliseconds(250), [this] { return stopping_; });
    }
}

}  // namespace incpack
