#include "audio_input.h"

#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "memory_file.h"
#include "sndfile_source.h"

namespace dtmf2 {
namespace {

// libsndfile keeps the reason an open failed in one variable for the whole process, so opens
// are taken one at a time and the reason is read before the next open can replace it.
std::mutex g_openMutex;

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
    if (info.samplerate < kMinFileRate || info.samplerate > kMaxFileRate) {
        throw InputError("sample rate " + std::to_string(info.samplerate) + " Hz is outside " +
                         std::to_string(kMinFileRate) + " to " + std::to_string(kMaxFileRate) + " Hz");
    }
    if (channel > info.channels) {
        throw InputError("has no channel " + std::to_string(channel) + " (it has " +
                         std::to_string(info.channels) + ")");
    }
}

}  // namespace

std::unique_ptr<AudioSource> OpenAudioFile(const std::string& path, std::int32_t channel) {
    SF_INFO info;
    SndfileHandle file = OpenSndfileForReading(path, info);
    CheckFormat(info, channel);
    return MakeSndfileSource(std::move(file), info, channel, nullptr);
}

SndfileHandle OpenSndfileForReading(const std::string& path, SF_INFO& info) {
    std::string failure;
    SndfileHandle file =
        OpenLocked([&](SF_INFO& i) { return sf_open(path.c_str(), SFM_READ, &i); }, info, failure);
    if (!file) {
        // Where the system refused the file, its words say why better than libsndfile's.
        if (::access(path.c_str(), F_OK) != 0 || ::access(path.c_str(), R_OK) != 0) {
            throw InputError(std::strerror(errno));
        }
        throw InputError(NotAudio(failure));
    }
    CheckFormat(info, 0);
    return file;
}

SndfileHandle OpenSndfileForWriting(int fd, SF_INFO& info, std::string& failure) {
    const SF_INFO wanted = info;
    return OpenLocked(
        [&](SF_INFO& i) {
            i = wanted;
            return sf_open_fd(fd, SFM_WRITE, &i, SF_FALSE);
        },
        info, failure);
}

std::unique_ptr<AudioSource> OpenAudioBuffer(const void* bytes, std::size_t size, std::int32_t channel) {
    auto memory = std::make_unique<MemoryFile>(bytes, size);
    SF_INFO info;
    std::string failure;
    SndfileHandle file =
        OpenLocked([&](SF_INFO& i) { return sf_open_virtual(MemoryFile::Io(), SFM_READ, &i, memory.get()); },
                   info, failure);
    if (!file) throw InputError(NotAudio(failure));
    CheckFormat(info, channel);
    return MakeSndfileSource(std::move(file), info, channel, std::move(memory));
}

}  // namespace dtmf2
