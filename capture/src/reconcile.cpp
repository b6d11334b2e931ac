#include "reconcile.h"

#include <algorithm>
#include <cmath>

namespace dtmf::capture {
namespace {

// A press and an event this far apart still belong together: the sender's tone generator and
// its event clock need not start on the same packet.
constexpr double kMatchSlackSeconds = 0.1;
// An event whose packets were all lost after the first has no duration; it still lasts a packet.
constexpr double kShortestEventSeconds = 0.02;

bool Overlap(const InbandKey& key, const EventPress& event) {
    const double eventEnd = event.start + std::max(event.duration, kShortestEventSeconds);
    return key.start < eventEnd + kMatchSlackSeconds && key.end > event.start - kMatchSlackSeconds;
}

double StartOf(const Disagreement& d) {
    return d.kind == Mismatch::TonesWithoutEvent ? d.toneStart : d.eventStart;
}

}  // namespace

std::vector<Disagreement> Reconcile(const std::vector<InbandKey>& keys, const std::vector<EventPress>& events,
                                    bool eventsExpected, double maxStartApartSeconds) {
    std::vector<Disagreement> found;
    std::vector<bool> keyMatched(keys.size(), false);
    for (const EventPress& event : events) {
        if (event.key == '?') continue;  // flash and the line's tones have no key to hear
        // The overlapping press of the same key, else the nearest overlapping one.
        std::size_t best = keys.size();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keyMatched[i] || !Overlap(keys[i], event)) continue;
            if (best == keys.size()) {
                best = i;
                continue;
            }
            const bool same = keys[i].key == event.key;
            const bool bestSame = keys[best].key == event.key;
            if ((same && !bestSame) || (same == bestSame && std::fabs(keys[i].start - event.start) <
                                                                std::fabs(keys[best].start - event.start))) {
                best = i;
            }
        }
        Disagreement d;
        d.eventKey = event.key;
        d.eventStart = event.start;
        if (best == keys.size()) {
            d.kind = Mismatch::EventWithoutTones;
            found.push_back(d);
            continue;
        }
        keyMatched[best] = true;
        d.toneKey = keys[best].key;
        d.toneStart = keys[best].start;
        if (d.toneKey != d.eventKey) {
            d.kind = Mismatch::DifferentDigit;
            found.push_back(d);
        } else if (std::fabs(d.toneStart - d.eventStart) > maxStartApartSeconds) {
            d.kind = Mismatch::StartApart;
            found.push_back(d);
        }
    }
    if (eventsExpected) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keyMatched[i]) continue;
            Disagreement d;
            d.kind = Mismatch::TonesWithoutEvent;
            d.toneKey = keys[i].key;
            d.toneStart = keys[i].start;
            found.push_back(d);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Disagreement& a, const Disagreement& b) { return StartOf(a) < StartOf(b); });
    return found;
}

}  // namespace dtmf::capture
