// What a stream tells a listener beside its result, for redaction: its samples in order (the
// silence of gaps included), where each packet's audio lies among them and in the captured
// frame, and where its telephone-event payloads lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "capture/capture_decoder.h"
#include "capture/capture_result.h"

namespace dtmf::capture {

// A packet of the capture (counted from 0) and where its RTP payload lies in the frame.
struct PacketPlace {
    std::int64_t packet = 0;
    std::size_t payloadInFrame = 0;
    std::size_t payloadSize = 0;
};

class StreamSink {
public:
    virtual ~StreamSink() = default;
    // The stream's audio, once its first packet is decoded: its format and sample rate.
    virtual void AudioStarted(const PayloadFormat& format, std::int32_t rate) = 0;
    virtual void Samples(const std::int16_t* samples, std::size_t count) = 0;
    // A packet whose payload became the samples [firstFrame, firstFrame + frames).
    virtual void AudioPacket(const PacketPlace& place, std::int64_t firstFrame, std::int64_t frames) = 0;
    virtual void EventPacket(const PacketPlace& place) = 0;
    // The stream has ended: every sample was given.
    virtual void Finish(const StreamResult& result) = 0;
};

class StreamSinkFactory {
public:
    virtual ~StreamSinkFactory() = default;
    virtual std::unique_ptr<StreamSink> Make() = 0;
};

}  // namespace dtmf::capture
