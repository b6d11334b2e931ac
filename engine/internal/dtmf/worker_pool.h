// A few threads that share out the independent parts of one call (the pieces of a
// conversion, the windows of a block) and wait otherwise. Internal to the engine.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace dtmf {
namespace detail {

// A task of Run: called once for each index, from any of the pool's threads.
class PoolTask {
public:
    virtual void Run(std::int32_t index) noexcept = 0;

protected:
    ~PoolTask() = default;
};

class WorkerPool {
public:
    // threads counts the calling thread: a pool of 1 runs everything on the caller.
    explicit WorkerPool(std::int32_t threads) noexcept;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The threads asked for, the caller included (at least 1).
    std::int32_t Threads() const noexcept { return m_wanted; }

    // Runs task.Run(i) for every i in [0, count) and returns when all have returned. The
    // caller takes indices too; threads are started at the first call, and a thread that
    // cannot be started leaves its share to the others.
    void Run(std::int32_t count, PoolTask& task) noexcept;
    // The same on the pool's threads only, returning at once. Wait closes the call: it returns
    // once no thread runs an index of it any more, and the indices no thread has begun by then
    // are left undone. Nothing else may run on the pool in between, and the task must outlive
    // it. Without threads Start runs every index before it returns.
    void Start(std::int32_t count, PoolTask& task) noexcept;
    void Wait() noexcept;

private:
    void StartThreads() noexcept;
    void Work() noexcept;
    void TakeIndices(PoolTask& task, std::int32_t count) noexcept;
    void Wake(std::int32_t count, PoolTask& task) noexcept;

    const std::int32_t m_wanted;
    bool m_started = false;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    PoolTask* m_task = nullptr;
    std::int32_t m_count = 0;
    std::atomic<std::int32_t> m_next{0};
    std::int32_t m_inside = 0;  // threads working on the open call
    std::uint64_t m_call = 0;   // changes with every call of Run
    bool m_stopping = false;
};

}  // namespace detail
}  // namespace dtmf
