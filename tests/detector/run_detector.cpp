/*
 * Feeds samples block by block to a fresh detector and finishes it only if no push failed, while
 * KeysOf reduces the resulting presses to a string of their keys.
 */
#include "run_detector.h"

#include <algorithm>

namespace dtmf_test {

DetectorRun RunDetector(const dtmf::DetectorSettings& settings, const std::vector<std::int16_t>& samples,
                        std::size_t blockElements) {
    DetectorRun run;
    dtmf::KeyDetector detector(settings);
    for (std::size_t at = 0; at < samples.size() && run.status == dtmf::DetectorStatus::Ok;
         at += blockElements) {
        const std::size_t count = std::min(blockElements, samples.size() - at);
        run.status = detector.Push(samples.data() + at, count, run.presses);
        // resize fills only the entries added since the last push, so earlier presses keep their
        // own frame count.
        run.reportedAt.resize(run.presses.size(), detector.FramesPushed());
    }
    if (run.status == dtmf::DetectorStatus::Ok) run.status = detector.Finish(run.presses);
    run.reportedAt.resize(run.presses.size(), detector.FramesPushed());
    return run;
}

std::string KeysOf(const std::vector<dtmf::KeyPress>& presses) {
    std::string keys;
    for (const auto& press : presses) keys.push_back(press.key);
    return keys;
}

}  // namespace dtmf_test
