// AMR-NB through opencore-amrnb: RTP payloads (octet-aligned or bandwidth-efficient, as the
// fmtp line says) rewritten frame by frame into the storage format its decoder reads, 160
// samples per 20 ms frame at 8 kHz.
#include <opencore-amrnb/interf_dec.h>

#include <array>

#include "audio_decoder.h"

namespace dtmf::capture {

std::unique_ptr<AudioDecoder> MakeAmrDecoder(const PayloadFormat& format);

namespace {

constexpr std::size_t kFrameSamples = 160;
// Speech bits of each frame type (0..7 the modes, 8 silence), 0 for no data.
constexpr std::array<int, 16> kFrameBits = {95, 103, 118, 134, 148, 159, 204, 244, 39, 0, 0, 0, 0, 0, 0, 0};

// Reads bits from the highest of each byte down, as RTP packs AMR fields that need not start on a
// byte.
class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : m_data(data), m_bits(size * 8) {}
    // All or nothing: when fewer than count bits remain, neither the position nor value changes.
    bool Take(int count, unsigned& value) {
        if (m_position + static_cast<std::size_t>(count) > m_bits) return false;
        value = 0;
        for (int i = 0; i < count; ++i, ++m_position)
            value = value << 1 | ((m_data[m_position / 8] >> (7 - m_position % 8)) & 1u);
        return true;
    }
    // Rounds up to a whole byte: bit 111 moves to 112, and 112 stays where it is.
    void AlignToOctet() { m_position = (m_position + 7) / 8 * 8; }

private:
    const unsigned char* m_data;
    std::size_t m_bits;
    std::size_t m_position = 0;
};

class AmrDecoder final : public AudioDecoder {
public:
    explicit AmrDecoder(bool octetAligned)
        : m_octetAligned(octetAligned), m_state(Decoder_Interface_init()) {}
    bool Ready() const { return m_state != nullptr; }
    std::int32_t SampleRate() const override { return 8000; }
    // The payload is a short header, then a table with one entry per frame, then the speech bits
    // of all frames in the same order. The table has to be read to its end before the first speech
    // bit can be found, which is why types and quality are kept in arrays.
    bool Decode(const unsigned char* payload, std::size_t size, std::vector<std::int16_t>& samples) override {
        BitReader bits(payload, size);
        unsigned value = 0;
        if (!bits.Take(4, value)) return false;  // the mode the receiver asks for
        // Octet-aligned payloads pad the four-bit request to a full byte.
        if (m_octetAligned && !bits.Take(4, value)) return false;
        std::array<unsigned, 64> types{};
        std::array<unsigned, 64> quality{};
        std::size_t frames = 0;
        // Each entry's first bit says whether another follows. A 65th entry is refused before it
        // could be written past the arrays.
        for (unsigned more = 1; more != 0;) {
            unsigned type = 0;
            unsigned good = 0;
            if (frames == types.size() || !bits.Take(1, more) || !bits.Take(4, type) || !bits.Take(1, good))
                return false;
            // Two padding bits bring the six-bit entry to a byte in octet-aligned mode.
            if (m_octetAligned && !bits.Take(2, value)) return false;
            // Types 9 to 14 are refused. Type 15 carries no speech bits but still gets its 160
            // samples below, so the stream's time does not shrink.
            if (type > 8 && type != 15) return false;
            types[frames] = type;
            quality[frames++] = good;
        }
        const std::size_t start = samples.size();
        samples.resize(start + frames * kFrameSamples);
        for (std::size_t frame = 0; frame < frames; ++frame) {
            // One header byte and the longest frame fill this exactly: 244 bits need 31 bytes, and
            // the last bit lands in stored[31].
            std::array<unsigned char, 32> stored{};
            // The storage header holds the type in bits 3 to 6 and the quality flag in bit 2: type
            // 7 with good quality gives 0x3C.
            stored[0] = static_cast<unsigned char>(types[frame] << 3 | quality[frame] << 2);
            const int count = kFrameBits[types[frame]];
            for (int bit = 0; bit < count; ++bit) {
                if (!bits.Take(1, value)) {
                    // A payload cut short gives back the samples of its earlier frames too,
                    // keeping the promise that a refused payload appends nothing.
                    samples.resize(start);
                    return false;
                }
                stored[1 + bit / 8] =
                    static_cast<unsigned char>(stored[1 + bit / 8] | value << (7 - bit % 8));
            }
            // In octet-aligned mode each frame starts on a byte: 95 speech bits from bit 16 end at
            // 111, and the next frame begins at 112.
            if (m_octetAligned) bits.AlignToOctet();
            Decoder_Interface_Decode(m_state.get(), stored.data(),
                                     samples.data() + start + frame * kFrameSamples, 0);
        }
        return true;
    }

private:
    struct Exit {
        void operator()(void* state) const { Decoder_Interface_exit(state); }
    };
    bool m_octetAligned;
    std::unique_ptr<void, Exit> m_state;
};

}  // namespace

std::unique_ptr<AudioDecoder> MakeAmrDecoder(const PayloadFormat& format) {
    // Without this parameter the payload is taken as bandwidth-efficient, the format's default.
    const bool octetAligned = format.parameters.find("octet-align=1") != std::string::npos;
    auto decoder = std::make_unique<AmrDecoder>(octetAligned);
    if (!decoder->Ready()) return nullptr;
    return decoder;
}

}  // namespace dtmf::capture
