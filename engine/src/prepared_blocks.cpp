/*
 * Converts a caller's expected blocks and analyses their windows on a worker pool, then hands the
 * results back as the pushes arrive. Prepare lays out one pending buffer, the kept samples
 * followed by each block's converted ones, and queues the blocks ahead of the windows. Each block
 * and window has an atomic state: the thread that moves it from kUntouched to kClaimed owns the
 * work, and the release store of kDone publishes the samples or levels to whoever acquires it.
 * TakeBlock must follow block order, while TakeWindow finds windows by stream position.
 */
#include "prepared_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

#include "dtmf/analysis_format.h"
#include "dtmf/convert_rate.h"
#include "pending_sink.h"

namespace dtmf {
namespace detail {

PreparedBlocks::~PreparedBlocks() { Drop(); }

// Raising m_stop makes the indices still queued return at once, so Wait lasts only as long as the
// work in progress. The buffers may be changed or freed only after it, and the null pool then
// marks the object inactive.
void PreparedBlocks::Drop() noexcept {
    if (m_pool == nullptr) return;
    m_stop.store(true);
    m_pool->Wait();
    m_pool = nullptr;
}

void PreparedBlocks::Reserve(std::size_t blocks, std::size_t pending, std::size_t windows) {
    m_inputAt.resize(blocks);
    m_pendingAt.resize(blocks);
    m_pending.resize(pending);
    if (m_windows.size() < windows) m_windows.resize(windows);
    // Atomics can't be moved, so a larger array replaces the old one instead of growing it. Its
    // states mean nothing until Prepare stores kUntouched in them.
    if (m_blockRoom < blocks) {
        m_blockState.reset(new std::atomic<std::uint8_t>[blocks]);
        m_blockRoom = blocks;
    }
    if (m_windowRoom < windows) {
        m_windowState.reset(new std::atomic<std::uint8_t>[windows]);
        m_windowRoom = windows;
    }
}

bool PreparedBlocks::Prepare(const float* kept, std::int32_t keptCount, std::int64_t first, std::int32_t step,
                             const std::int16_t* samples, const std::int32_t* counts, std::int32_t blocks,
                             std::int32_t rate, std::int32_t channels, WorkerPool& pool) noexcept {
    // Workers of an earlier preparation may still be using the buffers resized below.
    Drop();
    const auto blockCount = static_cast<std::size_t>(blocks);
    std::size_t elements = 0;
    auto pending = static_cast<std::size_t>(keptCount);
    for (std::size_t b = 0; b < blockCount; ++b) {
        const std::int64_t converted = ConvertedLength(counts[b], rate);
        elements += static_cast<std::size_t>(counts[b]);
        pending += static_cast<std::size_t>(channels == 1 ? converted : converted / 2);
    }
    // Only whole windows count: with 4096-sample windows, 5000 pending samples and a step of 512
    // give 904 / 512 + 1 = 2, starting at 0 and 512.
    const std::size_t windows = pending >= static_cast<std::size_t>(kWindowLength)
                                    ? (pending - kWindowLength) / static_cast<std::size_t>(step) + 1
                                    : 0;
    try {
        m_input.assign(samples, samples + elements);
        m_counts.assign(counts, counts + blocks);
        Reserve(blockCount, pending, windows);
    } catch (const std::bad_alloc&) {
        // m_pool is still null here, so later TakeBlock and TakeWindow calls simply return false.
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    std::copy(kept, kept + keptCount, m_pending.begin());
    std::size_t inputAt = 0;
    auto pendingAt = static_cast<std::size_t>(keptCount);
    for (std::size_t b = 0; b < blockCount; ++b) {
        m_inputAt[b] = inputAt;
        m_pendingAt[b] = pendingAt;
        inputAt += static_cast<std::size_t>(counts[b]);
        const std::int64_t converted = ConvertedLength(counts[b], rate);
        pendingAt += static_cast<std::size_t>(channels == 1 ? converted : converted / 2);
        m_blockState[b].store(kUntouched);
    }
    for (std::size_t w = 0; w < windows; ++w) m_windowState[w].store(kUntouched);
    m_rate = rate;
    m_channels = channels;
    m_step = step;
    m_first = first;
    m_blocks = blockCount;
    m_windowCount = windows;
    m_next = 0;
    // Drop leaves the flag raised, so it is cleared before Start; workers may enter Run from then
    // on, which is why every field they read is set above.
    m_stop.store(false);
    m_pool = &pool;
    pool.Start(static_cast<std::int32_t>(blockCount + windows), *this);
    return true;
}

void PreparedBlocks::Run(std::int32_t index) noexcept {
    if (m_stop.load(std::memory_order_relaxed)) return;
    const auto at = static_cast<std::size_t>(index);
    if (at < m_blocks) {
        EnsureConverted(at, true);
    } else {
        Analyse(at - m_blocks);
    }
}

bool PreparedBlocks::EnsureConverted(std::size_t block, bool worker) noexcept {
    std::atomic<std::uint8_t>& state = m_blockState[block];
    std::uint8_t seen = kUntouched;
    // On failure the exchange loads the current state into seen, so a block already kDone skips
    // the loop below.
    if (state.compare_exchange_strong(seen, kClaimed)) {
        // The same values as the recogniser's own conversion of the block gives.
        std::vector<std::int16_t> values;
        const bool ok = ConvertRate(m_input.data() + m_inputAt[block], m_counts[block], m_rate, values) ==
                        ConvertStatus::Ok;
        if (ok) {
            // Each block writes only its own range of m_pending, so conversions can run side by
            // side without a lock.
            PendingSink sink(m_pending.data() + m_pendingAt[block], m_channels);
            sink.Take(0, values.data(), static_cast<std::int32_t>(values.size()));
        }
        state.store(ok ? kDone : kFailed, std::memory_order_release);
        return ok;
    }
    while (seen == kClaimed) {
        if (worker && m_stop.load(std::memory_order_relaxed)) return false;
        std::this_thread::yield();
        seen = state.load(std::memory_order_acquire);
    }
    return seen == kDone;
}

void PreparedBlocks::Analyse(std::size_t window) noexcept {
    std::uint8_t untouched = kUntouched;
    if (!m_windowState[window].compare_exchange_strong(untouched, kClaimed)) return;
    // The blocks the window's samples come from: the one holding its first sample after the
    // kept ones, to the one holding its last.
    const std::size_t begin = window * static_cast<std::size_t>(m_step);
    const std::size_t end = begin + static_cast<std::size_t>(kWindowLength);
    // The last block starting at or before the sample. With starts 100, 600, 600 and 1100, sample
    // 599 gives block 0 and sample 600 gives block 2, passing over the empty block 1. A sample
    // before the first start would wrap below zero, hence the clamp to m_pendingAt[0].
    const auto blockOf = [&](std::size_t sample) {
        return static_cast<std::size_t>(
                   std::upper_bound(m_pendingAt.begin(), m_pendingAt.begin() + m_blocks, sample) -
                   m_pendingAt.begin()) -
               1;
    };
    bool ready = true;
    if (end > m_pendingAt[0]) {
        for (std::size_t b = blockOf(std::max(begin, m_pendingAt[0])); b <= blockOf(end - 1) && ready; ++b) {
            ready = EnsureConverted(b, true);
        }
    }
    if (ready) {
        std::array<float, kWindowLength> scratch;
        const float* samples = m_pending.data() + begin;
        PreparedWindow& out = m_windows[window];
        out.belowFloor = CannotReachFloor(samples);
        // A window below the floor keeps whatever levels its slot held before, so belowFloor must
        // be read first.
        if (!out.belowFloor) DecidingLevels(samples, scratch.data(), out.levels);
    }
    m_windowState[window].store(ready ? kDone : kFailed, std::memory_order_release);
}

bool PreparedBlocks::TakeBlock(const std::int16_t* samples, std::int32_t count, std::int32_t rate,
                               std::int32_t channels, float* out, std::int64_t added) noexcept {
    if (m_pool == nullptr) return false;
    const auto elements = static_cast<std::size_t>(count);
    // The order matters: m_next is checked before it indexes anything, and the counts must agree
    // before memcmp reads that many elements.
    const bool expected =
        m_next < m_blocks && count == m_counts[m_next] && rate == m_rate && channels == m_channels &&
        std::memcmp(samples, m_input.data() + m_inputAt[m_next], elements * sizeof(std::int16_t)) == 0;
    if (!expected || !EnsureConverted(m_next, false)) {
        Drop();
        return false;
    }
    // A stereo block of one converted sample adds nothing, and the recogniser may then have no
    // pending room at all to point into.
    if (added > 0) {
        std::memcpy(out, m_pending.data() + m_pendingAt[m_next],
                    static_cast<std::size_t>(added) * sizeof(float));
    }
    ++m_next;
    return true;
}

bool PreparedBlocks::TakeWindow(std::int64_t position, PreparedWindow& out) noexcept {
    if (m_pool == nullptr) return false;
    const std::int64_t offset = position - m_first;
    if (offset < 0 || offset % m_step != 0) return false;
    const auto window = static_cast<std::size_t>(offset / m_step);
    if (window >= m_windowCount) return false;
    std::atomic<std::uint8_t>& state = m_windowState[window];
    std::uint8_t seen = kUntouched;
    // Claiming an untouched window makes its worker skip it, leaving the analysis to the caller.
    // The claim is never released, so a window refused here must not be asked for again during
    // this preparation: the loop below would not end.
    if (state.compare_exchange_strong(seen, kClaimed)) return false;
    while (seen == kClaimed) {
        std::this_thread::yield();
        seen = state.load(std::memory_order_acquire);
    }
    if (seen != kDone) return false;
    out = m_windows[window];
    return true;
}

}  // namespace detail
}  // namespace dtmf
