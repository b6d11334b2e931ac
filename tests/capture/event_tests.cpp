// Telephone-event presses, and each press matched with the tones in the same stream's audio.
#include <doctest.h>

#include "capture_fixture.h"

using namespace capture_test;
using dtmf::capture::Mismatch;

namespace {

// Key i of KeyAudio starts 0.1 + 0.2 i seconds into the audio.
double KeyStart(int i) { return 0.1 + 0.2 * i; }

// The call: `inband` keys in the audio, `events` as telephone-event packets of the same stream,
// offered (or not) in an SDP answer before the first packet.
dtmf::capture::CaptureResult Call(const std::string& inband, const std::vector<EventPlan>& events, bool sdp,
                                  std::size_t audioKeys = 0) {
    const StreamPlan plan;
    std::vector<std::int16_t> audio = KeyAudio(inband, 8000);
    // Silence is added so that packets go on beneath events later than the last key. For audioKeys
    // 6 the length becomes 0.3 + 0.2 * 6 = 1.5 s, or 12000 samples. The value must cover the keys
    // in `inband`, because resize would also shorten the audio.
    if (audioKeys > 0) audio.resize(static_cast<std::size_t>(8000 * (0.3 + 0.2 * audioKeys)), 0);
    std::vector<RtpOut> packets = AudioPackets(plan, audio);
    for (const EventPlan& press : events) AddEventPackets(plan, press, packets);
    // Number comes after the last AddEventPackets, so that event packets are numbered together
    // with the audio they fall among.
    Number(plan, packets);
    PcapWriter writer;
    // Without the SDP the reader gets no word of payload type 101 beforehand, and the capture's
    // time starts at the first RTP packet instead.
    if (sdp) {
        writer.Udp(plan.startSeconds - 0.5, Address{"198.51.100.20", 5060}, Address{"192.0.2.10", 5060},
                   SipWithSdp(Ivr(), {"0 PCMU/8000", "101 telephone-event/8000"}, true));
    }
    WritePackets(writer, packets, plan.ssrc, Caller(), Ivr());
    return Read(writer);
}

std::vector<Mismatch> Kinds(const dtmf::capture::StreamResult& stream) {
    std::vector<Mismatch> kinds;
    // The order of the stream's list is kept, so callers check the order of the reports along with
    // their kinds.
    for (const auto& d : stream.disagreements) kinds.push_back(d.kind);
    return kinds;
}

}  // namespace

TEST_CASE("event presses have their key, start, duration, volume and end, end packets counted once") {
    // The last press sends its end packet only once, the others three times. All end by 1.08 s,
    // inside the 1.5 s of audio that six keys' length gives.
    const std::vector<EventPlan> presses = {
        {'1', 0.1, 0.12, 10, 3}, {'#', 0.5, 0.25, 7, 3}, {'D', 1.0, 0.08, 33, 1}};
    for (const bool sdp : {true, false}) {
        CAPTURE(sdp);
        const auto result = Call("", presses, sdp, 6);
        REQUIRE(result.streams.size() == 1);
        const auto& stream = result.streams.front();
        CHECK(stream.origin ==
              (sdp ? dtmf::capture::StreamOrigin::Sdp : dtmf::capture::StreamOrigin::Heuristic));
        // Expected in both rounds: without an SDP the event payload type has to be recognised from
        // the packets.
        CHECK(stream.eventPayloadType == 101);
        REQUIRE(stream.events.size() == presses.size());
        // Half a second from the message to the plan's start and 0.02 s more to the start of the
        // stream. With SDP, the first press is therefore expected at 0.52 + 0.1 = 0.62.
        const double offset = sdp ? 0.52 : 0.0;  // the SIP message is the capture's first packet
        for (std::size_t i = 0; i < presses.size(); ++i) {
            CAPTURE(i);
            const auto& event = stream.events[i];
            CHECK(event.key == presses[i].key);
            CHECK(event.start == doctest::Approx(offset + presses[i].startSeconds));
            // The default tolerance is very small. It suffices because the planned durations are
            // whole ticks of the 8000 Hz clock, 0.12 s being 960.
            CHECK(event.duration == doctest::Approx(presses[i].durationSeconds));
            CHECK(event.volume == presses[i].volume);
            CHECK(event.ended);
            // Repeated end packets raise this count but not the number of events, which was
            // required above to equal the number of presses.
            CHECK(event.endPackets == presses[i].endCopies);
        }
        CHECK(InbandKeys(stream).empty());
        // The audio is silent throughout, so each of the three events is reported once as having
        // no tones.
        CHECK(Kinds(stream) == std::vector<Mismatch>(3, Mismatch::EventWithoutTones));
    }
}

TEST_CASE("tones and events that agree leave nothing to report") {
    std::vector<EventPlan> presses;
    // Each event starts 5 ms after its tones, a difference that must pass as agreement; the next
    // test uses 60 ms, which must be reported.
    for (int i = 0; i < 4; ++i) presses.push_back({"2580"[i], KeyStart(i) + 0.005, 0.1, 10, 3});
    const auto result = Call("2580", presses, true);
    REQUIRE(result.streams.size() == 1);
    CHECK(InbandKeys(result.streams[0]) == "2580");
    CHECK(EventKeys(result.streams[0]) == "2580");
    CHECK(result.streams[0].disagreements.empty());
}

TEST_CASE("each kind of disagreement is reported with the presses it is about") {
    // Audio "1234"; events: 1 as the tones, 5 over the tones of 2, 3 starting 60 ms after its
    // tones, none for 4, and 9 where the audio is quiet.
    const std::vector<EventPlan> presses = {{'1', KeyStart(0), 0.1, 10, 3},
                                            {'5', KeyStart(1), 0.1, 10, 3},
                                            {'3', KeyStart(2) + 0.06, 0.1, 10, 3},
                                            {'9', KeyStart(5), 0.1, 10, 3}};
    const auto result = Call("1234", presses, true, 6);
    REQUIRE(result.streams.size() == 1);
    const auto& stream = result.streams[0];
    CHECK(InbandKeys(stream) == "1234");
    // The reports follow the time of the presses: 2 at 0.3 s, 3 at 0.5, 4 at 0.7 and 9 at 1.1 into
    // the audio. Key 1 agrees and is missing from the list.
    CHECK(Kinds(stream) == std::vector<Mismatch>{Mismatch::DifferentDigit, Mismatch::StartApart,
                                                 Mismatch::TonesWithoutEvent, Mismatch::EventWithoutTones});
    REQUIRE(stream.disagreements.size() == 4);
    const double offset = 0.52;
    CHECK(stream.disagreements[0].toneKey == '2');
    CHECK(stream.disagreements[0].eventKey == '5');
    CHECK(stream.disagreements[1].toneKey == '3');
    CHECK(stream.disagreements[1].eventStart - stream.disagreements[1].toneStart ==
          doctest::Approx(0.06).epsilon(0.1));
    CHECK(stream.disagreements[2].toneKey == '4');
    // A key of 0 stands for the side that has no press, here the event and in the last report the
    // tones.
    CHECK(stream.disagreements[2].eventKey == 0);
    // The start of tones is measured from the audio, so it gets more room than an event's start:
    // 0.52 + 0.7 = 1.22, give or take about 0.022 s.
    CHECK(stream.disagreements[2].toneStart == doctest::Approx(offset + KeyStart(3)).epsilon(0.01));
    CHECK(stream.disagreements[3].eventKey == '9');
    CHECK(stream.disagreements[3].toneKey == 0);
    CHECK(stream.disagreements[3].eventStart == doctest::Approx(offset + KeyStart(5)));
}

TEST_CASE("a stream that neither carries nor was offered events has no tones without event") {
    // No event packets and no SDP: both are left out, since an offer of events is also a reason to
    // expect them beside the tones.
    const auto result = Call("147", {}, false);
    REQUIRE(result.streams.size() == 1);
    CHECK(InbandKeys(result.streams[0]) == "147");
    // The value -1 means that no payload type for events is known; 0 could not serve, as it is a
    // real type, PCMU.
    CHECK(result.streams[0].eventPayloadType == -1);
    CHECK(result.streams[0].disagreements.empty());
}
