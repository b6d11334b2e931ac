// `dtmf2 decode` on packet captures: each capture's RTP streams printed as text, CSV or JSON,
// with the presses in each stream's audio, its telephone events and their disagreements.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "capture/capture_result.h"
#include "options.h"

namespace dtmf2 {

class CapturePrinter {
public:
    virtual ~CapturePrinter() = default;
    virtual void Begin() {}
    // One capture read (whole or up to its error in result.error).
    virtual void Capture(const std::string& name, const dtmf::capture::CaptureResult& result) = 0;
    virtual void End() {}
};

// `showNames`: text lines start with the capture's name (when there are several inputs).
std::unique_ptr<CapturePrinter> MakeCapturePrinter(OutputFormat format, bool events, bool showNames,
                                                   std::FILE* out);

}  // namespace dtmf2
