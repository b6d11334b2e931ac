// Synthetic recordings that the benchmarks stream through a recogniser.
#pragma once

#include <cstdint>
#include <vector>

namespace dtmf_bench {

enum class RecordingKind {
    // Keys of 70-100 ms separated by pauses of 70-100 ms, over white noise: what a
    // telephone line delivers while a number is dialled.
    KeySequence,
    // Keys held back to back with no pause, so that every window holds two tones: the
    // case where no window can be dismissed early.
    ContinuousTones,
};

struct RecordingFormat {
    std::int32_t rate;
    std::int32_t channels;
};

// Interleaved 16-bit samples lasting at least seconds, with a length that is a whole
// number of blocks so that streaming it in a loop never cuts a block short.
std::vector<std::int16_t> MakeRecording(RecordingKind kind, RecordingFormat format, double seconds,
                                        std::int32_t blockElements);

}  // namespace dtmf_bench
