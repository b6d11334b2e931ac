/*
 * Collects the audio that the capture reader plays for each stream, and writes such audio to a WAV
 * file. StreamsAudio hands ReadCapture a factory whose sinks each gather one stream's samples. A
 * sink adds its audio to the factory's shared list only in Finish, so the list follows the order
 * in which streams finish.
 */
#include "stream_audio.h"

#include <sndfile.h>

#include <memory>
#include <stdexcept>

#include "capture_run.h"
#include "pcap_reader.h"
#include "stream_sink.h"

namespace capture_test {
namespace {

class AudioSink final : public dtmf::capture::StreamSink {
public:
    explicit AudioSink(std::vector<StreamAudio>& done) : m_done(done) {}
    // Until this is called the stream's rate stays 0.
    void AudioStarted(const dtmf::capture::PayloadFormat&, std::int32_t rate) override {
        m_audio.rate = rate;
    }
    void Samples(const std::int16_t* samples, std::size_t count) override {
        m_audio.samples.insert(m_audio.samples.end(), samples, samples + count);
    }
    void AudioPacket(const dtmf::capture::PacketPlace&, std::int64_t, std::int64_t) override {}
    void EventPacket(const dtmf::capture::PacketPlace&) override {}
    void Finish(const dtmf::capture::StreamResult&) override { m_done.push_back(m_audio); }

private:
    // Refers to the list inside AudioSinks, so that object must outlive the sinks it makes;
    // StreamsAudio keeps it until ReadCapture has returned.
    std::vector<StreamAudio>& m_done;
    StreamAudio m_audio;
};

class AudioSinks final : public dtmf::capture::StreamSinkFactory {
public:
    std::unique_ptr<dtmf::capture::StreamSink> Make() override {
        return std::make_unique<AudioSink>(streams);
    }
    std::vector<StreamAudio> streams;
};

}  // namespace

std::vector<StreamAudio> StreamsAudio(const std::string& path) {
    dtmf::capture::PcapReader reader;
    std::string error;
    if (!reader.Open(path, error)) throw std::runtime_error(error);
    AudioSinks sinks;
    dtmf::capture::ReadCapture(reader, dtmf::capture::CaptureSettings{}, &sinks);
    return sinks.streams;
}

void SaveWav(const std::string& path, const StreamAudio& audio) {
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    // With one channel an item is a frame, so the sample count is the whole length.
    sf_write_short(file, audio.samples.data(), static_cast<sf_count_t>(audio.samples.size()));
    sf_close(file);
}

}  // namespace capture_test
