// One long input decoded on several threads: the input is cut into pieces, each decoded by a
// single-threaded detector of its own that starts a little before its piece, and the pieces are
// joined so that the presses are exactly those one detector gives pushed the whole input in
// order, in the same blocks: the same keys, frames, seconds, levels and confidences, and on a
// read failure the same presses up to it (a key held there included).
//
// A piece takes over only where the detector before it, which by induction is in the state of
// the in-order detector, is provably in the same state: both record every value their presses
// to come depend on, and the records are compared. Where they never agree (a key held across a
// whole piece, tones throughout), the detector before simply goes on through the piece: the
// presses are always right, the gain comes where the audio allows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dtmf/key_detector.h"

namespace dtmf {

// Reads one input from any frame on, with a handle of its own; used from one thread at a time.
class FrameReader {
public:
    virtual ~FrameReader() = default;
    // Fills `out` with up to `count` elements of the frames from `firstFrame` on and returns how
    // many it filled; fewer only where the input ends or fails, with `failure` then saying why
    // (left empty at a plain end).
    virtual std::size_t Read(std::int64_t firstFrame, std::int16_t* out, std::size_t count,
                             std::string& failure) = 0;
};

// Makes the readers, one per piece, from any thread; null with `failure` set when it cannot.
using FrameReaderFactory = std::function<std::unique_ptr<FrameReader>(std::string& failure)>;

struct SplitSettings {
    // The detector's settings; `threads` is how many threads the pieces are shared out to.
    DetectorSettings detector;
    std::int64_t blockElements = 0;  // elements per push of the in-order decoding: whole frames
    std::int64_t frames = 0;         // frames the input declares
    // Frames per piece, rounded up to whole blocks. 0 chooses pieces that shrink towards the
    // end: each half of a thread's share of what is left, at least a sixteenth of a thread's
    // share of the whole input.
    std::int64_t pieceFrames = 0;
};

struct SplitOutcome {
    // Ok, or why the in-order detector would have stopped taking blocks (the last one's length
    // in failedBlockElements); InvalidSettings when the settings are not a detector's.
    DetectorStatus status = DetectorStatus::Ok;
    std::int64_t failedBlockElements = 0;
    std::string failure;        // the read failure the input ended with; empty at its end
    std::int64_t elements = 0;  // elements pushed, as the in-order decoding pushes them
    std::int32_t joins = 0;     // pieces that took over from the detector before them
};

// Whether splitting `settings` gains anything: at least two pieces, each well beyond the
// warm-up of its detector.
bool SplitWorthwhile(const SplitSettings& settings) noexcept;

// Decodes the input in pieces on settings.detector.threads threads. `onPress` runs on the
// calling thread for every press in stream order, as soon as the piece that holds it is joined;
// `onProgress` (may be empty) there too, with the elements decoded so far (at most the
// input's). Throws std::bad_alloc when memory runs out and std::system_error when no thread
// can be started. A callback that throws ends the decoding: the threads stop at their next
// block and are joined, and the exception reaches the caller.
SplitOutcome DecodeSplit(const FrameReaderFactory& readers, const SplitSettings& settings,
                         const std::function<void(const KeyPress&)>& onPress,
                         const std::function<void(std::int64_t)>& onProgress);

}  // namespace dtmf
