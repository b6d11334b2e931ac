// Takes away what lies below the key tones: a linear-phase FIR high pass at the analysis rate.
// There lie a recording's bass, hum and the strongest part of speech; left in, they fill the
// windows and the checks' spans, and keys 10 dB above music or speech lose their share of the
// energy.
// The high pass is the input less its low band. The low band holds nothing above 400 Hz, so it
// is worked out at a quarter of the rate: the input is brought down by a short filter that keeps
// what would fold onto the low band away, cut there, and brought back up by the same short
// filter. That is a fifth of the work of a full-rate filter as sharp, and what it leaves of the
// low band lies 50 dB down.
// The filter remembers only its last samples, so two filters of one input agree once both have
// heard them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "common/state_record.h"

namespace dtmf::detail {

// The last `size` values pushed, oldest first, contiguous: each value is kept twice, so that the
// newest `size` always lie side by side.
class SlidingWindow {
public:
    explicit SlidingWindow(std::size_t size) : m_values(2 * size, 0.0f), m_size(size) {}

    void Push(float value) noexcept {
        m_values[m_at] = value;
        m_values[m_at + m_size] = value;
        m_at = m_at + 1 == m_size ? 0 : m_at + 1;
    }
    const float* Data() const noexcept { return m_values.data() + m_at; }
    std::size_t Size() const noexcept { return m_size; }
    // The values from the oldest on, wherever the ring has them.
    void Record(StateRecord& record) const { record.AddSequence(Data(), Size()); }

private:
    friend struct StateAccess;
    // Recorded as the window they hold, by Record.
    template <class Self>
    static auto StateMembers(Self& self) {
        return std::tie(self.m_values, self.m_at);
    }
    // The filter's length.
    template <class Self>
    static auto OtherMembers(Self& self) {
        return std::tie(self.m_size);
    }

    std::vector<float> m_values;
    std::size_t m_size;
    std::size_t m_at = 0;
};

class BandFilter {
public:
    // `firstSample`: the index of the first sample the filter is given, on the stream's own count.
    BandFilter(std::int32_t rate, std::int64_t firstSample);

    // Output sample j is centred on input sample j - DelaySamples(); samples before the stream
    // count as silence.
    std::int64_t DelaySamples() const noexcept { return m_delay; }

    // Appends one output sample for each of the `count` samples.
    void Process(const float* samples, std::size_t count, std::vector<float>& out);

    static constexpr std::size_t kQuarter = 4;

private:
    friend struct StateAccess;
    template <class Self>
    static auto StateMembers(Self& self) {
        return std::tie(self.m_phase, self.m_pending, self.m_lowered, self.m_low, self.m_raised);
    }
    // The filters the rate gives; the scratch of a call.
    template <class Self>
    static auto OtherMembers(Self& self) {
        return std::tie(self.m_lowerTaps, self.m_lowTaps, self.m_raiseTaps, self.m_keep, self.m_delay,
                        self.m_loweredLine, self.m_lowLine, self.m_raisedLine);
    }

    std::vector<float> m_lowerTaps;  // bringing the input down, reversed, padded to a multiple of four
    std::vector<float> m_lowTaps;    // the low band's at the quarter rate, likewise
    std::vector<float> m_raiseTaps;  // bringing it back up: four phases per group, times four
    std::vector<float> m_pending;    // the last input samples the lowering and the delay need
    SlidingWindow m_lowered;         // the input at the quarter rate
    SlidingWindow m_low;             // the low band at the quarter rate
    float m_raised[kQuarter] = {};   // the low band brought back up for the current group
    std::size_t m_keep = 0;          // input samples kept from one call to the next, plus one
    std::size_t m_phase = 0;         // where the next input sample lies in its group of four
    std::int64_t m_delay = 0;
    // Within a call: each window of the lowered input and of the low band that the call's groups
    // take, end to end, and the four raised values of each group.
    std::vector<float> m_loweredLine;
    std::vector<float> m_lowLine;
    std::vector<float> m_raisedLine;
};

}  // namespace dtmf::detail
