// Samples from an open libsndfile handle as 16-bit elements.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>

#include "audio_input.h"
#include "memory_file.h"

namespace dtmf2 {

struct SndfileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Opens `path` for reading with the checks and refusals of OpenAudioFile (InputError), for a
// caller that reads the samples in their own type.
SndfileHandle OpenSndfileForReading(const std::string& path, SF_INFO& info);

// Opens a descriptor for writing `info`'s format; on failure, libsndfile's reason is in `failure`.
SndfileHandle OpenSndfileForWriting(int fd, SF_INFO& info, std::string& failure);

// `info` is what the open returned, already checked; `memory` (may be null) is the file the
// handle reads from, kept for as long as the handle.
std::unique_ptr<AudioSource> MakeSndfileSource(SndfileHandle file, const SF_INFO& info, std::int32_t channel,
                                               std::unique_ptr<MemoryFile> memory);

}  // namespace dtmf2
