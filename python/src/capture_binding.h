// dtmf.decode_capture, and dtmf.decode on a capture: the RTP streams of a pcap or pcapng file,
// each with its presses, telephone events and disagreements, as `dtmf2 decode` gives them.
#pragma once

#include <pybind11/pybind11.h>

#include "decode_input.h"
#include "dtmf/key_detector.h"

namespace dtmf_python {

void BindCapture(pybind11::module_& module);

// Whether the input begins as a pcap or pcapng capture does.
bool IsCapture(const Input& input);

// Decodes the input as a capture; raises OSError (with `partial`) as dtmf.decode does.
pybind11::object DecodeCaptureInput(const Input& input, const dtmf::DetectorSettings& detector,
                                    const pybind11::object& rtpPorts, const pybind11::object& rtpPayloads);

}  // namespace dtmf_python
