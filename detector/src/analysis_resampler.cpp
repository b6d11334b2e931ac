#include "analysis_resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "press_timer.h"
#include "vector_width.h"

namespace dtmf::detail {
namespace {

// Periods of the grid longer than this (rates sharing few factors with 88200) are walked afresh.
constexpr std::int64_t kMaxGridPeriod = 1 << 16;

std::int16_t ToSample(float value) {
    const float clipped = std::clamp(value, -32768.0f, 32767.0f);
    // Truncating a positive value rounds down; the offset makes every value positive.
    return static_cast<std::int16_t>(static_cast<std::int32_t>(clipped + 32768.5f) - 32768);
}

}  // namespace

std::int64_t AnalysisResampler::StartGrid(std::int32_t rate) noexcept {
    return rate / std::gcd<std::int64_t>(rate, kAnalysisRate);
}

AnalysisResampler::AnalysisResampler(std::int32_t rate, std::int64_t startFrame) {
    const std::int64_t common = std::gcd<std::int64_t>(rate, kAnalysisRate);
    m_inStep = rate / common;
    m_outStep = kAnalysisRate / common;
    // A start on the grid's period is phase 0 of a period, exactly as the stream from frame 0 has it there.
    m_framesIn = startFrame;
    m_periodFrame = startFrame;
    m_next = startFrame / m_inStep * m_outStep;
    if (m_outStep <= kMaxGridPeriod) {
        m_grid.resize(static_cast<std::size_t>(m_outStep));
        for (std::int64_t n = 0; n < m_outStep; ++n) {
            const std::int64_t position = n * m_inStep;
            m_grid[static_cast<std::size_t>(n)] =
                GridPoint{static_cast<std::int32_t>(position / m_outStep),
                          static_cast<float>(static_cast<double>(position % m_outStep) / m_outStep)};
        }
        std::vector<std::int32_t> frames(m_grid.size());
        std::vector<float> fractions(m_grid.size());
        for (std::size_t n = 0; n < m_grid.size(); ++n) {
            frames[n] = m_grid[n].frame;
            fractions[n] = m_grid[n].fraction;
        }
        m_groups = GridGroups(frames, fractions, m_inStep);
    }
}

void AnalysisResampler::Process(const std::vector<float>& input, std::vector<std::int16_t>& output) {
    if (input.empty()) return;
    // m_frames[0] is frame m_framesIn - 1 (when there is one), m_frames[i] frame m_framesIn - 1 + i.
    if (!m_haveFrame) {
        m_frames.assign(input.begin(), input.end());
    } else {
        m_frames.resize(1);
        m_frames.insert(m_frames.end(), input.begin(), input.end());
    }
    const std::size_t held = m_frames.size();
    // Room for the eight-wide loads past the last frame.
    m_frames.resize(held + kGridLoadSlack, 0.0f);
    const std::int64_t firstFrame = m_haveFrame ? m_framesIn - 1 : m_framesIn;
    m_haveFrame = true;
    m_framesIn += static_cast<std::int64_t>(input.size());
    // Analysis sample n needs frames floor(n * in / out) and the one after it.
    const std::int64_t lastFrame = m_framesIn - 1;
    const std::int64_t end = (lastFrame * m_outStep + m_inStep - 1) / m_inStep;  // first n past the last pair
    const std::size_t base = output.size();
    output.resize(base + static_cast<std::size_t>(std::max<std::int64_t>(0, end - m_next)));
    std::int16_t* out = output.data() + base;
    const float* frames = m_frames.data();
    if (!m_grid.empty()) {
        const bool groups = m_groups.Usable() && ActiveVectorWidth() == VectorWidth::Avx2;
        // Whole stretches of the grid's period at a time, without a test per sample.
        while (m_next < end) {
            if (groups && end - m_next >= 8) {
                const auto count = static_cast<std::size_t>(end - m_next) / 8;
                const float* periodFrames = frames + (m_periodFrame - firstFrame);
                m_groups.Interpolate(periodFrames, m_phase, count, out);
                out += 8 * count;
                m_next += static_cast<std::int64_t>(8 * count);
                m_periodFrame = firstFrame + (periodFrames - frames);
                continue;
            }
            const std::size_t stop =
                std::min(m_grid.size(), m_phase + static_cast<std::size_t>(end - m_next));
            const float* periodFrames = frames + (m_periodFrame - firstFrame);
            const GridPoint* grid = m_grid.data();
            for (std::size_t phase = m_phase; phase < stop; ++phase) {
                const float* pair = periodFrames + grid[phase].frame;
                *out++ = ToSample(pair[0] + grid[phase].fraction * (pair[1] - pair[0]));
            }
            m_next += static_cast<std::int64_t>(stop - m_phase);
            m_phase = stop;
            if (m_phase == m_grid.size()) {
                m_phase = 0;
                m_periodFrame += m_inStep;
            }
        }
    } else {
        for (; m_next < end; ++m_next) {
            const std::int64_t position = m_next * m_inStep;
            const float fraction = static_cast<float>(static_cast<double>(position % m_outStep) / m_outStep);
            const float* pair = frames + (position / m_outStep - firstFrame);
            *out++ = ToSample(pair[0] + fraction * (pair[1] - pair[0]));
        }
    }
    m_frames[0] = m_frames[held - 1];
    m_frames.resize(1);
}

void AnalysisResampler::Record(StateRecord& record) const {
    record.Add(m_framesIn);
    record.Add(m_haveFrame);
    record.Add(m_next);
    record.Add(static_cast<std::uint64_t>(m_phase));
    record.Add(m_periodFrame);
    record.AddSequence(m_frames.data(), m_frames.size());
}

void AnalysisResampler::Flush(std::vector<std::int16_t>& output) {
    if (!m_haveFrame) return;
    const float last = m_frames.back();
    for (; m_next * m_inStep < m_framesIn * m_outStep; ++m_next) output.push_back(ToSample(last));
}

}  // namespace dtmf::detail
