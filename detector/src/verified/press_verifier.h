// Measures a press against the audio it came from: how much of its telephone-band energy lies
// at the key's two tones, where those tones lie, and their levels.
#pragma once

#include <cstdint>
#include <vector>

#include "dtmf/keypad.h"
#include "common/goertzel_bank.h"
#include "common/sample_history.h"

namespace dtmf::detail {

struct ToneMeasure {
    bool measured = false;   // the segment was long enough and held in the history
    double share = 0.0;      // energy of the two tones over the band energy, 0..1
    double rowOffset = 0.0;  // strongest frequency near each tone over the nominal, minus 1
    double columnOffset = 0.0;
    double rowLevelDb = -200.0;  // peak amplitude of each tone, dB relative to 32767
    double columnLevelDb = -200.0;
    double TwistDb() const noexcept { return columnLevelDb - rowLevelDb; }
};

class PressVerifier {
public:
    // `maxOffset` is the relative distance from nominal that the search for each tone covers.
    PressVerifier(std::int32_t rate, double maxOffset);

    // Measures frames [first, end) of `history`.
    ToneMeasure Measure(const HistoryView& history, std::int64_t first, std::int64_t end,
                        const KeyTones& tones);
    // Only where the tones lie and their levels, looking no farther than `searchOffset`
    // (relative) from `tones` (which may be measured ones rather than nominal); no share.
    ToneMeasure MeasureNear(const HistoryView& history, std::int64_t first, std::int64_t end,
                            const KeyTones& tones, double searchOffset);

    // How strong the strongest other line of the key's band is over frames [first, end):
    // its power over the weaker tone's, in dB (-200 where the segment is too short). Lines within
    // a lobe and a codec's wobble of either tone do not count. The band is searched `density`
    // times as densely as the segment resolves it, so that a line between two of its bins is
    // not taken for a weaker one.
    double OtherLineDb(const HistoryView& history, std::int64_t first, std::int64_t end,
                       const KeyTones& tones, std::int32_t density = 1);

private:
    struct Biquad {
        double b0, b1, b2, a1, a2;
    };
    struct Lobe {
        double energy = 0.0;  // in units of the windowed segment's sum of squares
        double peakHz = 0.0;
    };
    // The Hann weights of a segment of weights.size() frames, and the sum of their squares.
    struct HannWindow {
        std::vector<double> weights;
        double energy = 0.0;
    };
    HannWindow* CachedHann(std::size_t count);
    // A window to fill, kept for later segments of its length when short enough.
    HannWindow& NewHann(std::size_t count);
    // The window of `count` frames, from the cache or made now.
    const HannWindow& Hann(std::size_t count);
    ToneMeasure MeasureSegment(const HistoryView& history, std::int64_t first, std::int64_t end,
                               const KeyTones& tones, double searchOffset, bool withShare);
    // The bins searched for one tone: `points` of them, `spacingHz` apart from `lowHz` on.
    struct LobePlan {
        double lowHz = 0.0;
        double spacingHz = 0.0;
        int points = 0;
    };
    LobePlan PlanLobe(double nominalHz, double searchOffset) const;
    void AddCoefficients(const LobePlan& plan);
    Lobe LobeOf(const LobePlan& plan, const double* power) const;

    std::int32_t m_rate;
    double m_maxOffset;
    std::vector<Biquad> m_band;
    std::vector<float> m_frames;         // the segment and its pre-roll
    std::vector<double> m_windowed;      // the segment, mean removed, Hann weighted
    std::vector<HannWindow> m_hann;      // the last lengths asked for
    std::size_t m_nextHann = 0;          // the one to replace next
    HannWindow m_uncached;               // a length too long to keep
    std::vector<double> m_coefficients;  // of both tones' bins
    std::vector<double> m_power;
    GoertzelBank m_bank;
};

}  // namespace dtmf::detail
