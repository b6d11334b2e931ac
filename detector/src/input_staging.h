// The verified detector's input stages (stereo fold, gain staging, conversion to the analysis
// rate) for the slices of one long block, on a thread of their own a few slices ahead of the
// recogniser. The stages keep their state from slice to slice, so one thread takes them in
// order and gives the same samples as taking them on the caller's thread.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis_resampler.h"
#include "gain_stage.h"
#include "stereo_fold.h"

namespace dtmf::detail {

class InputStaging {
public:
    // The stages belong to the caller; the thread uses them only between Begin and End.
    InputStaging(StereoFold& fold, GainStage& gain, AnalysisResampler& resampler);
    ~InputStaging();
    InputStaging(const InputStaging&) = delete;
    InputStaging& operator=(const InputStaging&) = delete;

    bool Started() const noexcept { return m_thread.joinable(); }

    // Starts on the slices of `count` elements (`slice` elements each but the last), which stay
    // valid until End.
    void Begin(const std::int16_t* samples, std::size_t count, std::size_t slice);
    // The next slice's mono frames and analysis samples, swapped into `mono` and `analysis`.
    // Throws std::bad_alloc when the stages ran out of memory on that slice.
    void Take(std::vector<float>& mono, std::vector<std::int16_t>& analysis);
    // Leaves the block, whether or not every slice was taken; returns once the thread no longer
    // touches the stages or the block.
    void End() noexcept;

private:
    struct Slot {
        std::vector<float> mono;
        std::vector<std::int16_t> analysis;
    };
    // Slices staged ahead of the one being analysed.
    static constexpr std::size_t kSlots = 4;

    void Work() noexcept;
    bool CanStage() const noexcept;

    StereoFold& m_fold;
    GainStage& m_gain;
    AnalysisResampler& m_resampler;
    std::vector<float> m_gained;  // the thread's own

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::array<Slot, kSlots> m_slots;
    const std::int16_t* m_samples = nullptr;  // the block; null between blocks
    std::size_t m_count = 0;
    std::size_t m_slice = 0;
    std::size_t m_slices = 0;
    std::size_t m_ready = 0;  // slices staged
    std::size_t m_taken = 0;
    bool m_failed = false;   // the slice after the staged ones ran out of memory
    bool m_working = false;  // the thread is staging a slice outside the lock
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace dtmf::detail
