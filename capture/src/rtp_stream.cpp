#include "rtp_stream.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "reconcile.h"

namespace dtmf::capture {
namespace {

// The extended sequence numbers and timestamps start this far up, so that a packet from
// before the first one seen still has a place below it.
constexpr std::int64_t kSequenceStart = std::int64_t{1} << 20;
constexpr std::int64_t kTicksStart = std::int64_t{1} << 40;
// Clock marks kept for timing presses: a jump every packet would otherwise grow them without end.
constexpr std::size_t kMarksKept = 64;
// Audio is given to the detector in stretches of about this much.
constexpr double kPushSeconds = 0.1;
constexpr std::size_t kSilenceChunkFrames = 8192;

bool NamedAs(const PayloadFormat& format, const char* name) {
    const std::string& own = format.name;
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        if (i >= own.size() || std::tolower(static_cast<unsigned char>(own[i])) != name[i]) return false;
    }
    return i == own.size();
}

}  // namespace

RtpStream::RtpStream(std::int32_t index, const StreamKey& key, StreamOrigin origin,
                     std::map<std::int32_t, PayloadFormat> payloadTypes, const CaptureSettings& settings,
                     double captureStart)
    : m_settings(settings),
      m_payloadTypes(std::move(payloadTypes)),
      m_eventsOffered(false),
      m_captureStart(captureStart) {
    m_result.index = index;
    m_result.source = Endpoint{key.source.Text(), key.sourcePort};
    m_result.destination = Endpoint{key.destination.Text(), key.destinationPort};
    m_result.ssrc = key.ssrc;
    m_result.origin = origin;
    for (const auto& [type, format] : m_payloadTypes) {
        if (NamedAs(format, "telephone-event")) {
            m_eventsOffered = true;
            if (m_result.eventPayloadType < 0) m_result.eventPayloadType = type;
        }
    }
}

void RtpStream::Add(double seconds, const RtpHeader& header, const unsigned char* packet,
                    const PacketPlace& place) {
    StreamCounts& counts = m_result.counts;
    m_lastSeconds = seconds - m_captureStart;
    if (counts.packets++ == 0) m_result.firstSeconds = m_lastSeconds;
    m_result.lastSeconds = m_lastSeconds;

    std::int64_t sequence = kSequenceStart + header.sequence;
    if (m_highestSequence >= 0) {
        const auto step =
            static_cast<std::int16_t>(header.sequence - static_cast<std::uint16_t>(m_highestSequence));
        sequence = m_highestSequence + step;
    }
    m_highestSequence = std::max(m_highestSequence, sequence);
    if (m_nextSequence >= 0 && sequence < m_nextSequence) {
        const std::int64_t back = m_nextSequence - 1 - sequence;
        if (back < 64 && ((m_recentlyReleased >> back) & 1u) != 0) {
            ++counts.duplicates;
        } else {
            ++counts.late;
        }
        return;
    }
    if (m_held.count(sequence) != 0) {
        ++counts.duplicates;
        return;
    }
    Held& held = m_held[sequence];
    held.seconds = seconds;
    held.payloadType = header.payloadType;
    held.timestamp = header.timestamp;
    held.payload.assign(packet + header.payloadOffset, packet + header.payloadOffset + header.payloadSize);
    held.place = place;

    while (m_held.size() > m_settings.reorderPackets) {
        auto first = m_held.begin();
        Held out = std::move(first->second);
        const std::int64_t at = first->first;
        m_held.erase(first);
        Release(at, out);
    }
}

void RtpStream::Release(std::int64_t sequence, Held& packet) {
    if (m_nextSequence >= 0) {
        m_result.counts.lost += sequence - m_nextSequence;
        const std::int64_t shift = sequence + 1 - m_nextSequence;
        m_recentlyReleased = (shift >= 64 ? 0 : m_recentlyReleased << shift) | 1u;
    } else {
        m_recentlyReleased = 1;
    }
    m_nextSequence = sequence + 1;

    std::int64_t ticks = kTicksStart + packet.timestamp;
    if (m_clockStarted) {
        ticks = m_lastTicks +
                static_cast<std::int32_t>(packet.timestamp - static_cast<std::uint32_t>(m_lastTicks));
    } else {
        m_clockStarted = true;
        m_originTicks = ticks;
        m_originSeconds = packet.seconds - m_captureStart;
    }
    m_lastTicks = ticks;

    const PayloadFormat* format = FormatOf(packet.payloadType, packet);
    if (format == nullptr) {
        ++m_result.counts.otherPayload;
        if (m_result.note.empty() && m_audioType < 0) {
            m_result.note = "payload type " + std::to_string(packet.payloadType) +
                            " is not known (no SDP names it; --rtp-payload " +
                            std::to_string(packet.payloadType) + "=NAME/RATE does)";
        }
    } else if (NamedAs(*format, "telephone-event")) {
        if (m_result.eventPayloadType < 0) m_result.eventPayloadType = packet.payloadType;
        m_eventClock = format->clockRate;
        if (!m_events.Add(ticks, packet.payload.data(), packet.payload.size())) ++m_result.counts.undecodable;
        if (m_sink) m_sink->EventPacket(packet.place);
    } else if (!IsAudioFormat(*format)) {
        // Comfort noise: the gap it stands for becomes silence at the next audio packet.
    } else if (StartAudio(packet.payloadType, *format)) {
        PlayAudio(ticks, packet, *format);
    } else {
        ++m_result.counts.otherPayload;
    }
}

const PayloadFormat* RtpStream::FormatOf(std::int32_t payloadType, const Held& packet) {
    const auto known = m_payloadTypes.find(payloadType);
    if (known != m_payloadTypes.end()) return &known->second;
    // A dynamic type no one named, that reads as events, is taken as the stream's events.
    if (payloadType >= 96 && LooksLikeTelephoneEvent(packet.payload.data(), packet.payload.size())) {
        PayloadFormat events{"telephone-event", m_audioType >= 0 ? m_audioClock : 8000, 1, ""};
        return &(m_payloadTypes[payloadType] = events);
    }
    return nullptr;
}

bool RtpStream::StartAudio(std::int32_t payloadType, const PayloadFormat& format) {
    if (payloadType == m_audioType) return true;
    if (m_refused.count(payloadType) != 0) return false;
    std::string why;
    if (m_audioType >= 0) {
        // Another audio type in the same stream plays on only at the same rates.
        if (m_otherDecoders.count(payloadType) != 0) return true;
        auto other = MakeAudioDecoder(format, why);
        if (!other || other->SampleRate() != m_decoder->SampleRate() || format.clockRate != m_audioClock) {
            m_refused.insert(payloadType);
            return false;
        }
        m_otherDecoders[payloadType] = std::move(other);
        return true;
    }
    m_decoder = MakeAudioDecoder(format, why);
    if (!m_decoder) {
        m_refused.insert(payloadType);
        if (m_result.note.empty()) m_result.note = why;
        if (m_result.codec.empty()) m_result.codec = format.name;
        return false;
    }
    DetectorSettings detector = m_settings.detector;
    detector.rate = m_decoder->SampleRate();
    detector.channels = 1;
    m_detector = std::make_unique<KeyDetector>(detector);
    if (m_detector->Status() != DetectorStatus::Ok) {
        m_result.note =
            std::string("the detector refused the stream: ") + DescribeStatus(m_detector->Status());
        m_detector.reset();
    }
    m_audioType = payloadType;
    m_audioClock = format.clockRate;
    m_result.codec = format.name;
    m_result.note.clear();
    m_result.rate = m_decoder->SampleRate();
    if (m_sink) m_sink->AudioStarted(format, m_decoder->SampleRate());
    return true;
}

void RtpStream::PlayAudio(std::int64_t ticks, const Held& packet, const PayloadFormat& format) {
    const std::int64_t rate = m_decoder->SampleRate();
    const std::int64_t clock = format.clockRate;
    if (m_marks.empty()) {
        m_marks.push_back(ClockMark{0, ticks});
        m_nextAudioTicks = ticks;
    }
    const std::int64_t gap = ticks - m_nextAudioTicks;
    if (gap > 0 &&
        gap <= static_cast<std::int64_t>(m_settings.longestGapSeconds * static_cast<double>(clock))) {
        AppendSilence(gap * rate / clock);
        m_result.counts.silenceSeconds += static_cast<double>(gap) / static_cast<double>(clock);
    } else if (gap != 0) {
        ++m_result.counts.clockJumps;
        m_marks.push_back(ClockMark{m_frames, ticks});
        if (m_marks.size() > kMarksKept) m_marks.pop_front();
    }
    AudioDecoder& decoder =
        packet.payloadType == m_audioType ? *m_decoder : *m_otherDecoders.at(packet.payloadType);
    const std::size_t before = m_pending.size();
    if (!decoder.Decode(packet.payload.data(), packet.payload.size(), m_pending)) {
        // Its time is silence once the next packet's timestamp shows how long it was.
        ++m_result.counts.undecodable;
        m_nextAudioTicks = ticks;
        return;
    }
    const auto samples = static_cast<std::int64_t>(m_pending.size() - before);
    if (m_sink) m_sink->AudioPacket(packet.place, m_frames, samples);
    m_frames += samples;
    m_nextAudioTicks = ticks + samples * clock / rate;
    if (static_cast<double>(m_pending.size()) >= kPushSeconds * static_cast<double>(rate)) Push();
}

void RtpStream::AppendSilence(std::int64_t frames) {
    m_frames += frames;
    while (frames > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(frames, kSilenceChunkFrames));
        m_pending.insert(m_pending.end(), chunk, 0);
        frames -= static_cast<std::int64_t>(chunk);
        if (m_pending.size() >= kSilenceChunkFrames) Push();
    }
}

void RtpStream::Push() {
    if (m_sink && !m_pending.empty()) m_sink->Samples(m_pending.data(), m_pending.size());
    if (m_detector && !m_pending.empty()) {
        m_presses.clear();
        const DetectorStatus status = m_detector->Push(m_pending.data(), m_pending.size(), m_presses);
        if (status != DetectorStatus::Ok && m_result.note.empty())
            m_result.note = std::string("detection stopped: ") + DescribeStatus(status);
        TakePresses(m_presses);
    }
    m_pending.clear();
}

double RtpStream::SecondsOfTicks(double ticks, std::int32_t clockRate) const {
    return m_originSeconds + (ticks - static_cast<double>(m_originTicks)) / static_cast<double>(clockRate);
}

double RtpStream::SecondsOfFrame(double frame) const {
    auto mark = m_marks.begin();
    for (auto next = m_marks.begin(); next != m_marks.end() && static_cast<double>(next->frame) <= frame;
         ++next)
        mark = next;
    const double ticks = static_cast<double>(mark->ticks) + (frame - static_cast<double>(mark->frame)) *
                                                                static_cast<double>(m_audioClock) /
                                                                static_cast<double>(m_decoder->SampleRate());
    return SecondsOfTicks(ticks, m_audioClock);
}

void RtpStream::TakePresses(const std::vector<KeyPress>& presses) {
    const double rate = m_decoder->SampleRate();
    for (const KeyPress& press : presses) {
        InbandKey key;
        key.key = press.key;
        // The end from the press's length: a clock that jumped inside a press must not put its
        // end before its start.
        key.start = SecondsOfFrame(press.startSeconds * rate);
        key.end = key.start + (press.endSeconds - press.startSeconds);
        key.rowLevelDb = press.rowLevelDb;
        key.columnLevelDb = press.columnLevelDb;
        key.confidence = press.confidence;
        m_result.keys.push_back(key);
    }
}

StreamResult RtpStream::Finish() {
    while (!m_held.empty()) {
        auto first = m_held.begin();
        Held out = std::move(first->second);
        const std::int64_t at = first->first;
        m_held.erase(first);
        Release(at, out);
    }
    Push();
    if (m_detector) {
        m_presses.clear();
        m_detector->Finish(m_presses);
        TakePresses(m_presses);
        m_detector.reset();
    }
    if (m_decoder) m_result.audioSeconds = static_cast<double>(m_frames) / m_decoder->SampleRate();
    for (const EventTicks& ticks : m_events.Presses()) {
        EventPress press;
        press.event = ticks.event;
        press.key = EventKey(ticks.event);
        press.start = SecondsOfTicks(static_cast<double>(ticks.start), m_eventClock);
        press.duration = static_cast<double>(ticks.duration) / m_eventClock;
        press.volume = ticks.volume;
        press.ended = ticks.ended;
        press.endPackets = ticks.endPackets;
        press.packets = ticks.packets;
        m_result.events.push_back(press);
    }
    const bool eventsExpected = m_eventsOffered || m_result.eventPayloadType >= 0;
    m_result.disagreements =
        Reconcile(m_result.keys, m_result.events, eventsExpected, m_settings.maxStartApartSeconds);
    m_decoder.reset();
    m_otherDecoders.clear();
    if (m_sink) {
        m_sink->Finish(m_result);
        m_sink.reset();
    }
    return std::move(m_result);
}

}  // namespace dtmf::capture
