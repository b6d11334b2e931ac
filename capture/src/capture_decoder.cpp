#include "capture/capture_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>

#include "capture_run.h"
#include "dtmf/detector_limits.h"
#include "pcap_reader.h"
#include "rtp_stream.h"
#include "sdp_offer.h"
#include "stream_finder.h"
#include "udp_datagram.h"

namespace dtmf::capture {
namespace {

// Streams are looked over for idleness this often, in capture seconds.
constexpr double kIdleCheckSeconds = 1.0;

class CaptureRun {
public:
    CaptureRun(const CaptureSettings& settings, StreamSinkFactory* sinks)
        : m_settings(settings), m_finder(settings), m_sinks(sinks) {}

    CaptureResult Read(PcapReader& reader) {
        m_result.linkType = reader.LinkTypeName();
        m_linkType = reader.LinkType();
        if (!LinkTypeRead(m_linkType)) {
            m_result.error = "the capture's link layer (" + m_result.linkType +
                             ") is not read; Ethernet, Linux cooked (SLL, SLL2), raw IP and loopback are";
            return std::move(m_result);
        }
        try {
            CapturedPacket packet;
            for (;;) {
                const PcapReader::Step step = reader.Next(packet, m_result.error);
                if (step == PcapReader::Step::End) break;
                if (step == PcapReader::Step::Error) {
                    m_result.error = "capture cut short after packet " +
                                     std::to_string(m_result.counts.packets) + ": " + m_result.error;
                    break;
                }
                Take(packet);
            }
        } catch (const std::bad_alloc&) {
            m_result.error = "out of memory after packet " + std::to_string(m_result.counts.packets);
        }
        for (auto& [key, stream] : m_streams) m_result.streams.push_back(stream->Finish());
        m_streams.clear();
        std::sort(m_result.streams.begin(), m_result.streams.end(),
                  [](const StreamResult& a, const StreamResult& b) { return a.index < b.index; });
        return std::move(m_result);
    }

private:
    void Take(const CapturedPacket& packet) {
        CaptureCounts& counts = m_result.counts;
        if (counts.packets++ == 0) {
            m_start = packet.seconds;
            m_nextIdleCheck = packet.seconds + kIdleCheckSeconds;
        }
        m_result.seconds = std::max(m_result.seconds, packet.seconds - m_start);
        if (packet.seconds >= m_nextIdleCheck) {
            FinishIdle(packet.seconds);
            m_nextIdleCheck = packet.seconds + kIdleCheckSeconds;
        }
        UdpDatagram datagram;
        switch (ReadFrame(m_linkType, packet.data, packet.size, datagram)) {
            case FrameKind::Udp:
                break;
            case FrameKind::Fragment:
                ++counts.fragments;
                return;
            case FrameKind::Truncated:
                ++counts.truncated;
                return;
            case FrameKind::Other:
                return;
        }
        ++counts.udp;
        if (LooksLikeSip(datagram.payload, datagram.size)) {
            const std::vector<MediaOffer> offers = ReadSdpOffers(datagram.payload, datagram.size);
            if (!offers.empty()) ++counts.sip;
            m_finder.Learn(offers);
            return;
        }
        TakeRtp(packet.seconds, datagram, static_cast<std::size_t>(datagram.payload - packet.data));
    }

    // `datagramInFrame`: where the UDP payload lies in the captured frame.
    void TakeRtp(double seconds, const UdpDatagram& datagram, std::size_t datagramInFrame) {
        RtpHeader header;
        if (!ReadRtpHeader(datagram.payload, datagram.size, header)) return;
        const StreamKey key{datagram.source, datagram.destination, datagram.sourcePort,
                            datagram.destinationPort, header.ssrc};
        auto stream = m_streams.find(key);
        if (stream == m_streams.end()) {
            if (m_streams.size() >= m_settings.maxOpenStreams) {
                ++m_result.counts.refused;
                return;
            }
            std::optional<EarlierPacket> earlier;
            std::optional<FoundRtp> found = m_finder.Find(
                seconds, datagram, header, m_result.counts.packets - 1, datagramInFrame, earlier);
            if (!found) return;
            stream = m_streams
                         .emplace(key, std::make_unique<RtpStream>(++m_streamCount, key, found->origin,
                                                                   std::move(found->payloadTypes), m_settings,
                                                                   m_start))
                         .first;
            if (m_sinks != nullptr) stream->second->SetSink(m_sinks->Make());
            RtpHeader earlierHeader;
            if (earlier && ReadRtpHeader(earlier->bytes.data(), earlier->bytes.size(), earlierHeader)) {
                stream->second->Add(
                    earlier->seconds, earlierHeader, earlier->bytes.data(),
                    PacketPlace{earlier->packet, earlier->datagramInFrame + earlierHeader.payloadOffset,
                                earlierHeader.payloadSize});
            }
        }
        stream->second->Add(seconds, header, datagram.payload,
                            PacketPlace{m_result.counts.packets - 1, datagramInFrame + header.payloadOffset,
                                        header.payloadSize});
    }

    void FinishIdle(double now) {
        const double idleAfter = now - m_start - m_settings.idleSeconds;
        for (auto stream = m_streams.begin(); stream != m_streams.end();) {
            if (stream->second->LastSeconds() < idleAfter) {
                m_result.streams.push_back(stream->second->Finish());
                stream = m_streams.erase(stream);
            } else {
                ++stream;
            }
        }
    }

    const CaptureSettings& m_settings;
    StreamFinder m_finder;
    StreamSinkFactory* m_sinks;
    CaptureResult m_result;
    int m_linkType = 0;
    double m_start = 0.0;
    double m_nextIdleCheck = 0.0;
    std::int32_t m_streamCount = 0;
    std::map<StreamKey, std::unique_ptr<RtpStream>> m_streams;
};

}  // namespace

const char* OriginName(StreamOrigin origin) noexcept {
    switch (origin) {
        case StreamOrigin::Sdp:
            return "sdp";
        case StreamOrigin::Port:
            return "port";
        case StreamOrigin::Heuristic:
            return "heuristic";
    }
    return "heuristic";
}

const char* MismatchName(Mismatch kind) noexcept {
    switch (kind) {
        case Mismatch::EventWithoutTones:
            return "event without tones";
        case Mismatch::TonesWithoutEvent:
            return "tones without event";
        case Mismatch::DifferentDigit:
            return "different digit";
        case Mismatch::StartApart:
            return "start apart";
    }
    return "event without tones";
}

bool LooksLikeCapture(const unsigned char* head, std::size_t size) noexcept {
    if (size < 4) return false;
    static const unsigned char magics[][4] = {
        {0xD4, 0xC3, 0xB2, 0xA1}, {0xA1, 0xB2, 0xC3, 0xD4},  // microseconds, both byte orders
        {0x4D, 0x3C, 0xB2, 0xA1}, {0xA1, 0xB2, 0x3C, 0x4D},  // nanoseconds
        {0x0A, 0x0D, 0x0D, 0x0A},                            // pcapng's section header block
    };
    for (const auto& magic : magics) {
        if (std::memcmp(head, magic, 4) == 0) return true;
    }
    return false;
}

CaptureResult ReadCapture(PcapReader& reader, const CaptureSettings& settings, StreamSinkFactory* sinks) {
    return CaptureRun(settings, sinks).Read(reader);
}

CaptureResult DecodeCapture(const std::string& path, const CaptureSettings& settings) {
    PcapReader reader;
    CaptureResult result;
    if (!reader.Open(path, result.error)) return result;
    return ReadCapture(reader, settings, nullptr);
}

CaptureResult DecodeCaptureBytes(const unsigned char* data, std::size_t size,
                                 const CaptureSettings& settings) {
    PcapReader reader;
    CaptureResult result;
    if (!reader.OpenBytes(data, size, result.error)) return result;
    return ReadCapture(reader, settings, nullptr);
}

bool ParsePayloadType(const std::string& text, std::int32_t& type, PayloadFormat& format,
                      std::string& error) {
    std::istringstream in(text);
    char equals = 0;
    std::string rest;
    error = "'" + text +
            "' is no payload type (PT=NAME/RATE[/CHANNELS], PT 0..127, e.g. 101=telephone-event/8000)";
    if (!(in >> type >> equals) || equals != '=' || type < 0 || type > 127 || !(in >> rest)) return false;
    const std::size_t slash = rest.find('/');
    if (slash == 0 || slash == std::string::npos) return false;
    format = PayloadFormat{};
    format.name = rest.substr(0, slash);
    std::istringstream numbers(rest.substr(slash + 1));
    char separator = 0;
    if (!(numbers >> format.clockRate) || format.clockRate <= 0 || format.clockRate > kMaxInputRate)
        return false;
    if (numbers >> separator) {
        if (separator != '/' || !(numbers >> format.channels) || format.channels < 1 || format.channels > 8)
            return false;
    }
    std::string trailing;
    if (numbers >> trailing || in >> trailing) return false;
    error.clear();
    return true;
}

bool ParsePortRange(const std::string& text, PortRange& range, std::string& error) {
    std::istringstream in(text);
    long first = -1;
    long last = -1;
    char dash = 0;
    error = "'" + text + "' is no port or range of ports (1..65535, FIRST-LAST)";
    if (!(in >> first)) return false;
    last = first;
    if (in >> dash) {
        if (dash != '-' || !(in >> last)) return false;
    }
    std::string trailing;
    if (in >> trailing || first < 1 || last > 65535 || first > last) return false;
    range = PortRange{static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last)};
    error.clear();
    return true;
}

}  // namespace dtmf::capture
