// Takes away what lies below the key tones: a linear-phase FIR high pass at the analysis rate.
// There lie a recording's bass, hum and the strongest part of speech; left in, they fill the
// windows and the checks' spans, and keys 10 dB above music or speech lose their share of the
// energy.
// The high pass is the input less its low band. The low band holds nothing above 400 Hz, so it
// is worked out at a quarter of the rate and brought back up by a short interpolator: a third of
// the work of the full-rate filter, with what that leaves of the low band 50 dB down.
// The filter remembers only its last samples, so two filters of one input agree once both have
// heard them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "state_record.h"

namespace dtmf::detail {

class BandFilter {
public:
    // `firstSample`: the index of the first sample the filter is given, on the stream's own count.
    BandFilter(std::int32_t rate, std::int64_t firstSample);

    // Output sample j is centred on input sample j - DelaySamples(); samples before the stream
    // count as silence.
    std::int64_t DelaySamples() const noexcept { return m_delay; }

    // Appends one output sample for each of the `count` samples.
    void Process(const float* samples, std::size_t count, std::vector<float>& out);
    void Record(StateRecord& record) const;

    static constexpr std::size_t kQuarter = 4;

private:
    std::vector<float> m_lowTaps;    // the low band's, padded to a multiple of four
    std::vector<float> m_raiseTaps;  // the interpolator's, four phases per group, times four
    std::vector<float> m_pending;    // the last input samples the low band and the delay need
    std::vector<float> m_quarter;    // the low band at a quarter of the rate, newest last
    float m_raised[kQuarter] = {};   // the low band brought back up for the current group
    std::int64_t m_next = 0;         // the index of the next input sample
    std::int64_t m_delay = 0;
};

}  // namespace dtmf::detail
