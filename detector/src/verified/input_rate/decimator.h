// Brings a channel down by a whole factor to the rate its tones are analysed at, between 8000 and
// 16000 Hz where the input allows: a low-pass FIR evaluated only at the kept samples. The FIR
// remembers only its last taps, so two decimators of one input agree once both have heard them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "common/state_members.h"

namespace dtmf::detail {

class Decimator {
public:
    explicit Decimator(std::int32_t rate);

    // The factor and output rate a decimator of `rate` has, without making its filter.
    static std::int32_t FactorFor(std::int32_t rate) noexcept;
    static std::int32_t OutputRateFor(std::int32_t rate) noexcept { return rate / FactorFor(rate); }

    // The whole factor the rate is divided by (1: the samples pass as they are).
    std::int32_t Factor() const noexcept { return m_factor; }
    std::int32_t OutputRate() const noexcept { return m_outputRate; }
    // Output sample j is computed from the input frames up to j * Factor() and is centred on
    // input frame j * Factor() - DelayFrames(); frames before the stream count as silence.
    std::int64_t DelayFrames() const noexcept { return m_delay; }

    // Appends the output samples that `count` more input samples complete.
    void Process(const float* samples, std::size_t count, std::vector<float>& out);

private:
    friend struct StateAccess;
    template <class Self>
    static auto StateMembers(Self& self) {
        return std::tie(self.m_phase, self.m_pending);
    }
    // The filter the rate gives.
    template <class Self>
    static auto OtherMembers(Self& self) {
        return std::tie(self.m_factor, self.m_outputRate, self.m_taps, self.m_delay);
    }

    std::int32_t m_factor;
    std::int32_t m_outputRate;
    std::vector<float> m_taps;     // padded with zeros to whole groups of four
    std::vector<float> m_pending;  // the last taps - 1 frames and those not yet used
    std::int64_t m_phase = 0;      // input frames taken so far, modulo the factor
    std::int64_t m_delay = 0;
};

}  // namespace dtmf::detail
