// One decoded key press and where it lay in the input.
#pragma once

namespace dtmf2 {

struct KeyEvent {
    char key = '?';
    double start = 0.0;  // seconds from the first input sample
    double end = 0.0;
    // The detector's measures of the press (verified mode; 0 in literal mode): levels of the two
    // tones in dB relative to 16-bit full scale and the share of the band energy at them.
    float rowLevelDb = 0.0f;
    float columnLevelDb = 0.0f;
    float confidence = 0.0f;
};

}  // namespace dtmf2
