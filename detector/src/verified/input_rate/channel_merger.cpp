/*
 * Joins what several channels heard of one key press into a single press. Add files decided
 * presses into a pending list sorted by deciding window, then start frame, then channel. Release
 * takes presses off the front once their link has run out and folds matching later entries into
 * them, so it relies on that order.
 */
#include "channel_merger.h"

#include <algorithm>

namespace dtmf::detail {
namespace {

bool ReleasedBefore(const DecidedPress& a, const DecidedPress& b) {
    if (a.decided != b.decided) return a.decided < b.decided;
    if (a.press.startFrame != b.press.startFrame) return a.press.startFrame < b.press.startFrame;
    return a.press.channel < b.press.channel;
}

bool Overlap(const KeyPress& a, const KeyPress& b) {
    return a.code == b.code && a.startFrame < b.endFrame && b.startFrame < a.endFrame;
}

}  // namespace

void ChannelMerger::Add(std::vector<DecidedPress>& decided) {
    for (const DecidedPress& press : decided) {
        m_pending.insert(std::upper_bound(m_pending.begin(), m_pending.end(), press, ReleasedBefore), press);
    }
    decided.clear();
}

void ChannelMerger::Release(std::int64_t windowsDone, bool all, std::vector<KeyPress>& completed) {
    while (!m_pending.empty()) {
        const DecidedPress first = m_pending.front();
        // Windows before windowsDone are taken, so the last linkable window must lie below it:
        // decided in window 100 with a link of 20, a press waits at 120 and leaves at 121.
        if (!all && first.decided + m_link >= windowsDone) return;
        m_pending.erase(m_pending.begin());
        KeyPress press = first.press;
        float loudest = first.press.rowLevelDb + first.press.columnLevelDb;
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            // One press per channel: the mask so far holds the first press's channel too.
            const bool linked = it->decided <= first.decided + m_link &&
                                (press.channelMask & it->press.channelMask) == 0 &&
                                Overlap(first.press, it->press);
            if (!linked) {
                ++it;
                continue;
            }
            const std::uint32_t mask = press.channelMask | it->press.channelMask;
            const float level = it->press.rowLevelDb + it->press.columnLevelDb;
            // On equal levels the press earlier in release order stays.
            if (level > loudest) {
                loudest = level;
                press = it->press;
            }
            press.channelMask = mask;
            it = m_pending.erase(it);
        }
        completed.push_back(press);
    }
}

}  // namespace dtmf::detail
