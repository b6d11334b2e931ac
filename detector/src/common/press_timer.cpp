#include "press_timer.h"

namespace dtmf::detail {
namespace {

// How far a tone may stop short of a window's ends with the window still deciding it.
constexpr std::int64_t kToneEdgeInWindow = kWindowSamples / 4;

}  // namespace

// A window decides a key once the tone fills about three quarters of it (measured on generated
// tones at the default threshold), so the press began within the step before the point a quarter
// window into its first deciding window, and ended within the step after the point a quarter
// window before the end of its last one; the times are the middles of those two stretches.
PressPositions PositionsOfRun(const RunSpan& run, std::int64_t step) noexcept {
    PressPositions positions;
    positions.start = run.firstWindow + kToneEdgeInWindow - step / 2;
    positions.end = run.lastWindow + kWindowSamples - kToneEdgeInWindow + step / 2;
    return positions;
}

// The run ends with the window one step after its last, which is complete once its last sample
// has been pushed.
std::int64_t ReportLagSamples(std::int64_t step) noexcept {
    return step + kWindowSamples - (kWindowSamples - kToneEdgeInWindow + step / 2);
}

}  // namespace dtmf::detail
