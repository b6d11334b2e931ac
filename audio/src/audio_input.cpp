/*
 * Opens audio from a path or from memory through libsndfile and passes the checked handle on as a
 * source of 16-bit elements. A path first goes through OpenInputFile, which settles whether it is
 * a stream: streams are opened on their descriptor, other files through a VirtualFile. Bytes in
 * memory get their container check here, then take the same virtual route. Opens for reading and
 * for writing share one lock, and no source is made before the format has passed its checks.
 */
#include "audio/audio_input.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>

#include "dtmf/detector_limits.h"
#include "audio/input_file.h"
#include "audio/sndfile_source.h"
#include "audio/virtual_file.h"

namespace dtmf2 {
namespace {

// libsndfile keeps the reason an open failed in one variable for the whole process, so opens
// are taken one at a time and the reason is read before the next open can replace it.
std::mutex g_openMutex;

// Clears `info` before calling `open`, so whatever the caller put in it is lost unless `open` sets
// it again. `failure` is written only when the handle comes back null.
template <typename Open>
SndfileHandle OpenLocked(const Open& open, SF_INFO& info, std::string& failure) {
    const std::lock_guard<std::mutex> lock(g_openMutex);
    info = SF_INFO{};
    SndfileHandle file(open(info));
    if (!file) failure = sf_strerror(nullptr);
    return file;
}

std::string NotAudio(const std::string& why) { return "not a readable audio file (" + why + ")"; }

// Refuses what the recogniser would take but no real audio has, before any sample is read.
void CheckFormat(const SF_INFO& info, std::int32_t channel) {
    if (info.samplerate <= 0 || info.channels <= 0) throw InputError(NotAudio("no sample rate or channels"));
    if (info.samplerate < dtmf::kMinInputRate || info.samplerate > dtmf::kMaxInputRate) {
        throw InputError("sample rate " + std::to_string(info.samplerate) + " Hz is outside " +
                         std::to_string(dtmf::kMinInputRate) + " to " + std::to_string(dtmf::kMaxInputRate) +
                         " Hz");
    }
    // Channel 0 selects none and passes for any input; with 2 channels, 3 is refused.
    if (channel > info.channels) {
        throw InputError("has no channel " + std::to_string(channel) + " (it has " +
                         std::to_string(info.channels) + ")");
    }
}

// Opens a checked file, or bytes in memory, through a virtual file that corrects the sizes
// libsndfile would misread.
SndfileHandle OpenChecked(ByteReader read, std::int64_t size, SndfileInput& input, std::string& failure) {
    input.bytes = std::make_unique<VirtualFile>(std::move(read), size);
    // An AU file of 524 bytes with its audio at 24 and 1000 bytes declared holds 500, so the four
    // bytes at offset 8 read as 500.
    if (input.layout.patchOffset >= 0) input.bytes->Replace(input.layout.patchOffset, input.layout.patch);
    // The heap address stays the same when `input` is moved, so the handle's user data remains
    // valid.
    VirtualFile* bytes = input.bytes.get();
    return OpenLocked([&](SF_INFO& i) { return sf_open_virtual(VirtualFile::Io(), SFM_READ, &i, bytes); },
                      input.info, failure);
}

}  // namespace

std::unique_ptr<AudioSource> OpenAudioFile(const std::string& path, std::int32_t channel) {
    SndfileInput input = OpenSndfileForReading(path);
    CheckFormat(input.info, channel);
    return MakeSndfileSource(std::move(input), channel);
}

SndfileInput OpenSndfileForReading(const std::string& path) {
    SndfileInput input;
    input.file = std::make_unique<InputFile>(OpenInputFile(path));
    input.layout = input.file->layout;
    std::string failure;
    const int fd = input.file->fd.Get();
    if (input.file->stream) {
        // SF_FALSE leaves the descriptor to the InputFile, which closes it after the handle.
        input.handle = OpenLocked([&](SF_INFO& i) { return sf_open_fd(fd, SFM_READ, &i, SF_FALSE); },
                                  input.info, failure);
    } else {
        input.handle = OpenChecked(DescriptorReader(fd), input.file->size, input, failure);
    }
    if (!input.handle) {
        // OpenLocked hands back only text, so the kind of failure is told by comparing it with
        // libsndfile's own message.
        if (failure == sf_error_number(SF_ERR_UNRECOGNISED_FORMAT)) throw NotAudioError(NotAudio(failure));
        throw InputError(NotAudio(failure));
    }
    CheckFormat(input.info, 0);
    return input;
}

SndfileHandle OpenSndfileForWriting(int fd, SF_INFO& info, std::string& failure) {
    const SF_INFO wanted = info;
    return OpenLocked(
        [&](SF_INFO& i) {
            // OpenLocked has just zeroed `i`, and libsndfile needs the wanted format to write.
            i = wanted;
            return sf_open_fd(fd, SFM_WRITE, &i, SF_FALSE);
        },
        info, failure);
}

std::unique_ptr<AudioSource> OpenAudioBuffer(const void* bytes, std::size_t size, std::int32_t channel) {
    SndfileInput input;
    const auto length = static_cast<std::int64_t>(std::min<std::size_t>(size, INT64_MAX));
    // OpenInputFile does this check for paths; bytes in memory never pass through it.
    input.layout = CheckContainer(MemoryReader(bytes, size), length, false);
    RefuseDamaged(input.layout);
    std::string failure;
    input.handle = OpenChecked(MemoryReader(bytes, size), length, input, failure);
    if (!input.handle) throw InputError(NotAudio(failure));
    CheckFormat(input.info, channel);
    return MakeSndfileSource(std::move(input), channel);
}

}  // namespace dtmf2
