#include "press_verifier.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "dtmf/math_constants.h"
#include "dtmf/window_analysis.h"

namespace dtmf::detail {
namespace {

// The telephone band; energy outside it (hum, hiss, content above 3.4 kHz at high rates) does
// not count against a press.
constexpr double kBandLowHz = 300.0;
constexpr double kBandHighHz = 3400.0;
// Filter settling before the segment.
constexpr double kPreRollSeconds = 0.01;
// Shortest segment measured: below it the tones cannot be told from their row or column
// neighbours.
constexpr double kMinSegmentSeconds = 0.008;
constexpr std::int32_t kMinRateHz = 3400;
// Windows kept for the segment lengths asked for last, up to a length.
constexpr std::size_t kCachedHannWindows = 32;
constexpr std::size_t kMaxCachedHann = 8192;
// Bins either side of a tone in its lobe.
constexpr int kLobeHalfWidth = 2;
// The band searched for other lines: from the key tones' range, 3.5 % wider, up to the top of the
// telephone band, where the harmonics of notes whose others pose as the tones lie.
constexpr double kLinesLowHz = 672.0;
constexpr double kLinesHighHz = 3400.0;
// How far from each tone another line must lie: beyond the tone's lobe and a codec's wobble.
constexpr double kLineGuardBins = 3.0;
constexpr double kLineGuardOffset = 0.035;

}  // namespace

PressVerifier::PressVerifier(std::int32_t rate, double maxOffset) : m_rate(rate), m_maxOffset(maxOffset) {
    // Second-order Butterworth sections (bilinear transform).
    const auto section = [rate](double hz, bool highPass) {
        const double w = 2.0 * kPi * hz / rate;
        const double alpha = std::sin(w) / std::sqrt(2.0);
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        const double b1 = highPass ? -(1.0 + c) : (1.0 - c);
        const double b0 = highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
        return Biquad{b0 / a0, b1 / a0, b0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
    };
    m_band.push_back(section(kBandLowHz, true));
    if (kBandHighHz < 0.45 * rate) m_band.push_back(section(kBandHighHz, false));
}

PressVerifier::LobePlan PressVerifier::PlanLobe(double nominalHz, double searchOffset) const {
    const auto n = static_cast<double>(m_windowed.size());
    const double seconds = n / m_rate;
    // The Hann window's main lobe spans two bins (of 1 / T) either side of a tone; sampled at
    // the bins, the one-sided spectrum sums to N / 2 times the segment's energy, and the lobe
    // holds all of a tone's but its sidelobes' (below -31 dB).
    LobePlan plan;
    plan.spacingHz = 1.0 / seconds;
    plan.lowHz = nominalHz * (1.0 - searchOffset) - kLobeHalfWidth * plan.spacingHz;
    plan.points =
        static_cast<int>(std::ceil(2.0 * nominalHz * searchOffset / plan.spacingHz)) + 2 * kLobeHalfWidth + 1;
    return plan;
}

void PressVerifier::AddCoefficients(const LobePlan& plan) {
    for (int k = 0; k < plan.points; ++k) {
        m_coefficients.push_back(2.0 * std::cos(2.0 * kPi * (plan.lowHz + k * plan.spacingHz) / m_rate));
    }
}

PressVerifier::Lobe PressVerifier::LobeOf(const LobePlan& plan, const double* power) const {
    const auto n = static_cast<double>(m_windowed.size());
    const int points = plan.points;
    const int halfWidth = kLobeHalfWidth;
    const auto peak = static_cast<int>(std::max_element(power, power + points) - power);
    Lobe lobe;
    // A parabola through the log powers around the peak places it between bins.
    double between = 0.0;
    if (peak > 0 && peak < points - 1 && power[peak] > 0.0) {
        const double before = std::log(std::max(power[peak - 1], 1e-300));
        const double at = std::log(power[peak]);
        const double after = std::log(std::max(power[peak + 1], 1e-300));
        const double curvature = before - 2.0 * at + after;
        if (curvature < 0.0) between = std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
    }
    lobe.peakHz = plan.lowHz + (peak + between) * plan.spacingHz;
    for (int k = std::max(0, peak - halfWidth); k <= std::min(points - 1, peak + halfWidth); ++k) {
        lobe.energy += power[k];
    }
    lobe.energy *= 2.0 / n;
    return lobe;
}

PressVerifier::HannWindow* PressVerifier::CachedHann(std::size_t count) {
    for (HannWindow& cached : m_hann) {
        if (cached.weights.size() == count) return &cached;
    }
    return nullptr;
}

PressVerifier::HannWindow& PressVerifier::NewHann(std::size_t count) {
    // Checks of presses of about one length ask for the same few lengths again and again.
    HannWindow* window = &m_uncached;
    if (count <= kMaxCachedHann) {
        if (m_hann.size() < kCachedHannWindows) m_hann.emplace_back();
        window = &m_hann[m_nextHann];
        m_nextHann = (m_nextHann + 1) % kCachedHannWindows;
    }
    window->weights.resize(count);
    window->energy = 0.0;
    return *window;
}

const PressVerifier::HannWindow& PressVerifier::Hann(std::size_t count) {
    if (HannWindow* cached = CachedHann(count)) return *cached;
    // The Hann weights from a rotating phasor: cos(2 pi (i + 1/2) / count).
    HannWindow& window = NewHann(count);
    const double turnAngle = 2.0 * kPi / static_cast<double>(count);
    const double turnCos = std::cos(turnAngle);
    const double turnSin = std::sin(turnAngle);
    double c = std::cos(turnAngle / 2.0);
    double sn = std::sin(turnAngle / 2.0);
    double* const weights = window.weights.data();
    double energy = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * c;
        const double nextC = c * turnCos - sn * turnSin;
        sn = sn * turnCos + c * turnSin;
        c = nextC;
        weights[i] = w;
        energy += w * w;
    }
    window.energy = energy;
    return window;
}

ToneMeasure PressVerifier::Measure(const HistoryView& history, std::int64_t first, std::int64_t end,
                                   const KeyTones& tones) {
    return MeasureSegment(history, first, end, tones, m_maxOffset, true);
}

ToneMeasure PressVerifier::MeasureNear(const HistoryView& history, std::int64_t first, std::int64_t end,
                                       const KeyTones& tones, double searchOffset) {
    return MeasureSegment(history, first, end, tones, searchOffset, false);
}

ToneMeasure PressVerifier::MeasureSegment(const HistoryView& history, std::int64_t first, std::int64_t end,
                                          const KeyTones& tones, double searchOffset, bool withShare) {
    ToneMeasure measure;
    // Below this rate the highest tone, 3.5 % high, would not be carried: nothing is a key.
    if (m_rate < kMinRateHz) return measure;
    first = std::max(first, history.Begin());
    end = std::min(end, history.End());
    if (static_cast<double>(end - first) < kMinSegmentSeconds * m_rate) return measure;

    const std::int64_t preRoll =
        std::min(first - history.Begin(), static_cast<std::int64_t>(kPreRollSeconds * m_rate));
    const auto count = static_cast<std::size_t>(end - first);
    history.Copy(first - preRoll, end, m_frames);
    const float* segment = m_frames.data() + preRoll;
    double mean = 0.0;
    for (std::size_t i = 0; i < count; ++i) mean += segment[i];
    mean /= static_cast<double>(count);
    const HannWindow& hann = Hann(count);

    m_windowed.resize(count);
    double bandEnergy = 0.0;
    if (withShare) {
        // The band-limited segment, run through the filters from the pre-roll on; its energy
        // under the window is summed as it comes out.
        const auto filterAndWindow = [&](auto sectionCount) {
            constexpr std::size_t kSections = decltype(sectionCount)::value;
            Biquad band[kSections];
            double z[kSections][4] = {};  // x[n-1], x[n-2], y[n-1], y[n-2]
            std::copy(m_band.begin(), m_band.end(), band);
            const auto filter = [&](double x) {
                for (std::size_t s = 0; s < kSections; ++s) {
                    const Biquad& q = band[s];
                    const double y =
                        q.b0 * x + q.b1 * z[s][0] + q.b2 * z[s][1] - q.a1 * z[s][2] - q.a2 * z[s][3];
                    z[s][1] = z[s][0];
                    z[s][0] = x;
                    z[s][3] = z[s][2];
                    z[s][2] = y;
                    x = y;
                }
                return x;
            };
            for (std::int64_t f = 0; f < preRoll; ++f) filter(m_frames[static_cast<std::size_t>(f)] - mean);
            const double* const weights = hann.weights.data();
            double* const windowed = m_windowed.data();
            for (std::size_t i = 0; i < count; ++i) {
                const double x = segment[i] - mean;
                const double filtered = filter(x);
                const double w = weights[i];
                windowed[i] = w * x;
                const double inBand = w * filtered;
                bandEnergy += inBand * inBand;
            }
        };
        if (m_band.size() == 2) {
            filterAndWindow(std::integral_constant<std::size_t, 2>{});
        } else {
            filterAndWindow(std::integral_constant<std::size_t, 1>{});
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) m_windowed[i] = hann.weights[i] * (segment[i] - mean);
    }
    const double windowEnergy = hann.energy;
    if (withShare && bandEnergy <= 0.0) return measure;

    // Both tones' frequencies in one pass over the segment.
    const LobePlan rowPlan = PlanLobe(tones.rowHz, searchOffset);
    const LobePlan columnPlan = PlanLobe(tones.columnHz, searchOffset);
    m_coefficients.clear();
    AddCoefficients(rowPlan);
    AddCoefficients(columnPlan);
    m_bank.Powers(m_windowed.data(), m_windowed.size(), m_coefficients, m_power);
    const Lobe row = LobeOf(rowPlan, m_power.data());
    const Lobe column = LobeOf(columnPlan, m_power.data() + rowPlan.points);
    measure.measured = true;
    if (withShare) measure.share = std::min(1.0, (row.energy + column.energy) / bandEnergy);
    measure.rowOffset = row.peakHz / tones.rowHz - 1.0;
    measure.columnOffset = column.peakHz / tones.columnHz - 1.0;
    const auto levelDb = [windowEnergy](double energy) {
        const double amplitude = std::sqrt(2.0 * energy / windowEnergy);
        return amplitude > 0.0 ? 20.0 * std::log10(amplitude / dtmf::kFullScale) : -200.0;
    };
    measure.rowLevelDb = levelDb(row.energy);
    measure.columnLevelDb = levelDb(column.energy);
    return measure;
}

double PressVerifier::OtherLineDb(const HistoryView& history, std::int64_t first, std::int64_t end,
                                  const KeyTones& tones, std::int32_t density) {
    first = std::max(first, history.Begin());
    end = std::min(end, history.End());
    if (m_rate < kMinRateHz || static_cast<double>(end - first) < kMinSegmentSeconds * m_rate) return -200.0;
    const auto count = static_cast<std::size_t>(end - first);
    history.Copy(first, end, m_frames);
    double mean = 0.0;
    for (std::size_t i = 0; i < count; ++i) mean += m_frames[i];
    mean /= static_cast<double>(count);
    const HannWindow& hann = Hann(count);
    m_windowed.resize(count);
    for (std::size_t i = 0; i < count; ++i) m_windowed[i] = hann.weights[i] * (m_frames[i] - mean);
    // The two tones where they were measured, then the band's bins.
    const double spacingHz = static_cast<double>(m_rate) / static_cast<double>(count);
    const double stepHz = spacingHz / std::max(1, density);
    m_coefficients.clear();
    m_coefficients.push_back(2.0 * std::cos(2.0 * kPi * tones.rowHz / m_rate));
    m_coefficients.push_back(2.0 * std::cos(2.0 * kPi * tones.columnHz / m_rate));
    const auto guard = [&](double toneHz) {
        return std::max(kLineGuardBins * spacingHz, kLineGuardOffset * toneHz);
    };
    const double rowGuard = guard(tones.rowHz);
    const double columnGuard = guard(tones.columnHz);
    const double highHz = std::min(kLinesHighHz, 0.45 * m_rate);
    for (double hz = kLinesLowHz; hz <= highHz; hz += stepHz) {
        if (std::fabs(hz - tones.rowHz) <= rowGuard || std::fabs(hz - tones.columnHz) <= columnGuard)
            continue;
        m_coefficients.push_back(2.0 * std::cos(2.0 * kPi * hz / m_rate));
    }
    m_bank.Powers(m_windowed.data(), m_windowed.size(), m_coefficients, m_power);
    const double weaker = std::min(m_power[0], m_power[1]);
    double other = 0.0;
    for (std::size_t k = 2; k < m_coefficients.size(); ++k) other = std::max(other, m_power[k]);
    if (weaker <= 0.0) return 200.0;
    return other > 0.0 ? 10.0 * std::log10(other / weaker) : -200.0;
}

}  // namespace dtmf::detail
