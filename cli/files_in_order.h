// Processes files on worker threads and hands each result on in the order the files were named,
// so that output does not depend on which file finished first. While it waits for a long input
// it draws a progress bar on standard error.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "file_progress.h"
#include "joining_threads.h"
#include "progress_bar.h"
#include "stop_signals.h"

namespace dtmf2 {

// Inputs shorter than this finish too soon for a progress bar to help.
constexpr double kLongInputSeconds = 30.0;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// Workers for `files` inputs: `jobsOption` when given, else one per hardware thread; never more
// than there are files.
inline std::size_t FileJobs(std::size_t files, std::int32_t jobsOption) {
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    return std::min(files, static_cast<std::size_t>(jobsOption > 0 ? jobsOption : hardware));
}

// What the command calls its workers when not all of them could start.
struct WorkerWords {
    const char* threads;     // "decoding threads"
    const char* oneAtATime;  // "decoding one file at a time"
    const char* withThose;   // "decoding with those"
};

// `process(i, progress)` makes the result for paths[i] on a worker; `finish(result)` takes the
// results one by one, in order, on the calling thread, until StopSignals says to stop. A worker that writes
// to the terminal while the bar may be drawn does it through `bar` (may be null).
template <typename Result, typename Process, typename Finish>
void ProcessFilesInOrder(const std::vector<std::string>& paths, std::size_t jobs, const WorkerWords& words,
                         const Process& process, const Finish& finish, SharedProgressBar* bar = nullptr) {
    std::vector<std::optional<Result>> results(paths.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    FileProgress shared(paths.size());
    if (::isatty(STDERR_FILENO) != 0) MeasureInputs(paths, shared);

    const auto worker = [&] {
        while (!StopSignals::Stopped()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= paths.size()) break;
            Result result = process(i, shared);
            const std::lock_guard<std::mutex> lock(mutex);
            results[i] = std::move(result);
            finished.notify_all();
        }
    };

    SharedProgressBar ownBar;
    SharedProgressBar& progress = bar != nullptr ? *bar : ownBar;
    const auto drawProgress = [&] {
        if (shared.totalBytes <= 0 || shared.DeclaredSeconds() < kLongInputSeconds) return;
        progress.Draw(stderr, shared.totalBytes, shared.bytesDone.load());
    };

    JoiningThreads threads;
    const std::size_t started = threads.Start(jobs, worker);
    if (started < jobs) {
        std::fprintf(stderr, "dtmf2: could start only %zu of %zu %s; %s\n", started, jobs, words.threads,
                     started == 0 ? words.oneAtATime : words.withThose);
    }
    // Without any thread, the files are processed here, before the results are handed on.
    if (started == 0) worker();

    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        while (!results[i]) {
            // A file no worker took once the work stopped never comes.
            if (StopSignals::Stopped() && i >= next.load()) {
                lock.unlock();
                progress.Clear();
                return;
            }
            drawProgress();
            finished.wait_for(lock, kProgressInterval);
        }
        const Result result = std::move(*results[i]);
        lock.unlock();
        // Shown at least once, so that an input long enough for a bar does not go without one
        // only because it was processed between two draws.
        drawProgress();
        progress.Clear();
        finish(result);
        // Stopped by a signal, or with nobody left to read: the files not yet handed on are left.
        if (StopSignals::Stopped()) break;
    }
}

}  // namespace dtmf2
