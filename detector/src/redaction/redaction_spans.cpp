/*
 * Keeps a sorted list of separate spans, each with the presses it was made from. Adding a press
 * widens it by the margin and folds every span it meets into one, rebuilding the key text from the
 * presses. Lookup and removal rely on that order to stop at the first span that does not qualify.
 */
#include "redaction_spans.h"

#include <algorithm>

namespace dtmf {
namespace redaction {

void SpanBook::AddPiece(std::vector<Press>& presses, const Press& piece, std::int64_t samePressGap) {
    Press merged = piece;
    // A piece joins every piece of the same key it overlaps or nearly touches.
    auto it = presses.begin();
    while (it != presses.end()) {
        // With a gap of 96, a 5 at 1000 to 1400 and another at 1450 to 1800 become 1000 to 1800;
        // one starting at 1900 stays separate, since 1900 > 1896.
        const bool joins = it->key == merged.key && it->start <= merged.end + samePressGap &&
                           merged.start <= it->end + samePressGap;
        if (joins) {
            merged.start = std::min(merged.start, it->start);
            merged.end = std::max(merged.end, it->end);
            it = presses.erase(it);
        } else {
            ++it;
        }
    }
    const auto at =
        std::find_if(presses.begin(), presses.end(), [&](const Press& p) { return p.start > merged.start; });
    presses.insert(at, merged);
}

std::string SpanBook::KeysOf(const std::vector<Press>& presses) {
    std::string keys;
    for (const Press& press : presses) keys.push_back(press.key);
    return keys;
}

void SpanBook::AddPress(char key, std::int64_t startFrame, std::int64_t endFrame,
                        std::int64_t firstOpenFrame) {
    Span added;
    added.span.startFrame = std::max({std::int64_t{0}, startFrame - m_margin, firstOpenFrame});
    // A press wholly before firstOpenFrame ends up empty here, not reversed, and is dropped below.
    added.span.endFrame = std::max(added.span.startFrame, endFrame + m_margin);
    added.span.channelMask = m_channelMask;
    // The press keeps its unwidened frames, so the margin cannot make two presses of one key look
    // like one.
    added.presses.push_back(Press{key, startFrame, endFrame});
    if (added.span.endFrame == added.span.startFrame) return;

    // Spans that overlap or touch the new one become part of it.
    auto first = std::find_if(m_spans.begin(), m_spans.end(),
                              [&](const Span& s) { return s.span.endFrame >= added.span.startFrame; });
    auto last = first;
    while (last != m_spans.end() && last->span.startFrame <= added.span.endFrame) {
        added.span.startFrame = std::min(added.span.startFrame, last->span.startFrame);
        added.span.endFrame = std::max(added.span.endFrame, last->span.endFrame);
        for (const Press& press : last->presses) AddPiece(added.presses, press, m_samePressGap);
        ++last;
    }
    added.span.keys = KeysOf(added.presses);
    // erase returns the place after the removed spans, so inserting there keeps stream order, even
    // when nothing was merged.
    first = m_spans.erase(first, last);
    m_spans.insert(first, std::move(added));
}

const RedactedSpan* SpanBook::SpanAtOrAfter(std::int64_t frame) const noexcept {
    for (const Span& s : m_spans) {
        // Ends are exclusive: a span ending at `frame` no longer covers it.
        if (s.span.endFrame > frame) return &s.span;
    }
    return nullptr;
}

void SpanBook::TakeEndedBy(std::int64_t frame, std::int64_t clipFrame, std::vector<RedactedSpan>& done) {
    auto it = m_spans.begin();
    for (; it != m_spans.end(); ++it) {
        RedactedSpan span = it->span;
        span.endFrame = std::min(span.endFrame, clipFrame);
        if (span.endFrame > frame) break;
        // A span starting at or after clipFrame is now empty, so it leaves the book unreported.
        if (span.endFrame > span.startFrame) done.push_back(std::move(span));
    }
    m_spans.erase(m_spans.begin(), it);
}

}  // namespace redaction
}  // namespace dtmf
