// `dtmf2 redact` on pcap and pcapng captures: each written to -o OUT with the keys taken out of
// its G.711 streams and telephone events, every other packet as it was.
#pragma once

#include "options.h"

namespace dtmf2 {

// Redacts every input as a capture; a recording among them fails with a message. Returns the
// exit status.
int RedactCaptures(const RedactOptions& options);

}  // namespace dtmf2
