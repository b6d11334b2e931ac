// An input held in memory, read from any frame on, for the split decoding's tests and fuzz twin.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dtmf/split_decoding.h"

namespace dtmf_test {

// What a read that reaches the element where the input fails reports.
constexpr const char* kMemoryReadFailure = "read failed (test)";

// Frames [a, b) of `samples`; reading fails at element `failAt` when it is not negative, as a
// damaged file fails part-way: the elements before it come, then the failure.
class MemoryFrameReader final : public dtmf::FrameReader {
public:
    MemoryFrameReader(const std::vector<std::int16_t>& samples, std::int32_t channels, std::int64_t failAt)
        : m_samples(samples), m_channels(channels), m_failAt(failAt) {}

    std::size_t Read(std::int64_t firstFrame, std::int16_t* out, std::size_t count,
                     std::string& failure) override {
        const auto first = static_cast<std::size_t>(firstFrame) * static_cast<std::size_t>(m_channels);
        std::size_t end = std::min(m_samples.size(), first + count);
        if (m_failAt >= 0 && end > static_cast<std::size_t>(m_failAt)) {
            end = std::max(first, static_cast<std::size_t>(m_failAt));
            failure = kMemoryReadFailure;
        }
        if (end <= first) return 0;
        std::copy(m_samples.begin() + static_cast<std::ptrdiff_t>(first),
                  m_samples.begin() + static_cast<std::ptrdiff_t>(end), out);
        return end - first;
    }

private:
    const std::vector<std::int16_t>& m_samples;
    std::int32_t m_channels;
    std::int64_t m_failAt;
};

}  // namespace dtmf_test
