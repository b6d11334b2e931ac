/*
 * Runs the stages for a block's slices on a worker thread and hands the results over through a
 * ring of slots. Begin publishes the block, Work fills slots in order, Take empties them in the
 * same order, and End withdraws the block. Call End before the next Begin, which resets counters
 * that a slice in progress would still advance.
 */
#include "input_staging.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace dtmf::detail {

InputStaging::InputStaging(StereoFold& fold, GainStage& gain, AnalysisResampler& resampler)
    : m_fold(fold), m_gain(gain), m_resampler(resampler) {
    try {
        m_thread = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // Not started: the caller stages on its own thread.
    }
}

InputStaging::~InputStaging() {
    if (!m_thread.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool InputStaging::CanStage() const noexcept {
    // At most kSlots slices wait untaken: with m_ready 4 and m_taken 0, slice 4 would overwrite
    // slot 0, so it waits for a Take.
    return m_samples != nullptr && !m_failed && m_ready < m_slices && m_ready - m_taken < kSlots;
}

void InputStaging::Work() noexcept {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || CanStage(); });
        if (m_stopping) return;
        const std::size_t index = m_ready;
        Slot& slot = m_slots[index % kSlots];
        const std::size_t at = index * m_slice;
        const std::int16_t* samples = m_samples + at;
        const std::size_t count = std::min(m_slice, m_count - at);
        m_working = true;
        // The stages run unlocked so that Take can go on meanwhile; it touches only slices below
        // m_ready, never the slot being filled.
        lock.unlock();
        bool failed = false;
        try {
            m_fold.Fold(samples, count, slot.mono);
            m_gained.clear();
            m_gain.Process(slot.mono, m_gained);
            slot.analysis.clear();
            m_resampler.Process(m_gained, slot.analysis);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        lock.lock();
        m_working = false;
        if (failed) {
            m_failed = true;
        } else {
            ++m_ready;
        }
        m_changed.notify_all();
    }
}

void InputStaging::Begin(const std::int16_t* samples, std::size_t count, std::size_t slice) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_samples = samples;
        m_count = count;
        m_slice = slice;
        // Rounds up: 10 elements in slices of 4 give 13 / 4 = 3 slices, the last holding 2. The
        // slice size must not be 0.
        m_slices = (count + slice - 1) / slice;
        m_ready = 0;
        m_taken = 0;
        m_failed = false;
    }
    m_changed.notify_all();
}

void InputStaging::Take(std::vector<float>& mono, std::vector<std::int16_t>& analysis) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_taken < m_ready || m_failed; });
    // Slices staged before a failure are still handed out; the failure surfaces once none is left.
    if (m_taken == m_ready) throw std::bad_alloc();
    Slot& slot = m_slots[m_taken % kSlots];
    mono.swap(slot.mono);
    analysis.swap(slot.analysis);
    ++m_taken;
    lock.unlock();
    m_changed.notify_all();
}

void InputStaging::End() noexcept {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Without a block CanStage is false, so no further slice starts after the one awaited here.
    m_samples = nullptr;
    m_changed.wait(lock, [this] { return !m_working; });
}

}  // namespace dtmf::detail
