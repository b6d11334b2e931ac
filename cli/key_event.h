// One decoded key press and where it lay in the input.
#pragma once

namespace dtmf2 {

struct KeyEvent {
    char key = '?';
    double start = 0.0;  // seconds from the first input sample
    double end = 0.0;
};

}  // namespace dtmf2
