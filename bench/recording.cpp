/*
 * Synthesises repeatable keypad-tone recordings for the benchmarks. The requested length is
 * rounded up to whole blocks, a plan of tone and pause segments is laid out to cover it, and the
 * plan is then rendered frame by frame with noise added. One fixed-seed generator supplies first
 * the segment lengths and then the noise, so the same arguments give the same plan, and changing
 * the number or order of draws changes everything after them.
 */
#include "dtmf/math_constants.h"
#include "recording.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "dtmf/keypad.h"

namespace dtmf_bench {
namespace {

using dtmf::kPi;

constexpr std::int32_t kKeyCount = 16;  // keypad positions, row by row

// Peak amplitudes: about -13 and -12 dB below full scale, a column tone 1 dB louder
// than the row tone as on real lines, and noise some 30 dB below the tones.
constexpr double kRowAmplitude = 7000.0;
constexpr double kColumnAmplitude = 7850.0;
// The peaks add up to 7000 + 7850 + 250 = 15100, well inside the 16-bit range, so the mix does not
// clip.
constexpr double kNoiseAmplitude = 250.0;

// The shortest and longest lengths bound the pauses of a key sequence as well as its tones.
constexpr double kShortestToneSeconds = 0.070;
constexpr double kLongestToneSeconds = 0.100;
constexpr double kHeldToneSeconds = 0.400;

// A fixed-seed generator with its own arithmetic, so that every platform and library
// produces the same recording and the figures stay comparable.
class NoiseSource {
public:
    // Uniform in [0, 1).
    double Next() noexcept {
        // Relies on unsigned arithmetic wrapping modulo 2^64, which the language defines.
        m_state = m_state * kMultiplier + kIncrement;
        // Keeps the upper 53 bits, which a double holds exactly, so the largest result is 1 -
        // 2^-53 and 1.0 is never returned.
        return static_cast<double>(m_state >> kDiscardedBits) / kScale;
    }

private:
    static constexpr std::uint64_t kMultiplier = 6364136223846793005ull;
    static constexpr std::uint64_t kIncrement = 1442695040888963407ull;
    static constexpr int kDiscardedBits = 11;
    static constexpr double kScale = 9007199254740992.0;  // 2^53
    std::uint64_t m_state = 0x853c49e6748fea9bull;
};

struct Segment {
    std::int32_t key;  // -1 for a pause
    std::int64_t frames;
};

std::int16_t ToSample(double value) noexcept {
    // Limits before rounding, because converting an out-of-range value to 16 bits would not
    // saturate.
    const double limited = std::clamp(value, static_cast<double>(std::numeric_limits<std::int16_t>::min()),
                                      static_cast<double>(std::numeric_limits<std::int16_t>::max()));
    return static_cast<std::int16_t>(std::lround(limited));
}

std::int64_t SecondsToFrames(double seconds, std::int32_t rate) noexcept {
    return static_cast<std::int64_t>(std::llround(seconds * rate));
}

// Cycles through the keys until the plan covers totalFrames; the last segments may run past it.
// Continuous tones follow one another without a pause and draw no random numbers, while a key
// sequence draws twice per key, tone first.
std::vector<Segment> PlanSegments(RecordingKind kind, std::int32_t rate, std::int64_t totalFrames,
                                  NoiseSource& random) {
    std::vector<Segment> plan;
    std::int64_t planned = 0;
    const auto add = [&](std::int32_t key, double segmentSeconds) {
        plan.push_back({key, SecondsToFrames(segmentSeconds, rate)});
        // Adds up the rounded frame counts, not the seconds, so rounding cannot leave the plan
        // short.
        planned += plan.back().frames;
    };
    const double span = kLongestToneSeconds - kShortestToneSeconds;
    for (std::int32_t key = 0; planned < totalFrames; key = (key + 1) % kKeyCount) {
        if (kind == RecordingKind::ContinuousTones) {
            add(key, kHeldToneSeconds);
        } else {
            add(key, kShortestToneSeconds + span * random.Next());
            add(-1, kShortestToneSeconds + span * random.Next());
        }
    }
    return plan;
}

}  // namespace

std::vector<std::int16_t> MakeRecording(RecordingKind kind, RecordingFormat format, double seconds,
                                        std::int32_t blockElements) {
    const std::int64_t wantedElements = SecondsToFrames(seconds, format.rate) * format.channels;
    // Rounds up to whole blocks, so a caller stepping by blockElements lands exactly on the end:
    // 30 s at 88200 Hz mono is 2646000 elements, which in blocks of 4096 becomes 646 blocks or
    // 2646016 elements.
    const std::int64_t blocks = (wantedElements + blockElements - 1) / blockElements;
    const std::int64_t totalElements = blocks * blockElements;
    // Rounds up in case the blocks end in the middle of a frame.
    const std::int64_t totalFrames = (totalElements + format.channels - 1) / format.channels;

    NoiseSource random;
    const std::vector<Segment> plan = PlanSegments(kind, format.rate, totalFrames, random);

    std::vector<std::int16_t> recording;
    recording.reserve(static_cast<std::size_t>(totalElements));
    std::int64_t frame = 0;
    for (const Segment& segment : plan) {
        for (std::int64_t i = 0; i < segment.frames; ++i, ++frame) {
            double tones = 0.0;
            if (segment.key >= 0) {
                // Time runs from the start of the recording, not of the segment, so a tone may
                // begin at any phase.
                const double t = static_cast<double>(frame) / format.rate;
                // Keys are numbered row by row: with four columns, key 6 is row 1, column 2.
                const std::size_t row = static_cast<std::size_t>(segment.key) / dtmf::kNominalColumnHz.size();
                const std::size_t column =
                    static_cast<std::size_t>(segment.key) % dtmf::kNominalColumnHz.size();
                tones = kRowAmplitude * std::sin(2.0 * kPi * dtmf::kNominalRowHz[row] * t) +
                        kColumnAmplitude * std::sin(2.0 * kPi * dtmf::kNominalColumnHz[column] * t);
            }
            for (std::int32_t channel = 0; channel < format.channels; ++channel) {
                // Drawn per channel and also during pauses, so channels share the tones but not
                // the noise, and pauses are not digital silence.
                const double noise = kNoiseAmplitude * (2.0 * random.Next() - 1.0);
                recording.push_back(ToSample(tones + noise));
            }
        }
    }
    // Cuts off what the plan produced beyond the last whole block.
    recording.resize(static_cast<std::size_t>(totalElements));
    return recording;
}

}  // namespace dtmf_bench
