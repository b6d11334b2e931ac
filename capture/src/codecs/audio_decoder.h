// A payload format's audio as 16-bit samples, one decoder per stream (the codecs keep state
// from packet to packet).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_decoder.h"

namespace dtmf::capture {

class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;
    // The rate of the samples Decode gives, Hz; the RTP clock may differ (G.722's is 8000).
    virtual std::int32_t SampleRate() const = 0;
    // Appends the payload's samples; false when the codec refuses it (nothing appended).
    virtual bool Decode(const unsigned char* payload, std::size_t size,
                        std::vector<std::int16_t>& samples) = 0;
};

// A decoder for the format, or null with `why` telling what is missing.
std::unique_ptr<AudioDecoder> MakeAudioDecoder(const PayloadFormat& format, std::string& why);

// Whether the format is audio a decoder is made for (and not an event or comfort noise).
bool IsAudioFormat(const PayloadFormat& format);

}  // namespace dtmf::capture
