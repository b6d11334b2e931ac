// Samples from an open libsndfile handle as 16-bit elements.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>

#include "audio/audio_input.h"
#include "audio/container_check.h"
#include "audio/input_file.h"
#include "audio/virtual_file.h"

namespace dtmf2 {

struct SndfileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// An open handle with what it reads from, which lives as long as the handle.
struct SndfileInput {
    std::unique_ptr<InputFile> file;     // null for bytes in memory
    std::unique_ptr<VirtualFile> bytes;  // null where libsndfile reads the descriptor itself
    SndfileHandle handle;                // declared last: closed first
    SF_INFO info{};
    ContainerLayout layout;
};

// Opens `path` for reading with the checks and refusals of OpenAudioFile (InputError), for a
// caller that reads the samples in their own type.
SndfileInput OpenSndfileForReading(const std::string& path);

// Opens a descriptor for writing `info`'s format; on failure, libsndfile's reason is in `failure`.
SndfileHandle OpenSndfileForWriting(int fd, SF_INFO& info, std::string& failure);

// Whether an input read to its end was read whole: libsndfile reads a file that ends early as a
// shorter one, without an error. Made at the open, from what the open learnt of the length.
class InputCompleteness {
public:
    explicit InputCompleteness(const SndfileInput& input);
    // Why the input, at its end after `framesRead` frames, is not whole; empty when it is.
    std::string Shortfall(std::int64_t framesRead) const;

private:
    SF_INFO m_info;
    std::string m_shortData;  // a data chunk shorter than its header declares
};

// `input` is what the open returned, already checked.
std::unique_ptr<AudioSource> MakeSndfileSource(SndfileInput input, std::int32_t channel);

}  // namespace dtmf2
