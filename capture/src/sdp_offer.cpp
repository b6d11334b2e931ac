#include "sdp_offer.h"

#include <cstring>
#include <sstream>
#include <string>

namespace dtmf::capture {
namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "PT NAME/RATE[/CHANNELS]" of an rtpmap attribute.
bool ReadRtpmap(const std::string& value, std::int32_t& type, PayloadFormat& format) {
    std::istringstream in(value);
    std::string encoding;
    if (!(in >> type >> encoding) || type < 0 || type > 127) return false;
    const std::size_t slash = encoding.find('/');
    format = PayloadFormat{};
    format.name = encoding.substr(0, slash);
    if (slash == std::string::npos) return true;
    std::istringstream rest(encoding.substr(slash + 1));
    char separator = 0;
    if (!(rest >> format.clockRate) || format.clockRate <= 0) return false;
    if (rest >> separator && separator == '/') rest >> format.channels;
    if (format.channels <= 0) format.channels = 1;
    return true;
}

}  // namespace

bool StaticPayloadFormat(std::int32_t type, PayloadFormat& format) noexcept {
    const char* name = nullptr;
    switch (type) {
        case 0:
            name = "PCMU";
            break;
        case 3:
            name = "GSM";
            break;
        case 8:
            name = "PCMA";
            break;
        case 9:
            name = "G722";
            break;
        case 13:
            name = "CN";
            break;
        case 18:
            name = "G729";
            break;
        default:
            return false;
    }
    format = PayloadFormat{name, 8000, 1, ""};
    return true;
}

bool LooksLikeSip(const unsigned char* data, std::size_t size) noexcept {
    static const char* const starts[] = {"SIP/2.0 ", "INVITE ",  "ACK ",  "BYE ",    "CANCEL ", "UPDATE ",
                                         "PRACK ",   "OPTIONS ", "INFO ", "NOTIFY ", "REFER "};
    for (const char* start : starts) {
        const std::size_t length = std::strlen(start);
        if (size >= length && std::memcmp(data, start, length) == 0) return true;
    }
    return false;
}

std::vector<MediaOffer> ReadSdpOffers(const unsigned char* data, std::size_t size) {
    std::vector<MediaOffer> offers;
    const std::string message(reinterpret_cast<const char*>(data), size);
    std::size_t body = message.find("\r\n\r\n");
    body = body == std::string::npos ? message.find("\n\n") : body;
    if (body == std::string::npos) return offers;
    std::istringstream lines(message.substr(body));
    IpAddress sessionAddress;
    bool inAudio = false;
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (StartsWith(line, "m=")) {
            inAudio = false;
            std::istringstream media(line.substr(2));
            std::string kind;
            std::string protocol;
            std::int64_t port = -1;
            if (!(media >> kind >> port >> protocol) || kind != "audio" || port <= 0 || port > 65535 ||
                protocol.find("RTP/") != 0) {
                continue;
            }
            MediaOffer offer;
            offer.port = static_cast<std::uint16_t>(port);
            offer.address = sessionAddress;
            std::int32_t type = 0;
            while (media >> type) {
                PayloadFormat format;
                if (StaticPayloadFormat(type, format)) offer.payloadTypes[type] = format;
            }
            offers.push_back(offer);
            inAudio = true;
        } else if (StartsWith(line, "c=")) {
            std::istringstream connection(line.substr(2));
            std::string network;
            std::string family;
            std::string address;
            if (!(connection >> network >> family >> address)) continue;
            address = address.substr(0, address.find('/'));  // a multicast TTL
            IpAddress parsed;
            if (!IpAddress::FromText(address, parsed)) continue;
            if (inAudio) {
                offers.back().address = parsed;
            } else {
                sessionAddress = parsed;
            }
        } else if (inAudio && StartsWith(line, "a=rtpmap:")) {
            std::int32_t type = 0;
            PayloadFormat format;
            if (ReadRtpmap(line.substr(9), type, format)) offers.back().payloadTypes[type] = format;
        } else if (inAudio && StartsWith(line, "a=fmtp:")) {
            std::istringstream fmtp(line.substr(7));
            std::int32_t type = 0;
            std::string parameters;
            if (fmtp >> type && std::getline(fmtp >> std::ws, parameters)) {
                const auto known = offers.back().payloadTypes.find(type);
                if (known != offers.back().payloadTypes.end()) known->second.parameters = parameters;
            }
        }
    }
    // A media line with no address of its own or of the session is no place to find a stream.
    std::vector<MediaOffer> placed;
    for (const MediaOffer& offer : offers) {
        bool zero = true;
        for (const std::uint8_t byte : offer.address.bytes) zero = zero && byte == 0;
        if (!zero) placed.push_back(offer);
    }
    return placed;
}

}  // namespace dtmf::capture
