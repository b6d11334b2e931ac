// A stream's packets as networks deliver them: lost, reordered, twice, late, with jitter, with
// sequence numbers and timestamps that wrap, with a new SSRC half way.
#include <doctest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "capture_fixture.h"

using namespace capture_test;

namespace {

// A PCMU packet holds 20 ms at 8000 Hz, 0.02 * 8000 = 160 samples, so packet i covers the samples
// from i * 160 up to (i + 1) * 160. The tests rely on this to silence in the audio just what they
// take from the stream.
constexpr std::size_t kPacketSamples = 160;

// The capture's keys are those the detector finds in the audio as it arrived (silence where a
// packet was lost), at the same times: the stream's first packet is the capture's time 0 plus
// `offset`.
void CheckSameAsAudio(const dtmf::capture::StreamResult& stream, const std::vector<std::int16_t>& heard,
                      double offset = 0.0) {
    // The default plan sends PCMU, so the reference samples go through ThroughUlaw too. Comparing
    // with the uncoded samples would mix coding differences into the result.
    const auto expected = DetectorPresses(ThroughUlaw(heard), 8000);
    // Stops the test on a different count, since the loop below indexes both lists by the same i.
    REQUIRE(stream.keys.size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        CAPTURE(i);
        CHECK(stream.keys[i].key == expected[i].key);
        // One sample at 8000 Hz is 0.000125 s, so this tolerance allows rounding but not a shift
        // of even one sample.
        CHECK(std::abs(stream.keys[i].start - (expected[i].start + offset)) < 1e-6);
        CHECK(std::abs(stream.keys[i].end - (expected[i].end + offset)) < 1e-6);
    }
}

// Orders a copy by send time alone and leaves the sequence numbers as they are. A test that
// changes `seconds` after Number therefore gets a capture whose packets arrive out of sequence.
// The stable sort keeps packets with equal times in the order they had.
PcapWriter Write(const std::vector<RtpOut>& packets, std::uint32_t ssrc = StreamPlan{}.ssrc) {
    std::vector<RtpOut> sent = packets;
    std::stable_sort(sent.begin(), sent.end(),
                     [](const RtpOut& a, const RtpOut& b) { return a.seconds < b.seconds; });
    PcapWriter writer;
    WritePackets(writer, sent, ssrc, Caller(), Ivr());
    return writer;
}

}  // namespace

TEST_CASE("loss, reordering, duplicates and jitter leave the keys of the audio as it arrived") {
    const std::string keys = "1234567890*#";
    const StreamPlan plan;
    std::vector<std::int16_t> audio = KeyAudio(keys, 8000);
    std::vector<RtpOut> packets = AudioPackets(plan, audio);
    // Numbered before a subcase drops, copies or delays anything, so that the numbers still tell
    // the original order; numbering afterwards would hide the losses. doctest runs the case from
    // its top for each subcase, so each gets fresh packets and audio.
    Number(plan, packets);

    SUBCASE("every 13th packet lost") {
        std::vector<RtpOut> kept;
        std::int64_t lost = 0;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            // Drops packets 12, 25, 38 and so on. The last packet is always kept: with nothing
            // after it there would be no gap in the sequence numbers to count as a loss.
            if (i % 13 == 12 && i + 1 < packets.size()) {
                // Packet 12, for example, takes samples 1920 to 2079 with it; the reference hears
                // zeros there and keeps its length, so later keys stay at their times.
                std::fill_n(audio.begin() + static_cast<std::ptrdiff_t>(i * kPacketSamples), kPacketSamples,
                            0);
                ++lost;
            } else {
                kept.push_back(packets[i]);
            }
        }
        const auto result = Read(Write(kept));
        REQUIRE(result.streams.size() == 1);
        CHECK(result.streams[0].counts.lost == lost);
        CHECK(result.streams[0].counts.silenceSeconds == doctest::Approx(lost * 0.02));
        CheckSameAsAudio(result.streams[0], audio);
    }
    SUBCASE("pairs swapped and a packet ten places late") {
        // Only the send times are exchanged, so packets 3 and 4, 10 and 11, and so on arrive in
        // reverse while their numbers and timestamps stay with their audio.
        for (std::size_t i = 3; i + 1 < packets.size(); i += 7)
            std::swap(packets[i].seconds, packets[i + 1].seconds);
        // 0.2 s is ten packets of 20 ms, well inside the 32 that the window holds, so the packet
        // must still find its place and count as neither lost nor late.
        packets[40].seconds += 0.2;
        const auto result = Read(Write(packets));
        REQUIRE(result.streams.size() == 1);
        CHECK(result.streams[0].counts.lost == 0);
        CHECK(result.streams[0].counts.late == 0);
        CheckSameAsAudio(result.streams[0], audio);
    }
    SUBCASE("every tenth packet twice") {
        std::vector<RtpOut> twice = packets;
        // From the second packet on: a flow becomes a stream at its second packet, and a copy of
        // its first before that is no second packet.
        for (std::size_t i = 10; i < packets.size(); i += 10) {
            RtpOut copy = packets[i];
            // 5 ms is less than the 20 ms between packets, so the copy, with the same sequence
            // number, arrives right after its original and before the next packet.
            copy.seconds += 0.005;
            twice.push_back(copy);
        }
        const auto result = Read(Write(twice));
        REQUIRE(result.streams.size() == 1);
        CHECK(result.streams[0].counts.duplicates ==
              static_cast<std::int64_t>(twice.size() - packets.size()));
        // The packet count includes the duplicates; only the audio leaves them out.
        CHECK(result.streams[0].counts.packets == static_cast<std::int64_t>(twice.size()));
        CheckSameAsAudio(result.streams[0], audio);
    }
    SUBCASE("up to 60 ms of jitter") {
        // The fixed seed repeats the same delays on each run. With delays below 60 ms a packet can
        // be overtaken by the next two at most, as the third leaves 60 ms after it.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> delay(0.0, 0.06);
        for (RtpOut& packet : packets) packet.seconds += delay(random);
        // Time 0 is the earliest arrival, which need not be packet 0. If packet 0 is delayed by 50
        // ms and packet 1 by 10 ms, packet 1 arrives 30 ms after the undelayed start and packet 0
        // at 50 ms, so the keys are expected 20 ms later.
        double first = packets[0].seconds;
        for (const RtpOut& packet : packets) first = std::min(first, packet.seconds);
        const auto result = Read(Write(packets));
        REQUIRE(result.streams.size() == 1);
        CHECK(result.streams[0].counts.lost == 0);
        CheckSameAsAudio(result.streams[0], audio, packets[0].seconds - first);
    }
}

TEST_CASE("a packet that comes after the window gave its place up is lost and then late") {
    const StreamPlan plan;
    std::vector<std::int16_t> audio = KeyAudio("470588", 8000);
    std::vector<RtpOut> packets = AudioPackets(plan, audio);
    Number(plan, packets);
    packets[8].seconds += 1.0;  // 50 packets later, beyond the 32 the window holds
    std::fill_n(audio.begin() + 8 * kPacketSamples, kPacketSamples, 0);
    const auto result = Read(Write(packets));
    REQUIRE(result.streams.size() == 1);
    // The one packet counts twice: as lost when its place was played as silence, and as late when
    // it came after all. Its audio is not put back, which is why the reference is silenced as
    // well.
    CHECK(result.streams[0].counts.lost == 1);
    CHECK(result.streams[0].counts.late == 1);
    CheckSameAsAudio(result.streams[0], audio);
}

TEST_CASE("sequence numbers and timestamps that wrap around go on counting") {
    StreamPlan plan;
    // Packets 0 to 35 use up 65500 to 65535, and packet 36 starts again at 0.
    plan.firstSequence = 65500;
    // This is 4096 below 2^32. At 160 a packet, packet 25 is 4000 further on and packet 26, at
    // 4160, wraps to 64, so the timestamp and the sequence number wrap at different packets.
    plan.firstTimestamp = 0xFFFFF000u;
    const std::vector<std::int16_t> audio = KeyAudio("2580", 8000);
    std::vector<RtpOut> packets = AudioPackets(plan, audio);
    Number(plan, packets);
    const auto result = Read(Write(packets));
    REQUIRE(result.streams.size() == 1);
    CHECK(result.streams[0].counts.lost == 0);
    CHECK(result.streams[0].counts.clockJumps == 0);
    CheckSameAsAudio(result.streams[0], audio);
}

TEST_CASE("a stretch with no packets (silence suppressed) is silence of its length") {
    const StreamPlan plan;
    std::vector<std::int16_t> audio = KeyAudio("36", 8000);
    std::vector<RtpOut> packets = AudioPackets(plan, audio);
    Number(plan, packets);
    // Two seconds untransmitted after packet 15 (between the keys): later timestamps and times
    // move on, sequence numbers do not.
    std::vector<RtpOut> sent;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (i > 15) {
            // 16000 units of the 8000 Hz clock are the same 2 s that the send time moves by. Since
            // the sequence numbers stay consecutive, the gap must count as silence and not as
            // loss.
            packets[i].timestamp += 16000;
            packets[i].seconds += 2.0;
        }
        sent.push_back(packets[i]);
    }
    // Packet 16 is the first one moved, so the silence goes in at sample 16 * 160 = 2560, right
    // after the audio of packet 15.
    audio.insert(audio.begin() + 16 * kPacketSamples, 16000, 0);
    const auto result = Read(Write(sent));
    REQUIRE(result.streams.size() == 1);
    CHECK(result.streams[0].counts.lost == 0);
    CHECK(result.streams[0].counts.silenceSeconds == doctest::Approx(2.0));
    CheckSameAsAudio(result.streams[0], audio);
}

TEST_CASE("a new SSRC on the same ports is a new stream") {
    StreamPlan first;
    StreamPlan second;
    second.ssrc = 0x55667788;
    second.firstSequence = 7;
    second.firstTimestamp = 12345;
    second.startSeconds = first.startSeconds + 2.0;
    std::vector<RtpOut> a = AudioPackets(first, KeyAudio("12", 8000));
    std::vector<RtpOut> b = AudioPackets(second, KeyAudio("34", 8000));
    Number(first, a);
    Number(second, b);
    PcapWriter writer;
    // Both streams go between the same two addresses, so the SSRC is what tells them apart. Write
    // takes a single SSRC for all its packets, hence the direct calls.
    WritePackets(writer, a, first.ssrc, Caller(), Ivr());
    WritePackets(writer, b, second.ssrc, Caller(), Ivr());
    const auto result = Read(writer);
    REQUIRE(result.streams.size() == 2);
    CHECK(result.streams[0].ssrc == first.ssrc);
    CHECK(InbandKeys(result.streams[0]) == "12");
    CHECK(result.streams[1].ssrc == second.ssrc);
    CHECK(InbandKeys(result.streams[1]) == "34");
    // Stream times count from the capture's first packet: the plans start at 1000 s and 1002 s,
    // which gives 2.
    CHECK(result.streams[1].firstSeconds == doctest::Approx(2.0));
}
