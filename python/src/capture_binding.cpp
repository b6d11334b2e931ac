#include "capture_binding.h"

#include <pybind11/stl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/capture_decoder.h"
#include "detector_settings.h"
#include "errors.h"
#include "presses.h"

namespace py = pybind11;
using dtmf::capture::CaptureResult;
using dtmf::capture::Disagreement;
using dtmf::capture::EventPress;
using dtmf::capture::StreamResult;

namespace dtmf_python {
namespace {

std::string KeyText(char key) { return key == 0 ? "" : std::string(1, key); }

// The presses heard in a stream's audio as the module's Press records (mono: channel 0).
std::vector<Press> PressesOf(const StreamResult& stream) {
    std::vector<Press> presses;
    for (const auto& key : stream.keys) {
        Press press;
        press.key = key.key;
        press.start = key.start;
        press.end = key.end;
        press.rowLevelDb = key.rowLevelDb;
        press.columnLevelDb = key.columnLevelDb;
        press.confidence = key.confidence;
        presses.push_back(press);
    }
    return presses;
}

dtmf::capture::CaptureSettings SettingsOf(const dtmf::DetectorSettings& detector, const py::object& rtpPorts,
                                          const py::object& rtpPayloads) {
    dtmf::capture::CaptureSettings settings;
    settings.detector = detector;
    std::string error;
    if (!rtpPorts.is_none()) {
        for (const auto& item : rtpPorts) {
            dtmf::capture::PortRange range;
            if (!dtmf::capture::ParsePortRange(py::str(item).cast<std::string>(), range, error))
                throw py::value_error("rtp_ports: " + error);
            settings.rtpPorts.push_back(range);
        }
    }
    if (!rtpPayloads.is_none()) {
        for (const auto& item : rtpPayloads) {
            std::int32_t type = 0;
            dtmf::capture::PayloadFormat format;
            if (!dtmf::capture::ParsePayloadType(py::str(item).cast<std::string>(), type, format, error))
                throw py::value_error("rtp_payloads: " + error);
            settings.payloadTypes[type] = format;
        }
    }
    return settings;
}

}  // namespace

bool IsCapture(const Input& input) {
    unsigned char head[4] = {};
    if (input.inMemory) {
        if (!input.bytes || input.bytes->size * input.bytes->itemsize < 4) return false;
        const auto* data = static_cast<const unsigned char*>(input.bytes->ptr);
        return dtmf::capture::LooksLikeCapture(data, 4);
    }
    // Only a regular file is looked into: a FIFO's or a device's bytes are read once, and those
    // taken here would be missing from the recording that follows them (or the look would wait
    // for a writer that never comes).
    std::error_code error;
    if (!std::filesystem::is_regular_file(input.path, error)) return false;
    std::ifstream file(input.path, std::ios::binary);
    file.read(reinterpret_cast<char*>(head), sizeof head);
    return file.gcount() == sizeof head && dtmf::capture::LooksLikeCapture(head, sizeof head);
}

py::object DecodeCaptureInput(const Input& input, const dtmf::DetectorSettings& detector,
                              const py::object& rtpPorts, const py::object& rtpPayloads) {
    const dtmf::capture::CaptureSettings settings = SettingsOf(detector, rtpPorts, rtpPayloads);
    CaptureResult result;
    {
        const py::gil_scoped_release released;
        if (input.inMemory) {
            result = dtmf::capture::DecodeCaptureBytes(
                static_cast<const unsigned char*>(input.bytes->ptr),
                static_cast<std::size_t>(input.bytes->size * input.bytes->itemsize), settings);
        } else {
            result = dtmf::capture::DecodeCapture(input.path, settings);
        }
    }
    if (!result.error.empty()) {
        const bool partial = result.counts.packets > 0;
        ThrowFileError(input.name, result.error, partial ? py::cast(result) : py::none(), !input.inMemory);
    }
    return py::cast(result);
}

void BindCapture(py::module_& module) {
    py::class_<EventPress>(module, "TelephoneEvent", "A telephone-event (RFC 4733) press of an RTP stream.")
        .def_property_readonly(
            "key", [](const EventPress& e) { return KeyText(e.key); },
            "The key; '?' for an event that is none.")
        .def_readonly("event", &EventPress::event, "The event code.")
        .def_readonly("start", &EventPress::start, "Capture seconds of the event's timestamp.")
        .def_readonly("duration", &EventPress::duration, "Seconds, the largest duration its packets gave.")
        .def_readonly("volume", &EventPress::volume, "Power level, dBm0 below 0.")
        .def_readonly("ended", &EventPress::ended, "Whether a packet with the end bit came.")
        .def_readonly("end_packets", &EventPress::endPackets,
                      "Packets with the end bit, retransmissions too.")
        .def_readonly("packets", &EventPress::packets, "Every packet of the press.");
    py::class_<Disagreement>(module, "Disagreement", "Where a stream's tones and its events differ.")
        .def_property_readonly(
            "kind", [](const Disagreement& d) { return std::string(dtmf::capture::MismatchName(d.kind)); },
            "'event without tones', 'tones without event', 'different digit' or 'start apart'.")
        .def_property_readonly(
            "tone_key", [](const Disagreement& d) { return KeyText(d.toneKey); }, "The press's key, or ''.")
        .def_property_readonly(
            "event_key", [](const Disagreement& d) { return KeyText(d.eventKey); }, "The event's key, or ''.")
        .def_readonly("tone_start", &Disagreement::toneStart, "The press's start (capture seconds).")
        .def_readonly("event_start", &Disagreement::eventStart, "The event's start (capture seconds).");
    py::class_<StreamResult>(module, "CaptureStream", "One RTP stream of a capture: addresses, ports, SSRC.")
        .def_readonly("index", &StreamResult::index, "Counted from 1, in the order the streams began.")
        .def_property_readonly("source", [](const StreamResult& s) { return s.source.address; })
        .def_property_readonly("source_port", [](const StreamResult& s) { return s.source.port; })
        .def_property_readonly("destination", [](const StreamResult& s) { return s.destination.address; })
        .def_property_readonly("destination_port", [](const StreamResult& s) { return s.destination.port; })
        .def_readonly("ssrc", &StreamResult::ssrc)
        .def_property_readonly(
            "found_by",
            [](const StreamResult& s) { return std::string(dtmf::capture::OriginName(s.origin)); },
            "'sdp', 'port' or 'heuristic'.")
        .def_readonly("codec", &StreamResult::codec, "The audio's payload format; '' with no audio.")
        .def_readonly("rate", &StreamResult::rate, "The audio's sample rate as decoded, Hz.")
        .def_property_readonly(
            "keys",
            [](const StreamResult& s) {
                std::string keys;
                for (const auto& key : s.keys) keys += key.key;
                return keys;
            },
            "The keys heard in the audio, as one string.")
        .def_property_readonly("presses", &PressesOf, "The presses heard in the audio (dtmf.Press).")
        .def_readonly("telephone_events", &StreamResult::events, "The telephone-event presses.")
        .def_readonly("disagreements", &StreamResult::disagreements, "Where tones and events differ.")
        .def_readonly("start", &StreamResult::firstSeconds, "Capture seconds of its first packet.")
        .def_readonly("end", &StreamResult::lastSeconds, "Capture seconds of its last packet.")
        .def_readonly("seconds", &StreamResult::audioSeconds, "Audio decoded, silence included.")
        .def_property_readonly("packets", [](const StreamResult& s) { return s.counts.packets; })
        .def_property_readonly("lost", [](const StreamResult& s) { return s.counts.lost; })
        .def_property_readonly("duplicates", [](const StreamResult& s) { return s.counts.duplicates; })
        .def_property_readonly("late", [](const StreamResult& s) { return s.counts.late; })
        .def_readonly("note", &StreamResult::note, "Why the audio could not be heard, or ''.");
    py::class_<CaptureResult>(module, "CaptureResult", "The RTP streams of a packet capture.")
        .def_readonly("streams", &CaptureResult::streams, "The streams (dtmf.CaptureStream), in order.")
        .def_readonly("seconds", &CaptureResult::seconds, "From the first packet to the last.")
        .def_readonly("link_type", &CaptureResult::linkType, "The link layer, by libpcap's name.")
        .def_readonly("error", &CaptureResult::error,
                      "Why the capture could not be read to its end ('' when it was): set only on "
                      "the result an OSError carries as its attribute `partial`.");

    module.def(
        "decode_capture",
        [](const py::object& path, const py::object& rtpPorts, const py::object& rtpPayloads) {
            const Input input = InputOf(path);
            return DecodeCaptureInput(input, CheckedDetectorSettings(DetectorKeywords{}), rtpPorts,
                                      rtpPayloads);
        },
        py::arg("path"), py::kw_only(), py::arg("rtp_ports") = py::none(),
        py::arg("rtp_payloads") = py::none(),
        R"doc(Decode the RTP streams of a pcap or pcapng capture, as `dtmf2 decode CAPTURE` does.

path          -- str, bytes or os.PathLike naming the capture, or its contents (as dtmf.decode).
rtp_ports     -- UDP ports whose traffic is RTP from its first packet: "5004", "10000-20000".
rtp_payloads  -- payload types no SDP in the capture names: "96=opus/48000/2".

Gives a dtmf.CaptureResult: each stream's presses in its audio, its telephone events and
where the two disagree. dtmf.decode on a capture gives the same. Raises ValueError for a bad
port or payload type and OSError for a capture that cannot be read; cut short, its attribute
`partial` holds the streams read up to there.)doc");
}

}  // namespace dtmf_python
