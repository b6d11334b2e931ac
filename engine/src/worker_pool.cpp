/*
 * Spreads the indices of a task over a set of threads that are started on first use and then kept.
 * Opening a call publishes the task under the mutex and raises the call number; the threads that
 * wake draw indices from one shared atomic counter. Run also works on the calling thread and then
 * closes the call, while Start returns at once and leaves closing to Wait. The task must outlive
 * its call.
 */
#include "dtmf/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace dtmf {
namespace detail {

WorkerPool::WorkerPool(std::int32_t threads) noexcept : m_wanted(std::max<std::int32_t>(1, threads)) {}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void WorkerPool::StartThreads() noexcept {
    // Set before the attempt, so a failed start is not retried; with no threads at all, the caller
    // runs every index itself.
    m_started = true;
    try {
        m_threads.reserve(static_cast<std::size_t>(m_wanted - 1));
        for (std::int32_t t = 1; t < m_wanted; ++t) m_threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // Fewer threads: the ones started share the work.
    } catch (const std::bad_alloc&) {
    }
}

void WorkerPool::TakeIndices(PoolTask& task, std::int32_t count) noexcept {
    for (std::int32_t i = m_next.fetch_add(1); i < count; i = m_next.fetch_add(1)) task.Run(i);
}

// A thread joins the call that is open when it wakes; one that wakes after the call was closed
// waits for the next, so that closing a call waits only for the threads inside it.
void WorkerPool::Work() noexcept {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || m_call != seen; });
        if (m_stopping) return;
        seen = m_call;
        if (m_task == nullptr) continue;
        PoolTask& task = *m_task;
        const std::int32_t count = m_count;
        // Counted under the same lock that read m_task, so Wait either sees this thread inside or
        // has already closed the call to it.
        ++m_inside;
        lock.unlock();
        TakeIndices(task, count);
        lock.lock();
        if (--m_inside == 0) m_idle.notify_all();
    }
}

void WorkerPool::Run(std::int32_t count, PoolTask& task) noexcept {
    if (count <= 0) return;
    if (!m_started && m_wanted > 1) StartThreads();
    if (m_threads.empty() || count == 1) {
        for (std::int32_t i = 0; i < count; ++i) task.Run(i);
        return;
    }
    Wake(count, task);
    // Returns once every index has been handed out; Wait then covers those still running on other
    // threads.
    TakeIndices(task, count);
    Wait();
}

void WorkerPool::Start(std::int32_t count, PoolTask& task) noexcept {
    if (count <= 0) return;
    if (!m_started && m_wanted > 1) StartThreads();
    if (m_threads.empty()) {
        for (std::int32_t i = 0; i < count; ++i) task.Run(i);
        return;
    }
    Wake(count, task);
}

// An earlier call must be closed first: resetting m_next would hand new indices to threads still
// holding the old task.
void WorkerPool::Wake(std::int32_t count, PoolTask& task) noexcept {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_task = &task;
        m_count = count;
        m_next.store(0);
        ++m_call;
    }
    m_wake.notify_all();
}

void WorkerPool::Wait() noexcept {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_task = nullptr;
    m_idle.wait(lock, [&] { return m_inside == 0; });
}

}  // namespace detail
}  // namespace dtmf
