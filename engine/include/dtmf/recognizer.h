// The DTMF recogniser for embedders: push blocks of 16-bit samples and receive each key
// press when it ends, with where in the stream the windows that decided it lay.
//
// A Recognizer behaves exactly as the Windows component's object does: the same settings
// and clamping, the same defaults (44100 Hz stereo, Quality kDefaultQuality, threshold
// kDefaultThreshold, stopped), and the same keys at the same moments for the same blocks.
// It has no locks and is used from one thread at a time; separate recognisers share nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "dtmf/analysis_format.h"
#include "dtmf/recognizer_results.h"
#include "dtmf/recognizer_settings.h"
#include "dtmf/symbol.h"

namespace dtmf {

// Receives one ended key press: its code and the run of windows that decided it. Called
// synchronously from PushBlock or StopRecognize. It may call back into the recogniser
// (push, stop, start, change settings or the handler itself: a new handler takes over from
// the next notification), but must not destroy it. Whatever it throws is dropped, and the
// stream goes on.
using KeyHandler = std::function<void(SymbolCode code, const RunSpan& run)>;

class Recognizer {
public:
    // Throws std::bad_alloc when memory runs out.
    Recognizer();
    ~Recognizer();
    Recognizer(const Recognizer&) = delete;
    Recognizer& operator=(const Recognizer&) = delete;

    // An empty handler drops the notifications; clearing it this way never throws.
    // Otherwise throws std::bad_alloc when memory runs out, keeping the previous handler.
    void SetKeyHandler(KeyHandler handler);

    // Starts with no pending samples; ignored while running.
    void StartRecognize() noexcept;
    // Reports a key still held, then stops; ignored while stopped.
    void StopRecognize() noexcept;
    // Stored as given and applied from the next block; a rate of 0 or below, or a
    // channel count other than 1 and 2, makes PushBlock ignore blocks.
    void SetFormatArray(std::int32_t rate, std::int32_t channels) noexcept;
    std::int32_t ArrayFrequency() const noexcept;
    std::int32_t ArrayChannels() const noexcept;
    // Clamped to kMinThreshold .. kMaxThreshold; applies from the next window.
    void SetRecognitionThreshold(std::int32_t value) noexcept;
    std::int32_t RecognitionThreshold() const noexcept;
    // Clamped to 1 .. 4; applies from the next block. Windows then step by WindowStep(Quality()).
    void SetQuality(std::int32_t value) noexcept;
    std::int32_t Quality() const noexcept;
    // count elements (stereo: interleaved left, right), only read, never kept. Keys the
    // block completes reach the handler before it returns.
    PushResult PushBlock(const std::int16_t* samples, std::int32_t count) noexcept;

    bool IsRecognizing() const noexcept;
    // The code the last window decided: kNoSymbol while no key is held.
    SymbolCode LastSymbol() const noexcept;
    // Analysis-rate samples kept for the next windows.
    std::int32_t PendingCount() const noexcept;
    // Analysis-rate samples appended since StartRecognize; RunSpan positions count in them.
    std::int64_t StreamLength() const noexcept;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace dtmf
