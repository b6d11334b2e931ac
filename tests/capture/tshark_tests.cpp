// The events as tshark's RTP event dissector reads them from the same capture: digits, durations,
// end bits. Skipped where tshark is not installed.
#include <doctest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "capture/capture_redactor.h"
#include "capture_fixture.h"

using namespace capture_test;

namespace {

struct TsharkEvent {
    int event = 0;
    bool end = false;
    long duration = 0;
    std::uint32_t timestamp = 0;
};

// Every telephone-event packet tshark dissects, in capture order.
std::vector<TsharkEvent> TsharkEvents(const std::string& path) {
    // The heuristic lets tshark recognise RTP in a capture without SDP, and 101 matches the plan's
    // default event payload type. The fields are printed in the order of the -e options, which the
    // reading loop below depends on. The path stands in single quotes for the shell and so must
    // contain none.
    const std::string command =
        std::string(TSHARK_PATH) +
        " -n -o rtp.heuristic_rtp:TRUE -o rtpevent.event_payload_type_value:101 -r '" + path +
        "' -Y rtpevent -T fields -e rtpevent.event_id -e rtpevent.end_of_event"
        " -e rtpevent.duration -e rtp.timestamp 2>/dev/null";
    // popen starts a shell, so a tshark that fails still gives a pipe. The list then comes back
    // empty, and it is the callers' checks of its size that notice.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    REQUIRE(pipe != nullptr);
    std::vector<TsharkEvent> events;
    char line[256];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::istringstream fields(line);
        TsharkEvent event;
        std::string end;
        // A line that does not yield all four values is skipped. The end bit is read as text
        // because it may be printed as 1 or as True.
        if (fields >> event.event >> end >> event.duration >> event.timestamp) {
            event.end = end == "1" || end == "True";
            events.push_back(event);
        }
    }
    return events;
}

}  // namespace

TEST_CASE("events' digits and durations are those tshark reads from the capture") {
    if (std::string(TSHARK_PATH).empty()) {
        MESSAGE("tshark is not installed: the comparison is skipped");
        return;
    }
    const StreamPlan plan;
    std::vector<RtpOut> packets = AudioPackets(plan, KeyAudio("4*7", 8000));
    const std::vector<EventPlan> presses = {
        {'4', 0.1, 0.1, 10, 3}, {'*', 0.3, 0.16, 12, 3}, {'7', 0.5, 0.07, 8, 2}};
    for (const EventPlan& press : presses) AddEventPackets(plan, press, packets);
    // Numbered after all presses are added, so that audio and event packets are merged by send
    // time into one run of sequence numbers.
    Number(plan, packets);
    // Once with SDP naming payload type 101 as telephone-event, once with nothing that announces
    // it; the events must come out the same.
    for (const bool sdp : {true, false}) {
        CAPTURE(sdp);
        PcapWriter writer;
        if (sdp) {
            // Sent half a second before the audio, so the payload types are known when the first
            // RTP packet is read. The media address is the one the packets go to.
            writer.Udp(plan.startSeconds - 0.5, Address{"198.51.100.20", 5060}, Address{"192.0.2.10", 5060},
                       SipWithSdp(Ivr(), {"0 PCMU/8000", "101 telephone-event/8000"}, true));
        }
        WritePackets(writer, packets, plan.ssrc, Caller(), Ivr());
        // The process id keeps test runs going on at the same time from using each other's file.
        const std::string path = "tshark_events_" + std::to_string(::getpid()) + ".pcap";
        writer.Save(path);
        const std::vector<TsharkEvent> seen = TsharkEvents(path);
        std::remove(path.c_str());

        // tshark lists packets; a press is the packets of one timestamp, its duration the largest.
        std::vector<TsharkEvent> theirs;
        for (const TsharkEvent& packet : seen) {
            // A press keeps its timestamp while its duration grows, so a new timestamp starts a
            // new press. The '4' of 0.1 s gives several packets that become one entry with
            // duration 800, its end bit set if any of them had it.
            if (theirs.empty() || theirs.back().timestamp != packet.timestamp) {
                theirs.push_back(packet);
            } else {
                theirs.back().duration = std::max(theirs.back().duration, packet.duration);
                theirs.back().end = theirs.back().end || packet.end;
            }
        }
        const auto result = Read(writer);
        REQUIRE(result.streams.size() == 1);
        const auto& ours = result.streams.front().events;
        REQUIRE(theirs.size() == presses.size());
        REQUIRE(ours.size() == theirs.size());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            CAPTURE(i);
            CHECK(ours[i].event == theirs[i].event);
            // Our durations are in seconds and tshark's in units of the 8000 Hz clock: 0.16 s for
            // the '*' is 1280.
            CHECK(ours[i].duration * 8000 == doctest::Approx(static_cast<double>(theirs[i].duration)));
            CHECK(ours[i].ended == theirs[i].end);
        }
        CHECK(InbandKeys(result.streams.front()) == "4*7");
        CHECK(result.streams.front().disagreements.empty());
    }
}

TEST_CASE("after redaction tshark lists no key among the events") {
    if (std::string(TSHARK_PATH).empty()) {
        MESSAGE("tshark is not installed: the check is skipped");
        return;
    }
    const StreamPlan plan;
    std::vector<RtpOut> packets = AudioPackets(plan, KeyAudio("90", 8000));
    AddEventPackets(plan, EventPlan{'9', 0.1, 0.1, 10, 3}, packets);
    AddEventPackets(plan, EventPlan{'0', 0.3, 0.1, 10, 3}, packets);
    Number(plan, packets);
    PcapWriter writer;
    writer.Udp(plan.startSeconds - 0.5, Address{"198.51.100.20", 5060}, Address{"192.0.2.10", 5060},
               SipWithSdp(Ivr(), {"0 PCMU/8000", "101 telephone-event/8000"}, true));
    WritePackets(writer, packets, plan.ssrc, Caller(), Ivr());
    const std::string in = "tshark_redact_in_" + std::to_string(::getpid()) + ".pcap";
    const std::string out = "tshark_redact_out_" + std::to_string(::getpid()) + ".pcap";
    writer.Save(in);
    // Each press of 0.1 s is sent as packets at 0 and 50 ms and three end copies, five in all.
    // Checking this first shows that tshark does see the events, so that the result after
    // redaction means something.
    REQUIRE(TsharkEvents(in).size() == 2 * 5);
    const auto redaction = dtmf::capture::RedactCapture(in, out, {});
    CHECK(redaction.error.empty());
    const std::vector<TsharkEvent> left = TsharkEvents(out);
    std::remove(in.c_str());
    std::remove(out.c_str());
    CHECK(left.size() == 2 * 5);  // blanked, not dropped
    // Codes 0 to 15 are the digits, *, # and A to D, so a code above 15 names no key. The size
    // check above matters here, since this loop would pass on an empty list.
    for (const TsharkEvent& event : left) CHECK(event.event > 15);
}
