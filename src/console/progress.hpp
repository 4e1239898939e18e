#pragma once
// A one-line indicator on standard error for searches that run long.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace egyptian::console {

// Once a search has run for more than a second, shows the fraction, the
// number of terms being tried, the largest denominator of the best solution
// found so far with that many, if any, and the time so far ("egyptian: 4/1:
// trying 33 terms, 1.2 s", "egyptian: 4/1: trying 33 terms, best so far
// 1/1188640, 1.4 s"), rewritten in place and cleared when that search ends.
// Where several searches run at once it shows the oldest. When disabled
// (standard error is not a terminal) it writes nothing and starts no thread.
class Progress {
public:
    // `slots`: how many searches may run at once, numbered from 0.
    Progress(bool enabled, int slots);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Where a search publishes what it is doing.
    struct Watch {
        std::atomic<int>* limit;
        std::atomic<std::int64_t>* best_max;
    };
    // Search `slot` starts on `label`; it publishes each depth limit it
    // starts, and its best solution's largest denominator, in the counters
    // returned.
    Watch begin(int slot, std::string label);
    void end(int slot);
    // Clears the line if standard output shares its terminal, so that what
    // is written there next starts at the left margin.
    void make_room();

private:
    struct Slot {
        bool running = false;
        std::chrono::steady_clock::time_point start;
        std::atomic<int> limit{0};
        std::atomic<std::int64_t> best_max{0};
        std::string label;
    };

    void run();
    void redraw();
    void clear();

    bool enabled_;
    bool output_shares_terminal_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    // The width of the line now shown (0: none) and whose it is.
    std::size_t shown_width_ = 0;
    int shown_slot_ = -1;
    std::thread thread_;
};

// Whether standard error is a terminal, where progress may be shown.
bool stderr_is_terminal();

}  // namespace egyptian::console
