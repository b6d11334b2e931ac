// Sources of 16-bit sample elements in the layout they are pushed to the recogniser.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace dtmf2 {

// An input that cannot be opened or read; the message says why (without the file name).
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AudioSource {
public:
    virtual ~AudioSource() = default;
    // The format the elements are pushed in: any positive rate, 1 or 2 channels.
    virtual std::int32_t Rate() const = 0;
    virtual std::int32_t Channels() const = 0;
    // Fills up to `count` elements and returns how many; 0 only at the end. Throws InputError.
    virtual std::size_t Read(std::int16_t* out, std::size_t count) = 0;
};

// What an audio file holds, read from its header.
struct FileInfo {
    std::int32_t rate = 0;
    std::int32_t channels = 0;
    std::int64_t frames = 0;
};

// Opens the file only to read its header. Throws InputError.
FileInfo ProbeAudioFile(const std::string& path);

// A file in any format libsndfile reads. Mono and stereo are passed on as they are; with
// `channel` (1-based) that one channel alone is passed on as mono; more than two channels are
// mixed to mono. Every sample is converted to 16 bits with clipping.
std::unique_ptr<AudioSource> OpenAudioFile(const std::string& path, std::int32_t channel);

// Raw signed 16-bit little-endian elements from a file descriptor, pushed exactly as read.
// Reading ends at end of file or soon after `stop` is set.
std::unique_ptr<AudioSource> OpenRawInput(int fd, std::int32_t rate, std::int32_t channels,
                                          const std::atomic<bool>* stop);

}  // namespace dtmf2
