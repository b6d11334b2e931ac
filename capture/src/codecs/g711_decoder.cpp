// G.711: a sample per byte at 8 kHz.
#include "audio_decoder.h"
#include "g711.h"

namespace dtmf::capture {

std::unique_ptr<AudioDecoder> MakeG711Decoder(bool alaw);

namespace {

// Keeps no state between packets, only the choice of law, so a lost packet does not affect the
// samples that follow.
class G711Decoder final : public AudioDecoder {
public:
    explicit G711Decoder(bool alaw) : m_alaw(alaw) {}
    std::int32_t SampleRate() const override { return 8000; }
    // Every byte value is a valid code, so no payload is refused; an empty one succeeds and
    // appends nothing.
    bool Decode(const unsigned char* payload, std::size_t size, std::vector<std::int16_t>& samples) override {
        for (std::size_t i = 0; i < size; ++i)
            samples.push_back(m_alaw ? AlawToLinear(payload[i]) : UlawToLinear(payload[i]));
        return true;
    }

private:
    bool m_alaw;
};

}  // namespace

std::unique_ptr<AudioDecoder> MakeG711Decoder(bool alaw) { return std::make_unique<G711Decoder>(alaw); }

}  // namespace dtmf::capture
