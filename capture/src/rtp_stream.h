// One RTP stream (addresses, ports, SSRC) decoded as its packets come: a small window puts
// them back in sequence order, gaps in the audio's timestamps become silence, the audio goes to
// the key detector a stretch at a time, and telephone-event packets become presses.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <tuple>
#include <vector>

#include "capture/capture_decoder.h"
#include "codecs/audio_decoder.h"
#include "rtp_header.h"
#include "stream_sink.h"
#include "telephone_events.h"
#include "udp_datagram.h"

namespace dtmf::capture {

struct StreamKey {
    IpAddress source;
    IpAddress destination;
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    std::uint32_t ssrc = 0;

    bool operator<(const StreamKey& other) const {
        return std::tie(source, destination, sourcePort, destinationPort, ssrc) <
               std::tie(other.source, other.destination, other.sourcePort, other.destinationPort, other.ssrc);
    }
};

class RtpStream {
public:
    // `payloadTypes`: what the stream's payload types mean (SDP, the user's, the static table);
    // `captureStart`: the capture's first packet, from which times are counted.
    RtpStream(std::int32_t index, const StreamKey& key, StreamOrigin origin,
              std::map<std::int32_t, PayloadFormat> payloadTypes, const CaptureSettings& settings,
              double captureStart);
    RtpStream(const RtpStream&) = delete;
    RtpStream& operator=(const RtpStream&) = delete;

    // `place`: where the packet lies in the capture, for a sink.
    void Add(double seconds, const RtpHeader& header, const unsigned char* packet, const PacketPlace& place);
    // A listener told what the stream plays, beside its result.
    void SetSink(std::unique_ptr<StreamSink> sink) { m_sink = std::move(sink); }
    double LastSeconds() const { return m_lastSeconds; }
    // Plays what the window holds, ends the detection and compares presses with events.
    StreamResult Finish();

private:
    struct Held {
        double seconds = 0.0;
        std::uint8_t payloadType = 0;
        std::uint32_t timestamp = 0;
        std::vector<unsigned char> payload;
        PacketPlace place;
    };
    // Where a stretch of the audio lies on the RTP clock: frame `frame` was sent at `ticks`.
    struct ClockMark {
        std::int64_t frame = 0;
        std::int64_t ticks = 0;
    };

    void Release(std::int64_t sequence, Held& packet);
    void PlayAudio(std::int64_t ticks, const Held& packet, const PayloadFormat& format);
    bool StartAudio(std::int32_t payloadType, const PayloadFormat& format);
    void AppendSilence(std::int64_t frames);
    void Push();
    const PayloadFormat* FormatOf(std::int32_t payloadType, const Held& packet);
    double SecondsOfTicks(double ticks, std::int32_t clockRate) const;
    double SecondsOfFrame(double frame) const;
    void TakePresses(const std::vector<KeyPress>& presses);

    const CaptureSettings& m_settings;
    StreamResult m_result;
    std::map<std::int32_t, PayloadFormat> m_payloadTypes;
    bool m_eventsOffered;
    double m_captureStart;
    double m_lastSeconds = 0.0;

    // The window, by extended sequence number.
    std::map<std::int64_t, Held> m_held;
    std::int64_t m_highestSequence = -1;
    std::int64_t m_nextSequence = -1;      // -1 until the first packet leaves the window
    std::uint64_t m_recentlyReleased = 0;  // bit i: sequence m_nextSequence - 1 - i left the window

    // The stream's clock, from the first packet out of the window.
    bool m_clockStarted = false;
    std::int64_t m_lastTicks = 0;
    std::int64_t m_originTicks = 0;
    double m_originSeconds = 0.0;

    // The audio.
    std::int32_t m_audioType = -1;
    std::int32_t m_audioClock = 8000;
    std::unique_ptr<AudioDecoder> m_decoder;
    std::map<std::int32_t, std::unique_ptr<AudioDecoder>> m_otherDecoders;
    std::set<std::int32_t> m_refused;  // audio payload types no decoder could be made for
    std::unique_ptr<KeyDetector> m_detector;
    std::int64_t m_nextAudioTicks = 0;
    std::int64_t m_frames = 0;  // frames given to the buffer so far
    std::deque<ClockMark> m_marks;
    std::vector<std::int16_t> m_pending;
    std::vector<KeyPress> m_presses;

    TelephoneEvents m_events;
    std::unique_ptr<StreamSink> m_sink;
    std::int32_t m_eventClock = 8000;
};

}  // namespace dtmf::capture
