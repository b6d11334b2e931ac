// Opus through libopus, decoded to one channel at 16 kHz (the keys lie below 2 kHz; a 48 kHz
// decode would triple the detector's work for nothing), on the RTP clock of 48 kHz.
#include <opus/opus.h>

#include "audio_decoder.h"

namespace dtmf::capture {

std::unique_ptr<AudioDecoder> MakeOpusDecoder();

namespace {

constexpr std::int32_t kRate = 16000;
constexpr int kMaxFrameSamples = kRate * 120 / 1000;  // the longest packet Opus has: 120 ms

class OpusDecoderOfStream final : public AudioDecoder {
public:
    OpusDecoderOfStream() {
        int error = OPUS_OK;
        m_state.reset(opus_decoder_create(kRate, 1, &error));
        if (error != OPUS_OK) m_state.reset();
    }
    bool Ready() const { return m_state != nullptr; }
    std::int32_t SampleRate() const override { return kRate; }
    bool Decode(const unsigned char* payload, std::size_t size, std::vector<std::int16_t>& samples) override {
        if (size == 0 || size > 1500 * 8) return false;
        const std::size_t start = samples.size();
        samples.resize(start + kMaxFrameSamples);
        const int made = opus_decode(m_state.get(), payload, static_cast<opus_int32>(size),
                                     samples.data() + start, kMaxFrameSamples, 0);
        samples.resize(start + static_cast<std::size_t>(made < 0 ? 0 : made));
        return made > 0;
    }

private:
    struct Destroy {
        void operator()(OpusDecoder* state) const { opus_decoder_destroy(state); }
    };
    std::unique_ptr<OpusDecoder, Destroy> m_state;
};

}  // namespace

std::unique_ptr<AudioDecoder> MakeOpusDecoder() {
    auto decoder = std::make_unique<OpusDecoderOfStream>();
    if (!decoder->Ready()) return nullptr;
    return decoder;
}

}  // namespace dtmf::capture
