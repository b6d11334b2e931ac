// Presses heard in a stream's audio against its telephone-event presses: each matched with the
// one it overlaps, and every press left alone or matched with a difference listed.
#pragma once

#include <vector>

#include "capture/capture_result.h"

namespace dtmf::capture {

// `eventsExpected`: the stream carries or was offered telephone-event, so a press in its audio
// without an event is a disagreement; in a stream that has no events that is how keys travel.
std::vector<Disagreement> Reconcile(const std::vector<InbandKey>& keys, const std::vector<EventPress>& events,
                                    bool eventsExpected, double maxStartApartSeconds);

}  // namespace dtmf::capture
