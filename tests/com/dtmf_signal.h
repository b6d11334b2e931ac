// Synthesised touch-tone signals: each key is the sum of its row and column tones
// at the nominal frequencies, followed by silence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dtmf::com::test {

struct ToneTiming {
    int rate = 8000;            // samples per second, mono
    int toneMs = 100;           // length of each key's tone
    int pauseMs = 100;          // silence after each key
    double amplitude = 8000.0;  // peak of each of the two tones
};

// The keys '0'-'9', '*', '#', 'A'-'D' in order; with trailingPause false the last
// key's tone runs to the end of the signal.
std::vector<std::int16_t> KeySequenceSignal(const std::string& keys, const ToneTiming& timing,
                                            bool trailingPause = true);

}  // namespace dtmf::com::test
