/*
 * Redacts a capture in two passes: the first finds what must change, the second writes the copy.
 * RedactCapture has ReadCapture decode the streams, and each RedactionSink feeds its stream's
 * samples to a Redactor and turns the spans it reports into byte patches at the packets' places in
 * the input. The sinks share one CopyPlan of patches and dropped packets, and CopyCapture applies
 * it only after the whole input has been read. Between the passes, one stream with keys left in
 * its audio is enough to stop the job before any output is written.
 */
#include "capture/capture_redactor.h"

#include <cstdio>
#include <algorithm>
#include <deque>
#include <set>
#include <memory>

#include "capture_run.h"
#include "codecs/g711.h"
#include "dtmf/redactor.h"
#include "pcap_reader.h"
#include "record_copier.h"
#include "stream_sink.h"

namespace dtmf::capture {
namespace {

// The event code a blanked telephone-event packet carries: none of the registry's keys or
// line tones.
constexpr unsigned char kBlankEvent = 255;

// alaw has a meaning only when the result is true; a name that fails the first test leaves it
// untouched.
bool IsG711(const PayloadFormat& format, bool& alaw) {
    const std::string& name = format.name;
    if (name.size() != 4 || (name[0] != 'P' && name[0] != 'p')) return false;
    alaw = name == "PCMA" || name == "pcma";
    return alaw || name == "PCMU" || name == "pcmu";
}

// One stream's redaction: its samples through a redactor, the spans it replaces mapped back to
// the payload bytes they came from, and its event packets.
class RedactionSink final : public StreamSink {
public:
    RedactionSink(const CaptureRedactionSettings& settings, CopyPlan& plan,
                  std::vector<StreamRedaction>& done)
        : m_settings(settings), m_plan(plan), m_done(done) {}

    // Decides whether this stream is redacted at all. m_redactor is set only for G.711 at 8000 Hz,
    // where one payload byte is one sample; while it is null, Samples and AudioPacket do nothing,
    // and Finish reports any keys heard as left in place.
    void AudioStarted(const PayloadFormat& format, std::int32_t rate) override {
        m_report.codec = format.name;
        bool alaw = false;
        if (!IsG711(format, alaw) || rate != 8000) {
            m_report.note = "codec " + format.name + " is not re-encoded: its payloads are left as they are";
            return;
        }
        // Silence is a code, not a zero byte: 0xD5 in A-law and 0xFF in µ-law.
        m_silence = alaw ? LinearToAlaw(0) : LinearToUlaw(0);
        RedactorSettings redactor;
        redactor.rate = rate;
        redactor.channels = 1;
        redactor.fill = RedactionFill::Silence;
        // A negative margin keeps the redactor's own default. Adding 0.5 rounds to the nearest
        // frame: 0.05 s at 8000 Hz gives 400.5, cut to 400.
        if (m_settings.marginSeconds >= 0.0)
            redactor.marginFrames = static_cast<std::int64_t>(m_settings.marginSeconds * rate + 0.5);
        m_redactor = std::make_unique<Redactor<std::int16_t>>(redactor);
        if (m_redactor->Status() != RedactorStatus::Ok) {
            m_report.note = std::string("the redactor refused the stream: ") +
                            DescribeRedactorStatus(m_redactor->Status());
            m_redactor.reset();
        }
    }

    void Samples(const std::int16_t* samples, std::size_t count) override {
        if (!m_redactor) return;
        m_out.clear();
        m_spans.clear();
        if (m_redactor->Push(samples, count, m_out, m_spans) != RedactorStatus::Ok) {
            Failed();
            return;
        }
        // With one channel a sample is a frame, so m_released counts on the same scale as the
        // spans and the packets' first frames.
        m_released += static_cast<std::int64_t>(m_out.size());
        TakeSpans();
        // A span is reported once its frames have left the delay; none reaches further back than
        // a few delays, so older packets are forgotten.
        const std::int64_t keep = m_released - 4 * m_redactor->DelayFrames();
        // Only the front is tested, which relies on packets being queued in the order they play. A
        // packet ending exactly at keep still stays.
        while (!m_packets.empty() && m_packets.front().first + m_packets.front().frames < keep)
            m_packets.pop_front();
    }

    // A packet must be queued here before a span that covers it is taken, because TakeSpans looks
    // at each span once and does not return to it.
    void AudioPacket(const PacketPlace& place, std::int64_t firstFrame, std::int64_t frames) override {
        if (m_redactor) m_packets.push_back(Played{place, firstFrame, frames});
    }

    void EventPacket(const PacketPlace& place) override {
        ++m_report.eventPackets;
        // A dropped packet needs no patches, so the two ways of treating events never mix within
        // one run.
        if (m_settings.events == EventRedaction::Drop) {
            m_plan.dropped.insert(place.packet);
            return;
        }
        auto& patches = m_plan.patches[place.packet];
        // A telephone-event payload is a row of four-byte blocks with the event code first. An
        // 8-byte payload gets patches at offsets 0 and 4; volume and duration stay as they were,
        // and a tail shorter than four bytes is not touched.
        for (std::size_t block = 0; block + 4 <= place.payloadSize; block += 4)
            patches.push_back(BytePatch{place.payloadInFrame + block, {kBlankEvent}});
    }

    void Finish(const StreamResult& result) override {
        if (m_redactor) {
            m_out.clear();
            m_spans.clear();
            // Ending the stream flushes the delay, so spans near its end come out only here and
            // still need TakeSpans. Failed clears m_redactor but not m_spans, so the spans already
            // handed over are patched even then.
            if (m_redactor->Finish(m_out, m_spans) != RedactorStatus::Ok) Failed();
            TakeSpans();
        }
        m_report.index = result.index;
        m_report.source = result.source;
        m_report.destination = result.destination;
        m_report.ssrc = result.ssrc;
        // A stream left as it is must hold no key the detector hears.
        m_report.keysLeft = !m_redactor && !result.keys.empty();
        // An earlier note, such as the codec that is not re-encoded, is kept because it says more.
        if (m_report.keysLeft && m_report.note.empty()) m_report.note = "its audio could not be redacted";
        // m_changed is a set, so a packet touched by two spans counts once.
        m_report.audioPackets = static_cast<std::int64_t>(m_changed.size());
        m_done.push_back(m_report);
    }

private:
    struct Played {
        PacketPlace place;
        std::int64_t first = 0;
        std::int64_t frames = 0;
    };

    // The status is read before the reset, which destroys the redactor that holds it. From then on
    // the stream counts as unredacted.
    void Failed() {
        m_report.note = "the redactor stopped: " + std::string(DescribeRedactorStatus(m_redactor->Status()));
        m_redactor.reset();
    }

    // Cuts each span against every remembered packet and patches the shared part. For a span of
    // frames 200 to 400 and a packet playing 160 to 320, from is 200 and to is 320: 120 silence
    // bytes go in 40 bytes after the payload's start. Ends are exclusive, so ranges that merely
    // touch give no patch.
    void TakeSpans() {
        for (const RedactedSpan& span : m_spans) {
            ++m_report.spans;
            // The fixed 8000 holds because AudioStarted makes a redactor at no other rate.
            m_report.seconds += static_cast<double>(span.endFrame - span.startFrame) / 8000.0;
            for (const Played& played : m_packets) {
                const std::int64_t from = std::max(span.startFrame, played.first);
                const std::int64_t to = std::min(span.endFrame, played.first + played.frames);
                if (from >= to) continue;
                const std::size_t offset =
                    played.place.payloadInFrame + static_cast<std::size_t>(from - played.first);
                m_plan.patches[played.place.packet].push_back(BytePatch{
                    offset, std::vector<unsigned char>(static_cast<std::size_t>(to - from), m_silence)});
                m_changed.insert(played.place.packet);
            }
        }
    }

    const CaptureRedactionSettings& m_settings;
    CopyPlan& m_plan;
    std::vector<StreamRedaction>& m_done;
    StreamRedaction m_report;
    std::unique_ptr<Redactor<std::int16_t>> m_redactor;
    unsigned char m_silence = 0xFF;
    std::deque<Played> m_packets;
    std::vector<std::int16_t> m_out;
    std::vector<RedactedSpan> m_spans;
    std::int64_t m_released = 0;
    std::set<std::int64_t> m_changed;
};

// Hands every sink references to the same plan and the same result list, so this factory, the plan
// and the settings must outlive the sinks it makes.
class RedactionSinks final : public StreamSinkFactory {
public:
    RedactionSinks(const CaptureRedactionSettings& settings, CopyPlan& plan)
        : m_settings(settings), m_plan(plan) {}
    std::unique_ptr<StreamSink> Make() override {
        return std::make_unique<RedactionSink>(m_settings, m_plan, m_streams);
    }
    std::vector<StreamRedaction>& Streams() { return m_streams; }

private:
    const CaptureRedactionSettings& m_settings;
    CopyPlan& m_plan;
    std::vector<StreamRedaction> m_streams;
};

}  // namespace

CaptureRedaction RedactCapture(const std::string& input, const std::string& output,
                               const CaptureRedactionSettings& settings) {
    CaptureRedaction redaction;
    PcapReader reader;
    if (!reader.Open(input, redaction.error)) return redaction;
    CopyPlan plan;
    RedactionSinks sinks(settings, plan);
    const CaptureResult read = ReadCapture(reader, settings.capture, &sinks);
    redaction.packets = read.counts.packets;
    redaction.streams = std::move(sinks.Streams());
    // Sinks add their reports as they finish, which need not be the order of the stream indexes.
    std::sort(redaction.streams.begin(), redaction.streams.end(),
              [](const StreamRedaction& a, const StreamRedaction& b) { return a.index < b.index; });
    // The counts and stream reports are filled in before this return, so a caller still gets what
    // was read up to the error.
    if (!read.error.empty()) {
        redaction.error = read.error;
        return redaction;
    }
    for (const StreamRedaction& stream : redaction.streams) {
        if (stream.keysLeft) {
            redaction.error = "stream " + std::to_string(stream.index) + " (" + stream.codec +
                              ") holds keys in audio that is not re-encoded; nothing was written";
            return redaction;
        }
    }
    if (!CopyCapture(input, output, plan, redaction.packetsChanged, redaction.error)) {
        // Whatever a failed copy left at the output path is removed, so a partial file cannot pass
        // for a finished redaction.
        std::remove(output.c_str());
        return redaction;
    }
    redaction.packetsDropped = static_cast<std::int64_t>(plan.dropped.size());
    return redaction;
}

}  // namespace dtmf::capture
