// G.729 (with Annex B's silence frames) through bcg729: 10-byte frames of 80 samples at 8 kHz,
// a 2-byte SID frame at the end of a packet.
// bcg729's headers declare C functions without saying so to C++.
extern "C" {
#include <bcg729/decoder.h>
}

#include "audio_decoder.h"

namespace dtmf::capture {

std::unique_ptr<AudioDecoder> MakeG729Decoder();

namespace {

constexpr std::size_t kFrameBytes = 10;
constexpr std::size_t kSidBytes = 2;
constexpr std::size_t kFrameSamples = 80;

class G729Decoder final : public AudioDecoder {
public:
    bool Ready() const { return m_state != nullptr; }
    std::int32_t SampleRate() const override { return 8000; }
    bool Decode(const unsigned char* payload, std::size_t size, std::vector<std::int16_t>& samples) override {
        const std::size_t frames = size / kFrameBytes;
        const std::size_t rest = size % kFrameBytes;
        if ((rest != 0 && rest != kSidBytes) || size == 0) return false;
        const std::size_t start = samples.size();
        samples.resize(start + (frames + (rest != 0 ? 1 : 0)) * kFrameSamples);
        for (std::size_t frame = 0; frame < frames; ++frame) {
            bcg729Decoder(m_state.get(), payload + frame * kFrameBytes, kFrameBytes, 0, 0, 0,
                          samples.data() + start + frame * kFrameSamples);
        }
        if (rest != 0) {
            bcg729Decoder(m_state.get(), payload + frames * kFrameBytes, kSidBytes, 0, 1, 0,
                          samples.data() + start + frames * kFrameSamples);
        }
        return true;
    }

private:
    struct Close {
        void operator()(bcg729DecoderChannelContextStruct* state) const { closeBcg729DecoderChannel(state); }
    };
    std::unique_ptr<bcg729DecoderChannelContextStruct, Close> m_state{initBcg729DecoderChannel()};
};

}  // namespace

std::unique_ptr<AudioDecoder> MakeG729Decoder() {
    auto decoder = std::make_unique<G729Decoder>();
    if (!decoder->Ready()) return nullptr;
    return decoder;
}

}  // namespace dtmf::capture
