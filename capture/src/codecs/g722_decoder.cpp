// G.722 at 64 kbit/s through spandsp: 16 kHz samples, two per byte, on an RTP clock of 8 kHz.
#include <spandsp.h>

#include "audio_decoder.h"

namespace dtmf::capture {

std::unique_ptr<AudioDecoder> MakeG722Decoder();

namespace {

class G722Decoder final : public AudioDecoder {
public:
    bool Ready() const { return m_state != nullptr; }
    std::int32_t SampleRate() const override { return 16000; }
    bool Decode(const unsigned char* payload, std::size_t size, std::vector<std::int16_t>& samples) override {
        // The upper bound also keeps the cast of size to int below in range.
        if (size == 0 || size > 65536) return false;
        const std::size_t start = samples.size();
        // Makes room for the most the payload can give, then trims to what the codec made: 160
        // bytes reserve 320 samples, or 20 ms at 16 kHz. A failed decode trims back to start, so
        // nothing is appended.
        samples.resize(start + size * 2);
        const int made = g722_decode(m_state.get(), samples.data() + start, payload, static_cast<int>(size));
        samples.resize(start + static_cast<std::size_t>(made < 0 ? 0 : made));
        return made > 0;
    }

private:
    struct Free {
        void operator()(g722_decode_state_t* state) const { g722_decode_free(state); }
    };
    // Passing null makes spandsp allocate the state, which Free then releases.
    std::unique_ptr<g722_decode_state_t, Free> m_state{g722_decode_init(nullptr, 64000, 0)};
};

}  // namespace

std::unique_ptr<AudioDecoder> MakeG722Decoder() {
    auto decoder = std::make_unique<G722Decoder>();
    // A failed allocation becomes a null decoder, which the caller can report.
    if (!decoder->Ready()) return nullptr;
    return decoder;
}

}  // namespace dtmf::capture
