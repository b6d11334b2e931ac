// Drives one key detector over one audio source: the verified one, or the recogniser exactly as a
// client of the component sees it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio_input.h"
#include "dtmf/key_detector.h"
#include "key_event.h"

namespace dtmf2 {

struct DecodeSettings {
    // Mode, recogniser and stage settings; Decode fills in the source's rate and channels.
    dtmf::DetectorSettings detector;
    std::int64_t blockElements = 0;  // 0: defaultBlockSeconds of the source's frames
    double defaultBlockSeconds = 0.1;
};

struct DecodeResult {
    std::string keys;
    std::vector<KeyEvent> events;
    double seconds = 0.0;  // length of the input read
    std::string error;     // why the input could not be read to its end; empty when it was
};

// Elements per push for `settings` and the pushed format: whole frames, at most kMaxBlockElements.
std::int64_t BlockElementsFor(const DecodeSettings& settings, std::int32_t rate, std::int32_t channels);

// Decodes the whole source. `onKey` (may be empty) runs the moment each key press ends;
// `elementsDone` (may be null) counts the elements pushed so far. When the recogniser refuses
// the format, reading fails or memory runs out, the keys found up to there (a key still held
// included) come back with the error.
DecodeResult Decode(AudioSource& source, const DecodeSettings& settings,
                    const std::function<void(const KeyEvent&)>& onKey,
                    std::atomic<std::int64_t>* elementsDone);

}  // namespace dtmf2
