// Drives one key detector over one audio source: the verified one, or the recogniser exactly as a
// client of the component sees it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/audio_input.h"
#include "dtmf/key_detector.h"
#include "dtmf/split_decoding.h"
#include "decoding/key_event.h"

namespace dtmf2 {

// Block lengths used when --block is not given; the help text tells how they were chosen.
// Every block boundary inside a tone risks a split press at low rates, so files, where delay
// does not matter, go in long blocks; live input goes in the shortest block that still finds
// every key at every rate, so that a key shows soon after it ends.
constexpr double kDefaultFileBlockSeconds = 10.0;
constexpr double kDefaultLiveBlockSeconds = 0.1;
// The verified detector's results do not depend on the blocks, so live input goes in short
// blocks there: a key shows soon after it is verified.
constexpr double kDefaultVerifiedLiveBlockSeconds = 0.02;
constexpr std::int64_t kMaxBlockElements = std::int64_t{1} << 24;

struct DecodeSettings {
    // Mode, recogniser and stage settings; Decode fills in the source's rate and channels.
    dtmf::DetectorSettings detector;
    std::int64_t blockElements = 0;  // 0: defaultBlockSeconds of the source's frames
    double defaultBlockSeconds = 0.1;
    // The input's channel (from 1) that the source holds alone (--channel N), so that the
    // presses name it; 0: the source holds the input's channels as they are, or a mix of them.
    std::int32_t pickedChannel = 0;
};

struct DecodeResult {
    std::string keys;
    std::vector<KeyEvent> events;
    double seconds = 0.0;  // length of the input read
    std::string error;     // why the input could not be read to its end; empty when it was
    bool stopped = false;  // the listener ended the decoding before the input's end
};

// Hears a decoding's presses as they are found, in stream order, on the thread that called it.
// Either may be empty.
struct KeyListener {
    std::function<void(const KeyEvent&)> key;
    // After the presses found in one stretch of the input (a block, or what a piece adds; there
    // may be none): false ends the decoding there, as when nobody is left to read what follows.
    std::function<bool()> heard;
};

// Elements per push for `settings` and the pushed format: whole frames, at most kMaxBlockElements.
std::int64_t BlockElementsFor(const DecodeSettings& settings, std::int32_t rate, std::int32_t channels);

// Decodes the whole source. `listener` hears each key press the moment it ends; `elementsDone`
// (may be null) counts the elements pushed so far. When the recogniser refuses the format,
// reading fails or memory runs out, the keys found up to there (a key still held included) come
// back with the error.
DecodeResult Decode(AudioSource& source, const DecodeSettings& settings, const KeyListener& listener,
                    std::atomic<std::int64_t>* elementsDone);

// The split settings for decoding `source` (a file that seeks exactly) on settings.detector.threads
// threads, when splitting it gains something: at least two pieces. Otherwise false.
bool SplitSettingsFor(const AudioSource& source, const DecodeSettings& settings, dtmf::SplitSettings& split);

// Decodes the source that `split` was made for in pieces, reading it through `readers`: the same
// result as Decode gives, keys, times, levels, seconds and error alike, and the listener hears
// the presses in the same order, each as soon as the pieces before it are joined. `elementsDone`
// (may be empty) hears how far the pieces are; `pickedChannel` is DecodeSettings::pickedChannel.
DecodeResult DecodeInPieces(const dtmf::FrameReaderFactory& readers, const dtmf::SplitSettings& split,
                            std::int32_t pickedChannel, const KeyListener& listener,
                            const std::function<void(std::int64_t)>& elementsDone);

}  // namespace dtmf2
