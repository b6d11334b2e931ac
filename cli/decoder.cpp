/*
 * Reads a source block by block, pushes each block through a key detector in literal mode and
 * hands every key press on as soon as the detector reports it. Presses collect in one shared
 * vector that is emptied into the result and the callback after each push, and once more after the
 * final Finish. Counts are in elements, meaning single samples with the channels interleaved, not
 * frames.
 */
#include "decoder.h"

#include <algorithm>
#include <cmath>

#include "dtmf/key_detector.h"

namespace dtmf2 {

std::int64_t BlockElementsFor(const DecodeSettings& settings, std::int32_t rate, std::int32_t channels) {
    if (settings.blockElements > 0) return settings.blockElements;
    // At least one frame, since a zero-sized block would read nothing and look like the end of
    // input. 0.1 s at 44100 Hz is 4410 frames, 8820 elements in stereo.
    const auto frames = std::max<std::int64_t>(1, std::llround(settings.defaultBlockSeconds * rate));
    return frames * channels;
}

namespace {

KeyEvent EventOf(const dtmf::KeyPress& press) {
    KeyEvent event;
    event.key = press.key;
    event.start = press.startSeconds;
    event.end = press.endSeconds;
    return event;
}

}  // namespace

DecodeResult Decode(AudioSource& source, const DecodeSettings& settings,
                    const std::function<void(const KeyEvent&)>& onKey,
                    std::atomic<std::int64_t>* elementsDone) {
    dtmf::DetectorSettings detectorSettings;
    detectorSettings.rate = source.Rate();
    detectorSettings.channels = source.Channels();
    detectorSettings.mode = dtmf::DetectorMode::Literal;
    detectorSettings.quality = settings.quality;
    detectorSettings.threshold = settings.threshold;
    dtmf::KeyDetector detector(detectorSettings);
    if (detector.Status() == dtmf::DetectorStatus::InvalidSettings) {
        throw InputError("the recogniser does not take " + std::to_string(source.Rate()) + " Hz with " +
                         std::to_string(source.Channels()) + " channels");
    }

    DecodeResult result;
    std::vector<dtmf::KeyPress> presses;
    const auto deliver = [&] {
        for (const dtmf::KeyPress& press : presses) {
            const KeyEvent event = EventOf(press);
            result.keys.push_back(event.key);
            result.events.push_back(event);
            if (onKey) onKey(event);
        }
        presses.clear();
    };

    const auto blockElements =
        static_cast<std::size_t>(BlockElementsFor(settings, source.Rate(), source.Channels()));
    std::vector<std::int16_t> block(blockElements);
    std::int64_t totalElements = 0;
    for (;;) {
        const std::size_t count = source.Read(block.data(), block.size());
        if (count == 0) break;
        const dtmf::DetectorStatus pushed = detector.Push(block.data(), count, presses);
        // Before the status check, so that presses reported by a failing push still reach the
        // callback.
        deliver();
        if (pushed != dtmf::DetectorStatus::Ok) {
            throw InputError("the recogniser could not take a block of " + std::to_string(count) +
                             " elements");
        }
        totalElements += static_cast<std::int64_t>(count);
        if (elementsDone != nullptr) elementsDone->fetch_add(static_cast<std::int64_t>(count));
    }
    // Tells the detector that no more audio comes, so a key still held can be reported.
    detector.Finish(presses);
    deliver();
    // 16000 elements of stereo at 8000 Hz make 1 s.
    result.seconds =
        static_cast<double>(totalElements) / (static_cast<double>(source.Rate()) * source.Channels());
    return result;
}

}  // namespace dtmf2
