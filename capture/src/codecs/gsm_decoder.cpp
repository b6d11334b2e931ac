// GSM 06.10 full rate through libgsm: 33-byte frames of 160 samples at 8 kHz.
#include <gsm.h>

#include "audio_decoder.h"

namespace dtmf::capture {

std::unique_ptr<AudioDecoder> MakeGsmDecoder();

namespace {

constexpr std::size_t kFrameBytes = 33;
constexpr std::size_t kFrameSamples = 160;

class GsmDecoder final : public AudioDecoder {
public:
    bool Ready() const { return m_state != nullptr; }
    std::int32_t SampleRate() const override { return 8000; }
    bool Decode(const unsigned char* payload, std::size_t size, std::vector<std::int16_t>& samples) override {
        // Only whole frames are accepted: 66 bytes are two frames and 320 samples, while 65 bytes
        // are refused before samples grows.
        if (size == 0 || size % kFrameBytes != 0) return false;
        const std::size_t start = samples.size();
        samples.resize(start + size / kFrameBytes * kFrameSamples);
        for (std::size_t frame = 0; frame < size / kFrameBytes; ++frame) {
            gsm_byte bytes[kFrameBytes];
            // gsm_decode takes a pointer to non-const bytes, so each frame is copied out of the
            // read-only payload.
            for (std::size_t i = 0; i < kFrameBytes; ++i) bytes[i] = payload[frame * kFrameBytes + i];
            if (gsm_decode(m_state.get(), bytes, samples.data() + start + frame * kFrameSamples) != 0) {
                // One bad frame refuses the whole payload, and samples already decoded from its
                // earlier frames are taken back.
                samples.resize(start);
                return false;
            }
        }
        return true;
    }

private:
    struct Destroy {
        void operator()(gsm_state* state) const { gsm_destroy(state); }
    };
    // libgsm predicts from frame to frame, so this state must serve one stream only, with its
    // packets in order.
    std::unique_ptr<gsm_state, Destroy> m_state{gsm_create()};
};

}  // namespace

std::unique_ptr<AudioDecoder> MakeGsmDecoder() {
    auto decoder = std::make_unique<GsmDecoder>();
    if (!decoder->Ready()) return nullptr;
    return decoder;
}

}  // namespace dtmf::capture
