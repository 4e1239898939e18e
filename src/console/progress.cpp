/*
 * Keeps one status line on the terminal while a search runs long. Searches publish their numbers
 * through atomics handed out by begin, and a background thread wakes at a fixed interval, picks
 * the longest-running search and redraws the line. The slots' other fields and the record of what
 * is shown are guarded by mutex_, while the line's width is also kept in an atomic so that the
 * interrupt handler can blank it without a lock.
 */
#include "console/progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace egyptian::console {
namespace {

using Clock = std::chrono::steady_clock;

// A search is shown once it has run this long, and the line is redrawn this
// often.
constexpr auto SHOW_AFTER = std::chrono::seconds(1);
constexpr auto REDRAW_EVERY = std::chrono::milliseconds(200);

void write_stderr(const char* text, std::size_t size) {
    if (::write(STDERR_FILENO, text, size) < 0) {
        // A lost progress line costs nothing.
    }
}

void write_stderr(const std::string& text) { write_stderr(text.data(), text.size()); }

// The width of the line on the terminal, for the interrupt handler.
std::atomic<std::size_t> width_on_terminal{0};

// Ctrl-C: blank the line, then end as the default action would. Only
// async-signal-safe calls here.
extern "C" void clear_and_interrupt(int signal_number) {
    static const char blanks[] = "\r                                                                                \r";
    // The 3 stands for the two carriage returns and the terminating zero, so width never exceeds
    // the blanks available.
    const std::size_t width = std::min(width_on_terminal.load(), sizeof blanks - 3);
    if (width > 0) {
        write_stderr(blanks, width + 1);
        write_stderr("\r", 1);
    }
    // With the default action restored first, the raised signal ends the process as an ordinary
    // Ctrl-C would; otherwise it would enter this handler again.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

// slots_ gets its full size here and is never resized, which keeps the pointers given out by begin
// valid for the life of the object.
Progress::Progress(bool enabled, int slots)
    : enabled_(enabled), output_shares_terminal_(::isatty(STDOUT_FILENO) == 1), slots_(static_cast<std::size_t>(slots)) {
    if (!enabled_) return;
    std::signal(SIGINT, clear_and_interrupt);
    thread_ = std::thread([this] { run(); });
}

Progress::~Progress() {
    if (!enabled_) return;
    {
        // The lock must be released before the join, since run needs mutex_ to return from its
        // wait. Once quit_ is set under it, no redraw can follow this clear.
        const std::lock_guard lock(mutex_);
        quit_ = true;
        clear();
    }
    wake_.notify_all();
    thread_.join();
}

Progress::Watch Progress::begin(int slot, std::string label) {
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    const std::lock_guard lock(mutex_);
    s.running = true;
    s.start = Clock::now();
    // Zeroed so that a reused slot does not show the previous search's numbers.
    s.limit.store(0, std::memory_order_relaxed);
    s.best_max.store(0, std::memory_order_relaxed);
    s.label = std::move(label);
    return {&s.limit, &s.best_max};
}

void Progress::end(int slot) {
    const std::lock_guard lock(mutex_);
    slots_[static_cast<std::size_t>(slot)].running = false;
    // Another search's line is left alone.
    if (shown_slot_ == slot) clear();
}

void Progress::make_room() {
    if (!enabled_ || !output_shares_terminal_) return;
    const std::lock_guard lock(mutex_);
    clear();
}

void Progress::run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        // The wait gives up mutex_, letting begin, end and make_room in; redraw then runs with it
        // held.
        wake_.wait_for(lock, REDRAW_EVERY);
        if (!quit_) redraw();
    }
}

void Progress::redraw() {
    const Clock::time_point now = Clock::now();
    int oldest = -1;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        if (s.running && now - s.start > SHOW_AFTER && (oldest < 0 || s.start < slots_[static_cast<std::size_t>(oldest)].start))
            oldest = static_cast<int>(i);
    }
    if (oldest < 0) return clear();
    const Slot& s = slots_[static_cast<std::size_t>(oldest)];
    char best[48] = "";
    if (const std::int64_t best_max = s.best_max.load(std::memory_order_relaxed); best_max > 0)
        std::snprintf(best, sizeof best, ", best so far 1/%lld", static_cast<long long>(best_max));
    char line[192];
    const int n = std::snprintf(line, sizeof line, "egyptian: %s: trying %d terms%s, %.1f s", s.label.c_str(),
                                s.limit.load(std::memory_order_relaxed), best, std::chrono::duration<double>(now - s.start).count());
    // snprintf returns the length the whole text would have had, so a result of 250 is cut to the
    // 191 characters that fit.
    std::string text(line, static_cast<std::size_t>(n > 0 ? std::min<int>(n, sizeof line - 1) : 0));
    // Taken before padding: a 40-character line after one of 46 gets 6 blanks, yet counts as 40
    // next time.
    const std::size_t width = text.size();
    // Blanks over whatever of a longer previous line would still show.
    if (width < shown_width_) text.append(shown_width_ - width, ' ');
    write_stderr("\r" + text);
    shown_width_ = width;
    width_on_terminal = text.size();
    shown_slot_ = oldest;
}

// Callers hold mutex_.
void Progress::clear() {
    if (shown_width_ == 0) return;
    std::string blanks(shown_width_ + 2, ' ');
    blanks.front() = blanks.back() = '\r';
    write_stderr(blanks);
    shown_width_ = 0;
    width_on_terminal = 0;
    shown_slot_ = -1;
}

}  // namespace egyptian::console
