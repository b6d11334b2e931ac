/*
 * Picks the decoder for a payload format by its name, in any letter case, and its RTP clock rate.
 * Each codec has a factory of its own, and a null from it means the library gave no decoder state.
 * MakeAudioDecoder turns that null, like a wrong clock rate, into the text in why.
 */
#include "audio_decoder.h"

#include <algorithm>
#include <cctype>

namespace dtmf::capture {

// These factories are defined in the codecs' own sources, so a changed signature must be changed
// in both places or linking fails.
std::unique_ptr<AudioDecoder> MakeG711Decoder(bool alaw);
std::unique_ptr<AudioDecoder> MakeGsmDecoder();
std::unique_ptr<AudioDecoder> MakeG722Decoder();
std::unique_ptr<AudioDecoder> MakeG729Decoder();
std::unique_ptr<AudioDecoder> MakeOpusDecoder();
std::unique_ptr<AudioDecoder> MakeAmrDecoder(const PayloadFormat& format);

namespace {

std::string Upper(std::string text) {
    // The unsigned char parameter matters: toupper is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

bool IsAudioFormat(const PayloadFormat& format) {
    const std::string name = Upper(format.name);
    return name != "TELEPHONE-EVENT" && name != "CN" && name != "RED" && name != "COMFORT-NOISE";
}

std::unique_ptr<AudioDecoder> MakeAudioDecoder(const PayloadFormat& format, std::string& why) {
    const std::string name = Upper(format.name);
    std::unique_ptr<AudioDecoder> decoder;
    if (name == "PCMU" || name == "PCMA") {
        decoder = format.clockRate == 8000 ? MakeG711Decoder(name == "PCMA") : nullptr;
    } else if (name == "GSM") {
        decoder = format.clockRate == 8000 ? MakeGsmDecoder() : nullptr;
    } else if (name == "G722") {
        // 8000 is G.722's RTP clock, although its decoder gives 16000 samples a second.
        decoder = format.clockRate == 8000 ? MakeG722Decoder() : nullptr;
    } else if (name == "G729" || name == "G729A") {
        decoder = format.clockRate == 8000 ? MakeG729Decoder() : nullptr;
    } else if (name == "OPUS") {
        decoder = format.clockRate == 48000 ? MakeOpusDecoder() : nullptr;
    } else if (name == "AMR") {
        decoder = format.clockRate == 8000 ? MakeAmrDecoder(format) : nullptr;
    } else {
        why = "codec " + format.name + " is not decoded";
        return nullptr;
    }
    // PCMU with a 16000 clock ends here as "codec PCMU/16000 is not decoded".
    if (!decoder) why = "codec " + format.name + "/" + std::to_string(format.clockRate) + " is not decoded";
    return decoder;
}

}  // namespace dtmf::capture
