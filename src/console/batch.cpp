#include "console/batch.hpp"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/output.hpp"
#include "console/record.hpp"
#include "console/solve.hpp"

namespace egyptian::console {
namespace {

// How many lines, per job, may be read beyond the first record not yet
// written: enough to keep every job busy past one slow fraction, and few
// enough that a long batch is never held in memory.
constexpr std::size_t READ_AHEAD_PER_JOB = 256;

struct Line {
    std::size_t index;
    std::string text;
};

// What the reader (the main thread) and the jobs share, under `mutex`.
struct Batch {
    BatchSettings settings;
    Progress* progress = nullptr;
    std::mutex mutex;
    std::condition_variable work;  // a line is queued, or the input ended
    std::condition_variable room;  // a record was written, or writing failed
    std::deque<Line> queue;
    bool input_ended = false;
    // Finished records waiting for those before them, by line index.
    std::map<std::size_t, std::string> ready;
    std::size_t read = 0;
    std::size_t written = 0;
    int write_error = 0;
    // Set when writing failed: the searches under way end at once.
    std::atomic<bool> stop{false};
};

std::string record_of(Batch& batch, const Line& line, int slot) {
    const auto fraction = parse_line(line.text);
    if (!fraction) return format_record(invalid_record(line.text), batch.settings.json);
    const SearchResult result =
        solve(fraction->first, fraction->second, batch.settings.time_limit, *batch.progress, slot, &batch.stop,
              walkers_per_core(batch.settings.jobs));
    return format_record(searched_record(line.text, result), batch.settings.json);
}

// Writes every record that is next in input order. Needs the lock.
void write_ready(Batch& batch) {
    std::string text;
    for (auto it = batch.ready.begin(); it != batch.ready.end() && it->first == batch.written; it = batch.ready.erase(it)) {
        text += it->second;
        ++batch.written;
    }
    if (text.empty() || batch.write_error != 0) return;
    batch.progress->make_room();
    batch.write_error = write_stdout(text);
    if (batch.write_error != 0) {
        batch.stop = true;
        batch.work.notify_all();
    }
    batch.room.notify_one();
}

void run_job(Batch& batch, int slot) {
    std::unique_lock lock(batch.mutex);
    for (;;) {
        batch.work.wait(lock, [&] { return !batch.queue.empty() || batch.input_ended || batch.stop; });
        if (batch.stop || batch.queue.empty()) return;
        const Line line = std::move(batch.queue.front());
        batch.queue.pop_front();
        lock.unlock();
        std::string record = record_of(batch, line, slot);
        lock.lock();
        batch.ready.emplace(line.index, std::move(record));
        write_ready(batch);
    }
}

// Reads lines into the queue until the input ends or writing fails; returns
// the error number of a failed read, or 0.
int read_lines(Batch& batch) {
    const std::size_t read_ahead = READ_AHEAD_PER_JOB * static_cast<std::size_t>(batch.settings.jobs);
    std::string text;
    for (;;) {
        {
            std::unique_lock lock(batch.mutex);
            batch.room.wait(lock, [&] { return batch.read - batch.written < read_ahead || batch.stop; });
            if (batch.stop) return 0;
        }
        errno = 0;
        if (!std::getline(std::cin, text)) break;
        {
            const std::lock_guard lock(batch.mutex);
            batch.queue.push_back({batch.read++, std::move(text)});
        }
        batch.work.notify_one();
    }
    // std::cin reads through stdin, which alone can tell an error from the end.
    return std::ferror(stdin) ? (errno != 0 ? errno : EIO) : 0;
}

}  // namespace

int run_batch(const BatchSettings& settings, Progress& progress) {
    Batch batch;
    batch.settings = settings;
    batch.progress = &progress;
    std::vector<std::thread> jobs;
    for (int slot = 0; slot < settings.jobs; ++slot) jobs.emplace_back(run_job, std::ref(batch), slot);
    const int read_error = read_lines(batch);
    {
        const std::lock_guard lock(batch.mutex);
        batch.input_ended = true;
    }
    batch.work.notify_all();
    for (std::thread& job : jobs) job.join();
    if (batch.write_error != 0) return io_failure("write standard output", batch.write_error);
    if (read_error != 0) return io_failure("read standard input", read_error);
    return 0;
}

}  // namespace egyptian::console
