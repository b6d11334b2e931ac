// The spans a redactor will replace: presses widened by the margin, merged where they touch,
// kept in stream order until the output has passed them.
#pragma once

#include <cstdint>
#include <vector>

#include "dtmf/redactor.h"

namespace dtmf {
namespace redaction {

class SpanBook {
public:
    // `samePressGapFrames`: pieces of one key closer than this are one press (a press reported in
    // pieces by detectors restarted inside it); farther apart they are presses of their own.
    // `channelMask`: the channels the book's spans are replaced on.
    SpanBook(std::int64_t marginFrames, std::int64_t samePressGapFrames, std::uint32_t channelMask) noexcept
        : m_margin(marginFrames), m_samePressGap(samePressGapFrames), m_channelMask(channelMask) {}

    // Frames before `firstOpenFrame` have left the redactor: a press cannot reach back into them.
    void AddPress(char key, std::int64_t startFrame, std::int64_t endFrame, std::int64_t firstOpenFrame);

    // The span that covers `frame`, or the first one after it; null when there is none.
    const RedactedSpan* SpanAtOrAfter(std::int64_t frame) const noexcept;

    // Moves the spans that end at or before `frame` to `done`, cutting any that reach past
    // `clipFrame` back to it.
    void TakeEndedBy(std::int64_t frame, std::int64_t clipFrame, std::vector<RedactedSpan>& done);

private:
    struct Press {
        char key;
        std::int64_t start;
        std::int64_t end;
    };
    struct Span {
        RedactedSpan span;
        std::vector<Press> presses;  // in order of start
    };

    static void AddPiece(std::vector<Press>& presses, const Press& piece, std::int64_t samePressGap);
    static std::string KeysOf(const std::vector<Press>& presses);

    std::int64_t m_margin;
    std::int64_t m_samePressGap;
    std::uint32_t m_channelMask;
    std::vector<Span> m_spans;  // in stream order, apart from each other
};

}  // namespace redaction
}  // namespace dtmf
