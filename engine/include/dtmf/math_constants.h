// The one value of pi that the recogniser, the detector and the tone makers share, so that
// every window, filter and tone is computed from the same double.
#pragma once

namespace dtmf {

constexpr double kPi = 3.141592653589793;

}  // namespace dtmf
