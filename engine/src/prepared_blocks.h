// Blocks a recogniser's caller expects to push next, converted and their windows analysed by the
// worker threads while the caller goes on pushing. The recogniser takes them push by push for as
// long as the pushes are exactly those blocks, so that keys never depend on whether they come.
// Internal to the engine.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dtmf/fast_analysis.h"
#include "dtmf/worker_pool.h"

namespace dtmf {
namespace detail {

// The analysis of one window made ahead.
struct PreparedWindow {
    bool belowFloor = false;
    BinLevels levels{};
};

class PreparedBlocks final : private PoolTask {
public:
    PreparedBlocks() = default;
    ~PreparedBlocks();
    PreparedBlocks(const PreparedBlocks&) = delete;
    PreparedBlocks& operator=(const PreparedBlocks&) = delete;

    // Starts on `blocks` blocks of counts[b] elements, one after another from `samples`, at
    // `rate` with `channels`. `kept` holds the recogniser's pending samples, the first of them at
    // stream position `first`; the windows lie `step` apart from there. Returns false, preparing
    // nothing, when memory runs out. The pool must run nothing else until Drop.
    bool Prepare(const float* kept, std::int32_t keptCount, std::int64_t first, std::int32_t step,
                 const std::int16_t* samples, const std::int32_t* counts, std::int32_t blocks,
                 std::int32_t rate, std::int32_t channels, WorkerPool& pool) noexcept;
    // Stops the workers, waits for them and forgets the blocks.
    void Drop() noexcept;
    bool Active() const noexcept { return m_pool != nullptr; }

    // When `samples` is the next block, in the format prepared: its `added` converted samples
    // into `out`, and true. Otherwise drops everything and returns false.
    bool TakeBlock(const std::int16_t* samples, std::int32_t count, std::int32_t rate, std::int32_t channels,
                   float* out, std::int64_t added) noexcept;
    // The window at stream position `position` when it is one of those prepared: one a worker
    // is analysing is waited for; one no worker has begun is left to the caller (false).
    bool TakeWindow(std::int64_t position, PreparedWindow& out) noexcept;

private:
    // Whose work a block or a window is.
    enum State : std::uint8_t { kUntouched, kClaimed, kDone, kFailed };

    // Pool indices: the blocks' conversions first, then the windows.
    void Run(std::int32_t index) noexcept override;
    // Converts block b unless another thread has; true once it is converted. Workers give up
    // waiting when asked to stop.
    bool EnsureConverted(std::size_t block, bool worker) noexcept;
    void Analyse(std::size_t window) noexcept;
    void Reserve(std::size_t blocks, std::size_t pending, std::size_t windows);

    WorkerPool* m_pool = nullptr;  // while prepared
    std::atomic<bool> m_stop{false};
    std::int32_t m_rate = 0;
    std::int32_t m_channels = 0;
    std::int32_t m_step = 1;
    std::int64_t m_first = 0;
    std::vector<std::int16_t> m_input;  // the blocks' elements, one after another
    std::vector<std::int32_t> m_counts;
    std::vector<std::size_t> m_inputAt;    // where each block's elements begin
    std::vector<std::size_t> m_pendingAt;  // where its converted samples begin
    std::vector<float> m_pending;          // the kept samples, then the blocks converted
    std::vector<PreparedWindow> m_windows;
    std::unique_ptr<std::atomic<std::uint8_t>[]> m_blockState;
    std::unique_ptr<std::atomic<std::uint8_t>[]> m_windowState;
    std::size_t m_blockRoom = 0;
    std::size_t m_windowRoom = 0;
    std::size_t m_blocks = 0;
    std::size_t m_windowCount = 0;
    std::size_t m_next = 0;  // the next block expected
};

}  // namespace detail
}  // namespace dtmf
