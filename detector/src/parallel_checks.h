// Press checks on worker threads, so that the recogniser's thread goes on deciding windows while
// the presses it released are checked. The presses come back in the order their runs were
// released, exactly as checking each at once would give them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "press_check.h"

namespace dtmf::detail {

class ParallelChecks {
public:
    // Starts up to `threads` workers; Workers() tells how many did.
    ParallelChecks(const DetectorSettings& settings, std::int64_t step, std::int32_t threads);
    ~ParallelChecks();
    ParallelChecks(const ParallelChecks&) = delete;
    ParallelChecks& operator=(const ParallelChecks&) = delete;

    std::size_t Workers() const noexcept { return m_threads.size(); }

    // Queues the check of `run` against the history as `view` shows it.
    void Submit(const WindowRun& run, const HistoryView& view, bool streamEnded);
    // Waits until appending frames up to `end` to a history with `spare` frames of spare room
    // overwrites nothing a queued check still reads.
    void WaitForRoom(std::int64_t end, std::int64_t spare);
    // Waits for every queued check and appends the presses that passed, in order. Throws
    // std::bad_alloc when a check ran out of memory, after the presses released before it.
    void Collect(std::vector<KeyPress>& completed);

private:
    struct Job {
        WindowRun run;
        HistoryView view;
        bool streamEnded;
        bool done = false;
        bool outOfMemory = false;
        std::optional<KeyPress> press;
    };

    void Work(PressCheck& check) noexcept;

    std::vector<std::unique_ptr<PressCheck>> m_checks;  // one per worker
    std::mutex m_mutex;
    std::condition_variable m_queued;  // a job was queued, or the workers are to stop
    std::condition_variable m_done;    // a job was done
    std::deque<Job> m_jobs;            // in the order of release, until collected
    std::size_t m_nextJob = 0;         // the first job no worker has taken
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace dtmf::detail
