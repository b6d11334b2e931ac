// Samples from an open libsndfile handle as 16-bit elements.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>

#include "audio_input.h"
#include "memory_file.h"

namespace dtmf2 {

struct SndfileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// `info` is what the open returned, already checked; `memory` (may be null) is the file the
// handle reads from, kept for as long as the handle.
std::unique_ptr<AudioSource> MakeSndfileSource(SndfileHandle file, const SF_INFO& info, std::int32_t channel,
                                               std::unique_ptr<MemoryFile> memory);

}  // namespace dtmf2
