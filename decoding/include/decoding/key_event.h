// One decoded key press and where it lay in the input, as the tool and the Python module report
// it.
#pragma once

#include <cstdint>
#include <vector>

#include "dtmf/key_detector.h"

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
    // Where the press was heard, the input's channels counted from 0: `channel` where its tones
    // were loudest, and bit c of `channelMask` for each channel firstChannel + c it was heard on.
    // The detector hears what it is given from the input's channel `firstChannel` on: a channel
    // picked alone (--channel N) is channel N - 1, heard as mono.
    std::int32_t channel = 0;
    std::uint32_t channelMask = 1;
    std::int32_t firstChannel = 0;
    // How many channels the detector told apart: 2 for stereo in the default mode, 1 where it
    // heard one signal (mono, a channel picked alone, the channels mixed, --literal).
    std::int32_t channelsApart = 1;
};

// The input's channels (from 0, ascending) the press was heard on; `channel` always among them.
inline std::vector<std::int32_t> HeardOn(const KeyEvent& event) {
    std::vector<std::int32_t> channels;
    const std::int32_t own = event.channel - event.firstChannel;
    for (std::int32_t bit = 0; bit < 32; ++bit) {
        if (bit == own || ((event.channelMask >> bit) & 1u) != 0)
            channels.push_back(event.firstChannel + bit);
    }
    return channels;
}

// How the detector's channels lie among the input's: the input's channel its first one is, and
// how many it tells apart.
struct ChannelLayout {
    std::int32_t first = 0;
    std::int32_t apart = 1;
};

// The layout of a detector with `settings` that hears the input's channel `pickedChannel` (from
// 1) alone, or, for 0, the input's channels as they are or mixed.
inline ChannelLayout LayoutOf(const dtmf::DetectorSettings& settings, std::int32_t pickedChannel) {
    ChannelLayout layout;
    layout.first = pickedChannel > 0 ? pickedChannel - 1 : 0;
    const bool heardApart = settings.mode == dtmf::DetectorMode::Verified && !settings.mixChannels;
    layout.apart = heardApart ? settings.channels : 1;
    return layout;
}

// The one place a detector's press becomes an event, so that every report of it agrees.
inline KeyEvent EventOf(const dtmf::KeyPress& press, const ChannelLayout& layout) {
    KeyEvent event;
    event.key = press.key;
    event.start = press.startSeconds;
    event.end = press.endSeconds;
    event.rowLevelDb = press.rowLevelDb;
    event.columnLevelDb = press.columnLevelDb;
    event.confidence = press.confidence;
    event.channel = layout.first + press.channel;
    event.channelMask = press.channelMask;
    event.firstChannel = layout.first;
    event.channelsApart = layout.apart;
    return event;
}

}  // namespace dtmf2
