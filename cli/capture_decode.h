// `dtmf2 decode` on pcap and pcapng captures, told from recordings by their first bytes.
#pragma once

#include <string>
#include <vector>

#include "dtmf/key_detector.h"
#include "options.h"

namespace dtmf2 {

// Whether the file begins as a pcap or pcapng capture does (false for one that cannot be read).
bool IsCaptureFile(const std::string& path);
bool AnyCaptureFile(const std::vector<std::string>& paths);

// Decodes every input as a capture, one after the other; a recording among them fails with a
// message. `detector`: decode's detector settings, the rate each stream's own. Returns the exit
// status.
int DecodeCaptures(const DecodeOptions& options, const dtmf::DetectorSettings& detector);

}  // namespace dtmf2
