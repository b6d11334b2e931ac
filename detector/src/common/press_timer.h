// Where a press reported by the recogniser began and ended, from the windows that decided it.
#pragma once

#include <cstdint>

#include "dtmf/analysis_format.h"
#include "dtmf/recognizer_core.h"

namespace dtmf::detail {

// The recogniser's window length (analysis_format.h), in the width the press arithmetic uses.
constexpr std::int64_t kWindowSamples = kWindowLength;

// Analysis-stream positions of a press's first sample and of the sample after its last.
struct PressPositions {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

PressPositions PositionsOfRun(const RunSpan& run, std::int64_t step) noexcept;

// Analysis-rate samples from the end PositionsOfRun gives a press to the end of the window that
// ends its run, i.e. how much later than its end the recogniser can report it.
std::int64_t ReportLagSamples(std::int64_t step) noexcept;

}  // namespace dtmf::detail
