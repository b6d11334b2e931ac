#include "dtmf/math_constants.h"
#include "block_source.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "dtmf/keypad.h"

namespace dtmf_fuzz {
namespace {

// KeyTones first: an input that runs out of bytes then still pushes a loud key.
enum class BlockKind : std::uint8_t { KeyTones, Raw, Silence, Extremes, kMaxValue = Extremes };

using dtmf::kPi;
constexpr std::int32_t kKeyCount = 16;  // keypad positions, row by row
// Tones are laid out at this rate when the format's own rate cannot carry them.
constexpr std::int32_t kFallbackRate = 8000;
// Frequency offsets in steps of 0.05 % up to about +-6.4 %, beyond the tolerance of
// any tone band; a zero byte is the nominal frequency.
constexpr double kOffsetPercentPerStep = 0.05;
constexpr double kPercent = 100.0;
// Tone levels run from half of full scale (0 dB here) down to far below the detection floor.
constexpr double kLoudestToneAmplitude = 16383.0;
constexpr std::int32_t kQuietestToneDb = 90;
constexpr double kDecibelsPerDecade = 20.0;
constexpr std::int32_t kMaxExtremesPeriod = 64;
// A tail byte b leaves the last b / 256 of a key block silent; 0 keeps the key to the end.
constexpr std::size_t kTailScale = 256;

double Amplitude(std::int32_t dbBelowLoudest) noexcept {
    return kLoudestToneAmplitude * std::pow(10.0, -dbBelowLoudest / kDecibelsPerDecade);
}

std::vector<std::int16_t> RawBlock(FuzzedDataProvider& data, std::int32_t count) {
    const std::size_t elements = static_cast<std::size_t>(count);
    std::vector<std::int16_t> block(elements, 0);
    // Short inputs repeat their bytes rather than pad with silence, so that a few bytes
    // still make a loud, varied block.
    const std::vector<std::uint8_t> bytes = data.ConsumeBytes<std::uint8_t>(elements * sizeof(std::int16_t));
    if (bytes.size() < sizeof(std::int16_t)) {
        return block;
    }
    const std::size_t pairs = bytes.size() / sizeof(std::int16_t);
    for (std::size_t i = 0; i < elements; ++i) {
        const std::size_t at = (i % pairs) * sizeof(std::int16_t);
        const auto value = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        block[i] = static_cast<std::int16_t>(value);
    }
    return block;
}

// A rotating phasor instead of a sine per sample: the fuzzer spends its time in the engine.
class Oscillator {
public:
    Oscillator(double hz, double rate)
        : m_stepCos(std::cos(2.0 * kPi * hz / rate)), m_stepSin(std::sin(2.0 * kPi * hz / rate)) {}
    double Next() noexcept {
        const double value = m_sin;
        const double c = m_cos * m_stepCos - m_sin * m_stepSin;
        m_sin = m_sin * m_stepCos + m_cos * m_stepSin;
        m_cos = c;
        return value;
    }

private:
    double m_stepCos;
    double m_stepSin;
    double m_cos = 1.0;
    double m_sin = 0.0;
};

std::vector<std::int16_t> KeyToneBlock(FuzzedDataProvider& data, std::int32_t count, std::int32_t rate,
                                       std::int32_t channels) {
    const std::int32_t key = data.ConsumeIntegralInRange<std::int32_t>(0, kKeyCount - 1);
    const double rowAmplitude = Amplitude(data.ConsumeIntegralInRange<std::int32_t>(0, kQuietestToneDb));
    const double columnAmplitude = Amplitude(data.ConsumeIntegralInRange<std::int32_t>(0, kQuietestToneDb));
    const double offset = 1.0 + static_cast<std::int8_t>(data.ConsumeIntegral<std::uint8_t>()) *
                                    kOffsetPercentPerStep / kPercent;
    // The key may end inside the block, so that a single block, such as one pushed from
    // inside a notification, can raise notifications of its own.
    const std::size_t silentTail =
        static_cast<std::size_t>(count) * data.ConsumeIntegral<std::uint8_t>() / kTailScale;
    const std::int32_t toneRate = rate > 0 ? rate : kFallbackRate;
    const std::int32_t frameWidth = channels == 2 ? 2 : 1;

    const std::size_t keypadIndex = static_cast<std::size_t>(key);
    Oscillator row(dtmf::kNominalRowHz[keypadIndex / dtmf::kNominalColumnHz.size()] * offset, toneRate);
    Oscillator column(dtmf::kNominalColumnHz[keypadIndex % dtmf::kNominalColumnHz.size()] * offset, toneRate);
    std::vector<std::int16_t> block(static_cast<std::size_t>(count), 0);
    for (std::size_t i = 0; i + silentTail < block.size(); i += static_cast<std::size_t>(frameWidth)) {
        const double value = rowAmplitude * row.Next() + columnAmplitude * column.Next();
        const double limit = std::numeric_limits<std::int16_t>::max();
        const auto sample =
            static_cast<std::int16_t>(value > limit ? limit : (value < -limit ? -limit : value));
        for (std::size_t c = i; c < block.size() && c < i + static_cast<std::size_t>(frameWidth); ++c) {
            block[c] = sample;
        }
    }
    return block;
}

std::vector<std::int16_t> ExtremesBlock(FuzzedDataProvider& data, std::int32_t count) {
    // Alternating full-scale values, the largest differences the interpolation can see.
    const std::int32_t period = data.ConsumeIntegralInRange<std::int32_t>(1, kMaxExtremesPeriod);
    std::vector<std::int16_t> block(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < block.size(); ++i) {
        const bool high = (i / static_cast<std::size_t>(period)) % 2 == 0;
        block[i] = high ? std::numeric_limits<std::int16_t>::max() : std::numeric_limits<std::int16_t>::min();
    }
    return block;
}

}  // namespace

std::vector<std::int16_t> MakeBlock(FuzzedDataProvider& data, std::int32_t count, std::int32_t rate,
                                    std::int32_t channels) {
    switch (data.ConsumeEnum<BlockKind>()) {
        case BlockKind::Raw:
            return RawBlock(data, count);
        case BlockKind::KeyTones:
            return KeyToneBlock(data, count, rate, channels);
        case BlockKind::Silence:
            return std::vector<std::int16_t>(static_cast<std::size_t>(count), 0);
        case BlockKind::Extremes:
            return ExtremesBlock(data, count);
    }
    return {};
}

}  // namespace dtmf_fuzz
