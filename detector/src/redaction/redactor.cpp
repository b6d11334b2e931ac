#include "dtmf/redactor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "redaction_fill.h"
#include "redaction_samples.h"
#include "redaction_spans.h"
#include "redaction_tones.h"

namespace dtmf {
namespace {

// Input is taken in chunks of at most this many frames, so that what is held stays bounded by the
// delay whatever the caller's block length.
constexpr std::int64_t kChunkFrames = 4096;
// Pieces of one key closer than this are one press. Pieces of one press that the detectors'
// restarts split overlap or lie a few milliseconds apart; separate presses of a keypad are at
// least 40 ms apart.
constexpr double kSamePressGapSeconds = 0.012;
constexpr std::int32_t kMaxChannels = 4096;

std::int64_t FramesOf(double seconds, std::int32_t rate) {
    return static_cast<std::int64_t>(std::llround(seconds * rate));
}

RedactorSettings Resolved(RedactorSettings settings) {
    if (settings.rate > 0 && settings.rate <= kMaxInputRate) {
        if (settings.marginFrames < 0)
            settings.marginFrames = FramesOf(kDefaultRedactionMarginSeconds, settings.rate);
        if (settings.segmentFrames < 0) {
            settings.segmentFrames = FramesOf(kDefaultRedactionSegmentSeconds, settings.rate);
        }
        if (settings.overlapFrames < 0) {
            settings.overlapFrames = FramesOf(kDefaultRedactionOverlapSeconds, settings.rate);
        }
        settings.segmentFrames = std::max<std::int64_t>(settings.segmentFrames, 1);
        settings.overlapFrames = std::min(settings.overlapFrames, settings.segmentFrames);
    }
    return settings;
}

bool Valid(const RedactorSettings& s) {
    constexpr std::int64_t kMaxHeldFrames = std::int64_t{1} << 31;
    return s.rate > 0 && s.rate <= kMaxInputRate && s.channels >= 1 && s.channels <= kMaxChannels &&
           s.marginFrames >= 0 && s.marginFrames < kMaxHeldFrames && s.segmentFrames < kMaxHeldFrames &&
           s.overlapFrames >= 0;
}

}  // namespace

DetectorSettings RedactionDetectorSettings(const RedactorSettings& settings) noexcept {
    DetectorSettings detector;
    detector.rate = settings.rate;
    detector.channels = settings.channels == 2 ? 2 : 1;
    detector.mode = settings.mode;
    detector.quality = settings.quality;
    detector.threshold = settings.threshold;
    detector.maxTwistDb = settings.maxTwistDb;
    detector.minDurationMs = settings.minDurationMs;
    detector.maxOffsetPercent = settings.maxOffsetPercent;
    detector.minToneShare = settings.minToneShare;
    detector.recallFirst = true;
    return detector;
}

const char* DescribeRedactorStatus(RedactorStatus status) noexcept {
    switch (status) {
        case RedactorStatus::Ok:
            return "ok";
        case RedactorStatus::InvalidSettings:
            return "the redactor does not take this rate or channel count";
        case RedactorStatus::OutOfMemory:
            return "out of memory";
        case RedactorStatus::DetectorFailed:
            return "the key detector refused the audio";
    }
    return "unknown status";
}

template <typename Sample>
class Redactor<Sample>::Impl {
public:
    explicit Impl(const RedactorSettings& settings)
        : m_settings(Resolved(settings)),
          m_channels(static_cast<std::size_t>(std::max(1, m_settings.channels))),
          m_fill(m_settings.fill, std::max(1, m_settings.rate), m_settings.channels, m_settings.noiseSeed) {
        if (!Valid(m_settings)) {
            m_status = RedactorStatus::InvalidSettings;
            return;
        }
        // A book of spans for each channel the detector hears on its own, or one for all.
        const std::int64_t samePressGap = FramesOf(kSamePressGapSeconds, m_settings.rate);
        if (m_channels == 2 && !m_settings.allChannels) {
            m_books.emplace_back(m_settings.marginFrames, samePressGap, 1u);
            m_books.emplace_back(m_settings.marginFrames, samePressGap, 2u);
        } else {
            const std::uint32_t all = m_channels >= 32 ? ~0u : (1u << m_channels) - 1u;
            m_books.emplace_back(m_settings.marginFrames, samePressGap, all);
        }
        m_detectorSettings = RedactionDetectorSettings(m_settings);
        m_status = StartDetector(0);
        m_nextRestart = m_settings.segmentFrames;
        m_detectorInput.reserve(static_cast<std::size_t>(m_settings.segmentFrames) * DetectorChannels());
        m_held.reserve(static_cast<std::size_t>(DelayFrames() + kChunkFrames) * m_channels);
    }

    const RedactorSettings& Settings() const noexcept { return m_settings; }
    RedactorStatus Status() const noexcept { return m_status; }
    std::int64_t DelayFrames() const noexcept {
        return m_settings.segmentFrames + m_settings.overlapFrames + m_settings.marginFrames;
    }

    RedactorStatus Push(const Sample* samples, std::size_t count, std::vector<Sample>& out,
                        std::vector<RedactedSpan>& spans) {
        if (m_status != RedactorStatus::Ok) return m_status;
        if (m_finished) return RedactorStatus::Ok;
        std::size_t used = 0;
        // A frame begun in the last block is completed first.
        while (!m_carry.empty() && used < count) {
            m_carry.push_back(samples[used++]);
            if (m_carry.size() == m_channels) {
                Take(m_carry.data(), 1, out, spans);
                m_carry.clear();
            }
        }
        while (m_status == RedactorStatus::Ok && count - used >= m_channels) {
            const auto whole = static_cast<std::int64_t>((count - used) / m_channels);
            const std::int64_t frames = std::min({whole, kChunkFrames, m_nextRestart - m_framesIn});
            Take(samples + used, frames, out, spans);
            used += static_cast<std::size_t>(frames) * m_channels;
        }
        if (m_status == RedactorStatus::Ok) m_carry.insert(m_carry.end(), samples + used, samples + count);
        return m_status;
    }

    RedactorStatus Finish(std::vector<Sample>& out, std::vector<RedactedSpan>& spans) {
        if (m_status != RedactorStatus::Ok || m_finished) return m_status;
        m_finished = true;
        if (!EndSegment()) return m_status;
        Emit(m_framesIn, out);
        // A frame the stream ended inside of is let through or filled like the frame it would have been.
        for (std::size_t c = 0; c < m_carry.size(); ++c) {
            const RedactedSpan* tail = BookOf(c).SpanAtOrAfter(m_framesIn);
            const bool tailRedacted = tail != nullptr && tail->startFrame <= m_framesIn;
            out.push_back(tailRedacted ? FillValue(m_framesIn, c) : m_carry[c]);
        }
        m_carry.clear();
        TakeSpansEndedBy(std::numeric_limits<std::int64_t>::max(), m_framesIn, spans);
        return m_status;
    }

    RedactorStatus Fail(RedactorStatus status) {
        m_status = status;
        return status;
    }

private:
    using Traits = redaction::SampleTraits<Sample>;

    std::size_t DetectorChannels() const noexcept { return m_channels == 2 ? 2 : 1; }
    redaction::SpanBook& BookOf(std::size_t channel) noexcept {
        return m_books[m_books.size() == 1 ? 0 : channel];
    }

    // The spans of every book that end by `frame`, in stream order; a span both books hold alike
    // (a press heard on both channels) is one span of both channels.
    void TakeSpansEndedBy(std::int64_t frame, std::int64_t clipFrame, std::vector<RedactedSpan>& spans) {
        const std::size_t before = spans.size();
        for (redaction::SpanBook& book : m_books) book.TakeEndedBy(frame, clipFrame, spans);
        if (m_books.size() == 1) return;
        const auto first = spans.begin() + static_cast<std::ptrdiff_t>(before);
        std::stable_sort(first, spans.end(), [](const RedactedSpan& a, const RedactedSpan& b) {
            return a.startFrame != b.startFrame ? a.startFrame < b.startFrame : a.endFrame < b.endFrame;
        });
        std::size_t kept = before;
        for (std::size_t i = before; i < spans.size(); ++i) {
            if (kept > before) {
                RedactedSpan& last = spans[kept - 1];
                if (last.startFrame == spans[i].startFrame && last.endFrame == spans[i].endFrame &&
                    last.keys == spans[i].keys) {
                    last.channelMask |= spans[i].channelMask;
                    continue;
                }
            }
            if (kept != i) spans[kept] = std::move(spans[i]);
            ++kept;
        }
        spans.resize(kept);
    }

    RedactorStatus StartDetector(std::int64_t firstFrame) {
        m_detector = std::make_unique<KeyDetector>(m_detectorSettings);
        m_segmentStart = firstFrame;
        return m_detector->Status() == DetectorStatus::Ok ? RedactorStatus::Ok
                                                          : RedactorStatus::InvalidSettings;
    }

    bool Check(DetectorStatus status) {
        if (status == DetectorStatus::Ok) return true;
        Fail(status == DetectorStatus::OutOfMemory ? RedactorStatus::OutOfMemory
                                                   : RedactorStatus::DetectorFailed);
        return false;
    }

    // Takes whole frames, none past the next restart: holds them, gathers them for the detector,
    // and lets out what has been held long enough.
    void Take(const Sample* samples, std::int64_t frames, std::vector<Sample>& out,
              std::vector<RedactedSpan>& spans) {
        const std::size_t elements = static_cast<std::size_t>(frames) * m_channels;
        m_held.insert(m_held.end(), samples, samples + elements);
        AppendDetectorForm(samples, frames);
        m_framesIn += frames;
        if (m_framesIn == m_nextRestart && !Restart()) return;
        Emit(m_framesIn - DelayFrames(), out);
        TakeSpansEndedBy(m_framesOut, std::numeric_limits<std::int64_t>::max(), spans);
    }

    void AppendDetectorForm(const Sample* samples, std::int64_t frames) {
        const std::size_t perFrame = DetectorChannels();
        const std::size_t before = m_detectorInput.size();
        m_detectorInput.resize(before + static_cast<std::size_t>(frames) * perFrame);
        const auto to = m_detectorInput.begin() + static_cast<std::ptrdiff_t>(before);
        if (m_channels <= 2) {
            std::transform(samples, samples + static_cast<std::size_t>(frames) * perFrame, to,
                           Traits::ToShort);
            return;
        }
        // More channels than the detector takes are mixed, as the decoder does with such files.
        for (std::size_t f = 0; f < static_cast<std::size_t>(frames); ++f) {
            double sum = 0.0;
            for (std::size_t c = 0; c < m_channels; ++c) sum += Traits::ToShort(samples[f * m_channels + c]);
            *(to + static_cast<std::ptrdiff_t>(f)) =
                redaction::ClipToShort(std::nearbyint(sum / static_cast<double>(m_channels)));
        }
    }

    // The detector hears its segment in one block (a detector in literal mode, like the
    // component, finds fewer keys in short blocks) and then ends it, reporting every press it
    // holds, even one still sounding.
    bool EndSegment() {
        m_presses.clear();
        if (!m_detectorInput.empty() &&
            !Check(m_detector->Push(m_detectorInput.data(), m_detectorInput.size(), m_presses))) {
            return false;
        }
        if (!Check(m_detector->Finish(m_presses))) return false;
        Book();
        return true;
    }

    // A new detector begins the overlap before the restart, so that a press the old one heard
    // only the start of is heard by the new one from at least an overlap before the cut.
    bool Restart() {
        if (!EndSegment()) return false;
        const auto overlap = static_cast<std::size_t>(m_settings.overlapFrames) * DetectorChannels();
        if (StartDetector(m_framesIn - m_settings.overlapFrames) != RedactorStatus::Ok) {
            Fail(RedactorStatus::DetectorFailed);
            return false;
        }
        m_presses.clear();
        if (overlap > 0 &&
            !Check(m_detector->Push(m_detectorInput.data() + (m_detectorInput.size() - overlap), overlap,
                                    m_presses))) {
            return false;
        }
        Book();
        m_detectorInput.clear();
        m_nextRestart += m_settings.segmentFrames;
        return true;
    }

    // The channels a press is replaced on: those it was heard on, and the other one of a stereo
    // stream too where that holds the key's tones as a good part of its energy.
    std::uint32_t ChannelsOf(const KeyPress& press) {
        if (m_books.size() != 2 || press.channelMask == 3u) return press.channelMask;
        const std::size_t other = press.channelMask == 1u ? 1 : 0;
        const std::int64_t first = std::max(m_framesOut, m_segmentStart + press.startFrame);
        const std::int64_t end = std::min(m_framesIn, m_segmentStart + press.endFrame);
        m_otherChannel.clear();
        for (std::int64_t f = first; f < end; ++f) {
            const auto at = static_cast<std::size_t>(f - m_framesOut) * m_channels + other;
            m_otherChannel.push_back(Traits::ToUnit(m_held[at]));
        }
        const bool carries =
            m_toneShare.Of(m_otherChannel, m_settings.rate, press.code) >= redaction::kOtherChannelKeyShare;
        return carries ? 3u : press.channelMask;
    }

    // Each press goes to the books of the channels it is replaced on (to the one book of all).
    void Book() {
        for (const KeyPress& press : m_presses) {
            const std::uint32_t channels = ChannelsOf(press);
            for (std::size_t b = 0; b < m_books.size(); ++b) {
                if (m_books.size() > 1 && (channels & (1u << b)) == 0) continue;
                m_books[b].AddPress(press.key, m_segmentStart + press.startFrame,
                                    m_segmentStart + press.endFrame, m_framesOut);
            }
        }
    }

    Sample FillValue(std::int64_t frame, std::size_t channel) {
        return Traits::FromUnit(m_fill.Value(frame, static_cast<std::int32_t>(channel)));
    }

    // Lets out every held frame before `until`, filling on each channel those inside a span of
    // its book.
    void Emit(std::int64_t until, std::vector<Sample>& out) {
        if (until <= m_framesOut) return;
        std::size_t head = 0;  // element in m_held of frame m_framesOut
        m_inside.assign(m_books.size(), false);
        while (m_framesOut < until) {
            // Up to the next frame where a book's span begins or ends.
            std::int64_t runEnd = until;
            bool anyInside = false;
            for (std::size_t b = 0; b < m_books.size(); ++b) {
                const RedactedSpan* span = m_books[b].SpanAtOrAfter(m_framesOut);
                m_inside[b] = span != nullptr && span->startFrame <= m_framesOut;
                anyInside = anyInside || m_inside[b];
                if (span != nullptr)
                    runEnd = std::min(runEnd, m_inside[b] ? span->endFrame : span->startFrame);
            }
            const std::size_t elements = static_cast<std::size_t>(runEnd - m_framesOut) * m_channels;
            const auto from = m_held.begin() + static_cast<std::ptrdiff_t>(head);
            if (!anyInside) {
                out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(elements));
            } else {
                for (std::size_t e = 0; e < elements; ++e) {
                    const std::size_t c = e % m_channels;
                    const bool filled = m_inside[m_books.size() == 1 ? 0 : c];
                    out.push_back(filled
                                      ? FillValue(m_framesOut + static_cast<std::int64_t>(e / m_channels), c)
                                      : *(from + static_cast<std::ptrdiff_t>(e)));
                }
            }
            if (m_fill.Listens()) {
                for (std::size_t e = 0; e < elements; ++e) {
                    const std::size_t c = e % m_channels;
                    if (m_inside[m_books.size() == 1 ? 0 : c]) continue;
                    m_fill.Listen(static_cast<std::int32_t>(c),
                                  Traits::ToUnit(*(from + static_cast<std::ptrdiff_t>(e))));
                }
            }
            head += elements;
            m_framesOut = runEnd;
        }
        m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(head));
    }

    RedactorSettings m_settings;
    std::size_t m_channels;
    DetectorSettings m_detectorSettings;
    RedactorStatus m_status = RedactorStatus::Ok;
    std::unique_ptr<KeyDetector> m_detector;
    std::int64_t m_segmentStart = 0;  // the stream frame of the detector's first frame
    std::int64_t m_nextRestart = 0;
    std::vector<redaction::SpanBook> m_books;  // one per channel heard on its own, or one for all
    std::vector<bool> m_inside;                // Emit's: whether each book's span covers the frame
    redaction::ToneShare m_toneShare;
    std::vector<double> m_otherChannel;
    redaction::FillSource m_fill;
    std::vector<Sample> m_held;                 // frames m_framesOut .. m_framesIn, interleaved
    std::vector<Sample> m_carry;                // the elements of a frame not yet complete
    std::vector<std::int16_t> m_detectorInput;  // the segment so far, as the detector hears it
    std::vector<KeyPress> m_presses;
    std::int64_t m_framesIn = 0;
    std::int64_t m_framesOut = 0;
    bool m_finished = false;
};

template <typename Sample>
Redactor<Sample>::Redactor(const RedactorSettings& settings) noexcept {
    try {
        m_impl = std::make_unique<Impl>(settings);
    } catch (const std::bad_alloc&) {
        m_impl.reset();
    }
}

template <typename Sample>
Redactor<Sample>::~Redactor() = default;
template <typename Sample>
Redactor<Sample>::Redactor(Redactor&&) noexcept = default;
template <typename Sample>
Redactor<Sample>& Redactor<Sample>::operator=(Redactor&&) noexcept = default;

template <typename Sample>
RedactorStatus Redactor<Sample>::Status() const noexcept {
    return m_impl ? m_impl->Status() : RedactorStatus::OutOfMemory;
}

template <typename Sample>
const RedactorSettings& Redactor<Sample>::Settings() const noexcept {
    static const RedactorSettings kNone{};
    return m_impl ? m_impl->Settings() : kNone;
}

template <typename Sample>
std::int64_t Redactor<Sample>::DelayFrames() const noexcept {
    return m_impl ? m_impl->DelayFrames() : 0;
}

template <typename Sample>
RedactorStatus Redactor<Sample>::Push(const Sample* samples, std::size_t count, std::vector<Sample>& out,
                                      std::vector<RedactedSpan>& spans) noexcept {
    if (!m_impl) return RedactorStatus::OutOfMemory;
    try {
        return m_impl->Push(samples, count, out, spans);
    } catch (const std::bad_alloc&) {
        return m_impl->Fail(RedactorStatus::OutOfMemory);
    }
}

template <typename Sample>
RedactorStatus Redactor<Sample>::Finish(std::vector<Sample>& out, std::vector<RedactedSpan>& spans) noexcept {
    if (!m_impl) return RedactorStatus::OutOfMemory;
    try {
        return m_impl->Finish(out, spans);
    } catch (const std::bad_alloc&) {
        return m_impl->Fail(RedactorStatus::OutOfMemory);
    }
}

template class Redactor<std::int16_t>;
template class Redactor<std::int32_t>;
template class Redactor<float>;
template class Redactor<double>;

}  // namespace dtmf
