/*
 * Decodes the file once per reading and stops at the first press or read failure, which it returns
 * as text. An empty string therefore means that both readings finished without either.
 */
#include "redact_verify.h"

#include <cstdio>

#include "audio/audio_input.h"
#include "decoding/decoder.h"
#include "dtmf/redactor.h"
#include "options.h"

namespace dtmf2 {
namespace {

struct Reading {
    const char* name;
    DecodeSettings settings;
};

// Redaction's detector at its defaults, whatever the options of the run being checked, and the
// recogniser at its finest step.
std::vector<Reading> Readings() {
    Reading redaction{"redaction's detector", {}};
    redaction.settings.detector = dtmf::RedactionDetectorSettings(dtmf::RedactorSettings{});
    Reading literal{"the recogniser at Quality 4", {}};
    literal.settings.detector.mode = dtmf::DetectorMode::Literal;
    literal.settings.detector.quality = 4;
    literal.settings.defaultBlockSeconds = kDefaultFileBlockSeconds;
    return {redaction, literal};
}

}  // namespace

std::string KeyLeftIn(const std::string& path) {
    for (const Reading& reading : Readings()) {
        std::unique_ptr<AudioSource> source;
        try {
            // Opened anew for each reading, since the decode before it has consumed its source.
            source = OpenAudioFile(path, 0);
        } catch (const InputError& error) {
            return std::string("the copy could not be read back (") + error.what() + ")";
        }
        KeyEvent found;
        bool any = false;
        KeyListener listener;
        listener.key = [&](const KeyEvent& event) {
            // Only the first press is kept; later events must not overwrite it.
            if (!any) found = event;
            any = true;
        };
        // Turns false once a press is found, as nothing after it changes the answer.
        listener.heard = [&] { return !any; };
        const DecodeResult result = Decode(*source, reading.settings, listener, nullptr);
        if (any) {
            char where[96];
            // Channels are counted from 0 in the event and from 1 in the message.
            std::snprintf(where, sizeof where, "a %c at %.3f s on channel %d", found.key, found.start,
                          static_cast<int>(found.channel) + 1);
            return std::string(where) + ", found by " + reading.name;
        }
        // Tested after `any`, so a press found before a read error is still reported as a press. A
        // copy read only in part never gives the empty result.
        if (!result.error.empty()) return "the copy could not be read back (" + result.error + ")";
    }
    return "";
}

}  // namespace dtmf2
