// The decision rule. DetectSymbol and DetectSymbolFromBins share one evaluation so
// that the full spectrum and the compact set of bins can never decide differently.
#include "dtmf/decision.h"

#include <algorithm>
#include <initializer_list>

namespace dtmf {
namespace {

// Both the full-spectrum and the compact form read levels through a bin lookup.
template <typename LevelOfBin>
bool StandsOut(const LevelOfBin& level, std::int32_t count, const Tone& tone, std::int32_t threshold) {
    const double v = level(ToneBin(count, tone.centreHz));
    if (!(v - level(ToneBin(count, tone.lowerHz)) > threshold)) return false;
    if (!(v - level(ToneBin(count, tone.upperHz)) > threshold)) return false;
    return v > kToneFloorDb;
}

template <typename LevelOfBin>
SymbolCode Detect(const LevelOfBin& level, std::int32_t count, std::int32_t threshold) {
    // Rows do not depend on the column, so the first row that stands out is found once.
    int row = -1;
    for (int r = 0; r < kToneGroupSize && row < 0; ++r) {
        if (StandsOut(level, count, kRowTones[r], threshold)) row = r;
    }
    if (row < 0) return kNoSymbol;
    for (int c = 0; c < kToneGroupSize; ++c) {
        if (StandsOut(level, count, kColumnTones[c], threshold)) return kKeyTable[row][c];
    }
    return kNoSymbol;
}

DecisionBins MakeDecisionBins() {
    std::array<std::int32_t, 3 * 2 * kToneGroupSize> all{};
    std::size_t n = 0;
    for (const ToneGroup* group : {&kColumnTones, &kRowTones}) {
        for (const Tone& tone : *group) {
            all[n++] = ToneBin(kWindowLength, tone.centreHz);
            all[n++] = ToneBin(kWindowLength, tone.lowerHz);
            all[n++] = ToneBin(kWindowLength, tone.upperHz);
        }
    }
    std::sort(all.begin(), all.end());
    DecisionBins bins{};
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i == 0 || all[i] != all[i - 1]) bins[distinct++] = all[i];
    }
    return bins;
}

}  // namespace

bool ToneStandsOut(const float* levels, std::int32_t count, std::int32_t centreHz, std::int32_t lowerHz,
                   std::int32_t upperHz, std::int32_t threshold) noexcept {
    const auto level = [levels](std::int32_t bin) { return static_cast<double>(levels[bin]); };
    return StandsOut(level, count, Tone{centreHz, lowerHz, upperHz}, threshold);
}

SymbolCode DetectSymbol(const float* levels, std::int32_t count, std::int32_t threshold) noexcept {
    const auto level = [levels](std::int32_t bin) { return static_cast<double>(levels[bin]); };
    return Detect(level, count, threshold);
}

const DecisionBins& DecisionBinList() noexcept {
    static const DecisionBins bins = MakeDecisionBins();
    return bins;
}

SymbolCode DetectSymbolFromBins(const std::array<float, kDecisionBinCount>& levels,
                                std::int32_t threshold) noexcept {
    const DecisionBins& bins = DecisionBinList();
    const auto level = [&](std::int32_t bin) {
        const auto at = std::lower_bound(bins.begin(), bins.end(), bin);
        return static_cast<double>(levels[static_cast<std::size_t>(at - bins.begin())]);
    };
    return Detect(level, kWindowLength, threshold);
}

}  // namespace dtmf
