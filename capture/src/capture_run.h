// One pass over a capture, streams decoded as their packets come; with a sink factory each
// stream also tells a sink of its own what it plays.
#pragma once

#include "capture/capture_decoder.h"
#include "pcap_reader.h"
#include "stream_sink.h"

namespace dtmf::capture {

CaptureResult ReadCapture(PcapReader& reader, const CaptureSettings& settings, StreamSinkFactory* sinks);

}  // namespace dtmf::capture
