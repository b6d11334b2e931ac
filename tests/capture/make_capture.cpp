// Writes a test capture: calls of RTP streams carrying keys in their audio and as telephone
// events, for the fuzzer's seeds, the benchmarks and trying dtmf2 by hand.
//   make_capture OUT [--calls N] [--seconds S] [--codec pcmu|pcma|gsm|g722|g729|opus|amr]
//                [--no-sip] [--no-events] [--ipv6] [--pcapng] [--wav OUT.wav]
// Each call is one stream from a caller to an IVR with the keys 0-9*# repeated through its
// length (100 ms tones, 400 ms pauses); --wav writes the first call's audio as G.711 carries it.
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "capture_fixture.h"

using namespace capture_test;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: make_capture OUT [--calls N] [--seconds S] [--codec C] [--no-sip] [--no-events] "
                 "[--ipv6] [--pcapng] [--wav OUT.wav]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string out = argv[1];
    int calls = 1;
    double seconds = 10.0;
    Codec codec = Codec::Pcmu;
    bool sip = true;
    bool events = true;
    bool v6 = false;
    bool pcapng = false;
    std::string wav;
    const std::map<std::string, Codec> codecs = {
        {"pcmu", Codec::Pcmu}, {"pcma", Codec::Pcma}, {"gsm", Codec::Gsm}, {"g722", Codec::G722},
        {"g729", Codec::G729}, {"opus", Codec::Opus}, {"amr", Codec::Amr}};
    // An option that takes a value matches only when another argument follows it, so a trailing
    // "--calls" falls through to the usage text, as does a codec name missing from the map. Each
    // such branch steps over its value with ++i.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--calls" && hasValue) {
            calls = std::atoi(argv[++i]);
        } else if (arg == "--seconds" && hasValue) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--codec" && hasValue && codecs.count(argv[i + 1]) != 0) {
            codec = codecs.at(argv[++i]);
        } else if (arg == "--wav" && hasValue) {
            wav = argv[++i];
        } else if (arg == "--no-sip") {
            sip = false;
        } else if (arg == "--no-events") {
            events = false;
        } else if (arg == "--ipv6") {
            v6 = true;
        } else if (arg == "--pcapng") {
            pcapng = true;
        } else {
            return Usage();
        }
    }
    // Text that atoi or atof cannot read comes back as 0 and is refused here along with the values
    // out of range.
    if (calls < 1 || calls > 10000 || seconds <= 0.0 || seconds > 86400.0) return Usage();

    const std::string cycle = "0123456789*#";
    std::string keys;
    // One key for each whole half second: 10 s gives 20 keys, the cycle of twelve and then 0 to 7,
    // while 0.7 s gives one and 0.3 s none. Multiples of 0.5 are exact in a double, so t does not
    // drift over a long capture.
    for (double t = 0.0; t + 0.5 <= seconds; t += 0.5) keys += cycle[keys.size() % cycle.size()];
    std::vector<std::int16_t> audio = KeyAudio(keys, CodecRate(codec), 100.0, 400.0);
    // Fixes the length at exactly the seconds asked for, cutting the audio or filling it with
    // silence: 10 s of G.722 at 16000 Hz is 160000 samples.
    audio.resize(static_cast<std::size_t>(seconds * CodecRate(codec)), 0);

    // The number goes into the RTP headers and the text into the SDP, so the two must agree within
    // an entry. 0, 3, 8, 9 and 18 are static assignments; 111 and 97 are dynamic and get their
    // meaning from the SDP.
    static const std::map<Codec, std::pair<int, std::string>> types = {
        {Codec::Pcmu, {0, "0 PCMU/8000"}},   {Codec::Pcma, {8, "8 PCMA/8000"}},
        {Codec::Gsm, {3, "3 GSM/8000"}},     {Codec::G722, {9, "9 G722/8000"}},
        {Codec::G729, {18, "18 G729/8000"}}, {Codec::Opus, {111, "111 opus/48000/2"}},
        {Codec::Amr, {97, "97 AMR/8000"}}};
    const auto& type = types.at(codec);

    // The streams interleaved as a capture of concurrent calls holds them: in time order.
    std::vector<std::pair<RtpOut, int>> all;
    PcapWriter writer(Link::Ethernet, pcapng);
    for (int call = 0; call < calls; ++call) {
        StreamPlan plan;
        plan.codec = codec;
        plan.payloadType = static_cast<std::uint8_t>(type.first);
        // Each call gets an SSRC, sequence start and timestamp start of its own. The sequence
        // start wraps at 16 bits: call 68 begins at 66436 - 65536 = 900.
        plan.ssrc = 0x10000000u + static_cast<std::uint32_t>(call);
        plan.firstSequence = static_cast<std::uint16_t>(call * 977);
        plan.firstTimestamp = static_cast<std::uint32_t>(call) * 123457u;
        plan.startSeconds = 1000.0 + 0.001 * call;
        std::vector<RtpOut> packets = AudioPackets(plan, audio);
        if (events) {
            // Key k is pressed at 0.1 + 0.5k seconds for 0.1 s, so the fourth key starts at 1.6 s.
            // This spacing has to stay in step with the half-second slots that keys was counted
            // by.
            for (std::size_t k = 0; k < keys.size(); ++k)
                AddEventPackets(plan, EventPlan{keys[k], 0.1 + 0.5 * static_cast<double>(k), 0.1, 10, 3},
                                packets);
        }
        // Has to follow the event packets, because audio and events share one run of sequence
        // numbers in order of time.
        Number(plan, packets);
        Address caller = Caller(v6);
        Address ivr = Ivr(v6);
        caller.port = static_cast<std::uint16_t>(caller.port + 2 * call);
        ivr.port = static_cast<std::uint16_t>(ivr.port + 2 * call);
        if (sip) {
            // Sent half a second before the stream starts and written at once, so the SDP of every
            // call stands ahead of all RTP in the file. AMR needs octet-align=1 because the
            // encoder here makes octet-aligned payloads, and without the parameter a reader takes
            // the bandwidth-efficient form.
            writer.Udp(
                plan.startSeconds - 0.5, Address{ivr.ip, 5060}, Address{caller.ip, 5060},
                // The events count time in the audio's clock, as RFC 4733 has them.
                SipWithSdp(ivr, {type.second, "101 telephone-event/" + std::to_string(CodecClock(codec))},
                           false, codec == Codec::Amr ? "97 octet-align=1" : ""));
        }
        for (const RtpOut& packet : packets) all.emplace_back(packet, call);
    }
    // Stable, so packets of one call with equal times stay in the order of their sequence numbers.
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.first.seconds < b.first.seconds; });
    for (const auto& [packet, call] : all) {
        // The same port and SSRC arithmetic as in the loop above; if the two differed, the SDP
        // would name a port that no stream uses.
        Address caller = Caller(v6);
        Address ivr = Ivr(v6);
        caller.port = static_cast<std::uint16_t>(caller.port + 2 * call);
        ivr.port = static_cast<std::uint16_t>(ivr.port + 2 * call);
        writer.Udp(packet.seconds, caller, ivr,
                   RtpBytes(packet, 0x10000000u + static_cast<std::uint32_t>(call)));
    }
    writer.Save(out);

    if (!wav.empty()) {
        SF_INFO info{};
        info.samplerate = CodecRate(codec);
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info);
        if (file == nullptr) return 1;
        // Only µ-law is passed through its codec first; for the others the WAV holds the samples
        // as they were before encoding. Every call carries the same audio, so one file stands for
        // all of them.
        const std::vector<std::int16_t> heard = codec == Codec::Pcmu ? ThroughUlaw(audio) : audio;
        sf_write_short(file, heard.data(), static_cast<sf_count_t>(heard.size()));
        sf_close(file);
    }
    return 0;
}
