// Sources of 16-bit sample elements in the layout they are pushed to the recogniser.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "audio/raw_format.h"

namespace dtmf2 {

// An input that cannot be opened or read; the message says why (without the file name).
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input that libsndfile recognises as no audio format at all, as opposed to audio it cannot read.
class NotAudioError : public InputError {
public:
    using InputError::InputError;
};

class AudioSource {
public:
    virtual ~AudioSource() = default;
    // The format the elements are pushed in: any positive rate, 1 or 2 channels.
    virtual std::int32_t Rate() const = 0;
    virtual std::int32_t Channels() const = 0;
    // Fills up to `count` elements and returns how many; 0 only at the end. Throws InputError,
    // also at the end when the input turns out shorter than it declared.
    virtual std::size_t Read(std::int16_t* out, std::size_t count) = 0;
    // Frames the input declares it holds; -1 when it does not say.
    virtual std::int64_t DeclaredFrames() const { return -1; }
    // Something about the input worth a note that did not stop it; empty otherwise.
    virtual std::string Note() const { return {}; }
    // Whether SeekFrame lands on exactly the frame asked for: a seekable file whose samples
    // are each stored on their own (PCM, floats, A-law and mu-law in the usual containers, FLAC).
    virtual bool SeeksExactly() const { return false; }
    // Goes to `frame`, from which Read then goes on; false when that fails.
    virtual bool SeekFrame(std::int64_t /*frame*/) { return false; }
};

// A file in any format libsndfile reads. Mono and stereo are passed on as they are; with
// `channel` (1-based) that one channel alone is passed on as mono; more than two channels are
// mixed to mono. Every sample is converted to 16 bits with clipping. The file is opened once,
// here, so that pipes and FIFOs work as well as regular files.
std::unique_ptr<AudioSource> OpenAudioFile(const std::string& path, std::int32_t channel);

// The same for a file held in memory; `bytes` must outlive the source.
std::unique_ptr<AudioSource> OpenAudioBuffer(const void* bytes, std::size_t size, std::int32_t channel);

// Once `stop` (may be null) is set, a pipe being looked into or copied by OpenAudioFile ends
// soon after with InputError(reason()), whichever thread the signal that set it reached.
void SetInputStop(const std::atomic<bool>* stop, std::string (*reason)());

// Raw signed 16-bit little-endian elements from a file descriptor, pushed exactly as read.
// Reading ends at end of file or soon after `stop` is set.
std::unique_ptr<AudioSource> OpenRawInput(int fd, std::int32_t rate, std::int32_t channels,
                                          const std::atomic<bool>* stop);

// Raw elements of any RawFormat from a file descriptor, read as it comes: signed 16-bit
// little-endian as OpenRawInput reads it, the other encodings by libsndfile's raw formats and
// converted to 16 bits as files of that encoding are. Throws InputError when libsndfile refuses
// the format.
std::unique_ptr<AudioSource> OpenRawStream(int fd, const RawFormat& format, const std::atomic<bool>* stop);

}  // namespace dtmf2
