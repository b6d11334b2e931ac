// Takes away what lies below the key tones: a linear-phase FIR high pass at the analysis rate.
// There lie a recording's bass, hum and the strongest part of speech; left in, they fill the
// windows and the checks' spans, and keys 10 dB above music or speech lose their share of the
// energy.
// The filter remembers only its last taps, so two filters of one input agree once both have
// heard them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "state_record.h"

namespace dtmf::detail {

class BandFilter {
public:
    explicit BandFilter(std::int32_t rate);

    // Output sample j is centred on input sample j - DelaySamples(); samples before the stream
    // count as silence.
    std::int64_t DelaySamples() const noexcept { return m_delay; }

    // Appends one output sample for each of the `count` samples.
    void Process(const float* samples, std::size_t count, std::vector<float>& out);
    void Record(StateRecord& record) const;

private:
    std::vector<float> m_taps;
    std::vector<float> m_pending;  // the last taps - 1 samples, then those of this call
    std::int64_t m_delay = 0;
};

}  // namespace dtmf::detail
