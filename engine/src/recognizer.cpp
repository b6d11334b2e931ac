/*
 * Keeps the recognition core behind a private object to which the public calls are handed on. Keys
 * come back the other way: the core's hook fires inside a push or a stop, on the caller's thread,
 * and passes the code and the span of its run to the stored handler.
 */
#include "dtmf/recognizer.h"

#include <utility>

#include "dtmf/recognizer_core.h"

namespace dtmf {

class Recognizer::Impl {
public:
    Impl() {
        // The hook captures this object's address, so an Impl must stay where it was built.
        core.OnRecognize = [this](SymbolCode code) {
            // Held by a copy for the length of the call, so that a handler replacing
            // itself does not destroy the function that is running.
            const std::shared_ptr<const KeyHandler> running = handler;
            if (running) (*running)(code, core.ReportedRun());
        };
    }

    RecognizerCore core;
    std::shared_ptr<const KeyHandler> handler;
};

Recognizer::Recognizer() : m_impl(std::make_unique<Impl>()) {}

Recognizer::~Recognizer() = default;

void Recognizer::SetKeyHandler(KeyHandler handler) {
    if (!handler) {
        // The core goes on recognising without a handler; its notifications end in the hook.
        m_impl->handler.reset();
        return;
    }
    // The new function is built before the assignment, so a failed allocation leaves the former
    // handler in place.
    m_impl->handler = std::make_shared<const KeyHandler>(std::move(handler));
}

void Recognizer::StartRecognize() noexcept { m_impl->core.StartRecognize(); }
void Recognizer::StopRecognize() noexcept { m_impl->core.StopRecognize(); }

void Recognizer::SetFormatArray(std::int32_t rate, std::int32_t channels) noexcept {
    m_impl->core.SetFormatArray(rate, channels);
}

std::int32_t Recognizer::ArrayFrequency() const noexcept { return m_impl->core.ArrayFrequency(); }
std::int32_t Recognizer::ArrayChannels() const noexcept { return m_impl->core.ArrayChannels(); }

void Recognizer::SetRecognitionThreshold(std::int32_t value) noexcept {
    m_impl->core.SetRecognitionThreshold(value);
}

std::int32_t Recognizer::RecognitionThreshold() const noexcept { return m_impl->core.RecognitionThreshold(); }
// The core clamps to 1 to 4 and stores a power of two: 9 becomes 4, kept as 16, which Quality()
// halves four times to get 4 back.
void Recognizer::SetQuality(std::int32_t value) noexcept { m_impl->core.SetQuality(value); }
std::int32_t Recognizer::Quality() const noexcept { return m_impl->core.Quality(); }

PushResult Recognizer::PushBlock(const std::int16_t* samples, std::int32_t count) noexcept {
    return m_impl->core.PushBlock(samples, count);
}

bool Recognizer::IsRecognizing() const noexcept { return m_impl->core.IsRecognizing(); }
SymbolCode Recognizer::LastSymbol() const noexcept { return m_impl->core.LastSymbol(); }
std::int32_t Recognizer::PendingCount() const noexcept { return m_impl->core.PendingCount(); }
// Counted after rate conversion, with a stereo frame as one sample.
std::int64_t Recognizer::StreamLength() const noexcept { return m_impl->core.StreamLength(); }

}  // namespace dtmf
