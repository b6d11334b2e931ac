/*
 * Workers take queued checks in release order but may finish them in any order; each result goes
 * into its own job, so the queue's order sets the order of the presses. One mutex guards the
 * queue, its index and the stop flag, and is let go while a check computes.
 */
#include "parallel_checks.h"

#include <new>
#include <system_error>

namespace dtmf::detail {

ParallelChecks::ParallelChecks(const DetectorSettings& settings, std::int64_t step, std::int32_t threads) {
    for (std::int32_t t = 0; t < threads; ++t)
        m_checks.push_back(std::make_unique<PressCheck>(settings, step));
    m_threads.reserve(m_checks.size());
    for (const std::unique_ptr<PressCheck>& check : m_checks) {
        try {
            PressCheck* own = check.get();
            m_threads.emplace_back([this, own] { Work(*own); });
        } catch (const std::system_error&) {
            // With no worker started, a submitted job would keep Collect waiting forever, so
            // Workers() must be above 0 before Submit.
            break;  // the ones started share the checks
        }
    }
}

ParallelChecks::~ParallelChecks() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, or a worker just about to sleep could miss the notification and the
        // join would hang.
        m_stopping = true;
    }
    m_queued.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void ParallelChecks::Work(PressCheck& check) noexcept {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_stopping || m_nextJob < m_jobs.size(); });
        // Stopping comes before queued work: jobs not yet taken are dropped.
        if (m_stopping) return;
        // Deque elements stay in place while others are added at the end.
        Job& job = m_jobs[m_nextJob++];
        lock.unlock();
        std::optional<KeyPress> press;
        bool outOfMemory = false;
        try {
            press = check.Check(job.run, job.view, job.streamEnded);
        } catch (const std::bad_alloc&) {
            // Passed on through the job, as an exception leaving this noexcept function would end
            // the program.
            outOfMemory = true;
        }
        lock.lock();
        job.press = press;
        job.outOfMemory = outOfMemory;
        job.done = true;
        m_done.notify_all();
    }
}

void ParallelChecks::Submit(const WindowRun& run, const HistoryView& view, bool streamEnded) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(Job{run, view, streamEnded, false, false, std::nullopt});
    }
    m_queued.notify_one();
}

void ParallelChecks::WaitForRoom(std::int64_t end, std::int64_t spare) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] {
        for (const Job& job : m_jobs) {
            // With `end` 1000 and `spare` 300, an unfinished view ending at 600 blocks (400 >
            // 300), one ending at 700 does not.
            if (!job.done && end - job.view.End() > spare) return false;
        }
        return true;
    });
}

void ParallelChecks::Collect(std::vector<KeyPress>& completed) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] {
        for (const Job& job : m_jobs) {
            if (!job.done) return false;
        }
        return true;
    });
    std::deque<Job> jobs;
    jobs.swap(m_jobs);
    // All jobs are done, so no worker still refers to one, and the index restarts with the empty
    // queue.
    m_nextJob = 0;
    lock.unlock();
    for (const Job& job : jobs) {
        if (job.outOfMemory) throw std::bad_alloc();
        if (job.press) completed.push_back(*job.press);
    }
}

}  // namespace dtmf::detail
