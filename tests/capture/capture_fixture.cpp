/*
 * Makes the raw material of the capture tests and reduces what comes back to values that are easy
 * to compare. Key audio goes into packets and a writer, Read decodes the writer's bytes in memory,
 * and the stream's keys are then joined into strings. DetectorPresses skips packets and runs the
 * detector straight on the samples, so both routes can be compared. No state is kept between
 * calls.
 */
#include "capture_fixture.h"

#include "dtmf/key_detector.h"
#include "codecs/g711.h"
#include "key_signal.h"

namespace capture_test {

std::vector<std::int16_t> KeyAudio(const std::string& keys, std::int32_t rate, double toneMs,
                                   double pauseMs) {
    dtmf_test::SignalShape shape;
    shape.rate = rate;
    return dtmf_test::MakeKeySignal(keys, {toneMs}, {pauseMs}, shape).samples;
}

Address Caller(bool v6) { return v6 ? Address{"2001:db8::10", 40000} : Address{"192.0.2.10", 40000}; }
Address Ivr(bool v6) { return v6 ? Address{"2001:db8::20", 50000} : Address{"198.51.100.20", 50000}; }

dtmf::capture::CaptureResult Read(const PcapWriter& writer, const dtmf::capture::CaptureSettings& settings) {
    return dtmf::capture::DecodeCaptureBytes(writer.Data().data(), writer.Data().size(), settings);
}

std::string InbandKeys(const dtmf::capture::StreamResult& stream) {
    std::string keys;
    for (const auto& key : stream.keys) keys += key.key;
    return keys;
}

std::string EventKeys(const dtmf::capture::StreamResult& stream) {
    std::string keys;
    for (const auto& event : stream.events) keys += event.key;
    return keys;
}

std::vector<PlainPress> DetectorPresses(const std::vector<std::int16_t>& samples, std::int32_t rate) {
    dtmf::DetectorSettings settings;
    settings.rate = rate;
    dtmf::KeyDetector detector(settings);
    std::vector<dtmf::KeyPress> presses;
    detector.Push(samples.data(), samples.size(), presses);
    // Push and Finish write into the same list, so the presses are copied out only after Finish
    // has ended the input.
    detector.Finish(presses);
    std::vector<PlainPress> plain;
    for (const auto& press : presses) plain.push_back({press.key, press.startSeconds, press.endSeconds});
    return plain;
}

}  // namespace capture_test

namespace capture_test {

std::vector<std::int16_t> ThroughUlaw(std::vector<std::int16_t> samples) {
    for (std::int16_t& sample : samples)
        sample = dtmf::capture::UlawToLinear(dtmf::capture::LinearToUlaw(sample));
    return samples;
}

}  // namespace capture_test
