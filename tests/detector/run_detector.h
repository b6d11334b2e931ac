// Pushes a whole signal through a detector in blocks and collects its presses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dtmf/key_detector.h"

namespace dtmf_test {

struct DetectorRun {
    std::vector<dtmf::KeyPress> presses;
    // For each press, the frames pushed when it was reported (after Finish: all of them).
    std::vector<std::int64_t> reportedAt;
    dtmf::DetectorStatus status = dtmf::DetectorStatus::Ok;
};

DetectorRun RunDetector(const dtmf::DetectorSettings& settings, const std::vector<std::int16_t>& samples,
                        std::size_t blockElements);

std::string KeysOf(const std::vector<dtmf::KeyPress>& presses);

}  // namespace dtmf_test
