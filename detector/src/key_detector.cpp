/*
 * Puts one interface in front of the two detection modes. The constructor checks the settings and
 * builds the chosen mode inside Impl; later calls go through Status first and reach the mode only
 * when it is Ok. Failures come back as a status or a zero, so a caller can construct first and ask
 * afterwards.
 */
#include "dtmf/key_detector.h"

#include <new>

#include "literal/literal_detector.h"
#include "common/mode_detector.h"
#include "verified/input_rate/input_rate_detector.h"

namespace dtmf {

const char* DescribeStatus(DetectorStatus status) noexcept {
    switch (status) {
        case DetectorStatus::Ok:
            return "ok";
        case DetectorStatus::InvalidSettings:
            return "invalid settings (rate or channels)";
        case DetectorStatus::TooLarge:
            return "block too large";
        case DetectorStatus::OutOfMemory:
            return "out of memory";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unknown status";
}

// The status turns Ok only after the mode has been built, so Ok implies that the mode pointer is
// not null; the forwarding calls depend on this order.
class KeyDetector::Impl {
public:
    explicit Impl(const DetectorSettings& settings) : settings(settings) {
        if (settings.channels != 1 && settings.channels != 2) return;
        if (settings.rate < 1) return;
        if (settings.mode == DetectorMode::Verified && settings.rate > kMaxInputRate) return;
        if (settings.mode == DetectorMode::Literal) {
            // Gets the member, not the const parameter of the same name: the literal detector
            // writes back the quality and threshold it settled on, and Settings() then shows them.
            mode = std::make_unique<detail::LiteralDetector>(this->settings);
        } else {
            mode = std::make_unique<detail::InputRateDetector>(this->settings);
        }
        status = DetectorStatus::Ok;
    }

    DetectorSettings settings;
    DetectorStatus status = DetectorStatus::InvalidSettings;
    std::unique_ptr<detail::ModeDetector> mode;
};

KeyDetector::KeyDetector(const DetectorSettings& settings) noexcept {
    try {
        m_impl = std::make_unique<Impl>(settings);
    } catch (const std::bad_alloc&) {
        m_impl.reset();
    }
}

// Defaulted here, where Impl is a complete type, because deleting an Impl needs its definition.
KeyDetector::~KeyDetector() = default;
KeyDetector::KeyDetector(KeyDetector&&) noexcept = default;
KeyDetector& KeyDetector::operator=(KeyDetector&&) noexcept = default;

DetectorStatus KeyDetector::Status() const noexcept {
    // There is no Impl after a failed allocation or once this object has been moved from.
    if (!m_impl) return DetectorStatus::InvalidSettings;
    return m_impl->status;
}

const DetectorSettings& KeyDetector::Settings() const noexcept {
    // Static, so that the returned reference outlives the call.
    static const DetectorSettings kNone{};
    return m_impl ? m_impl->settings : kNone;
}

DetectorStatus KeyDetector::Push(const std::int16_t* samples, std::size_t count,
                                 std::vector<KeyPress>& completed) noexcept {
    if (Status() != DetectorStatus::Ok) return Status();
    return m_impl->mode->Push(samples, count, completed);
}

DetectorStatus KeyDetector::Finish(std::vector<KeyPress>& completed) noexcept {
    if (Status() != DetectorStatus::Ok) return Status();
    return m_impl->mode->Finish(completed);
}

std::int64_t KeyDetector::FramesPushed() const noexcept {
    return Status() == DetectorStatus::Ok ? m_impl->mode->FramesPushed() : 0;
}

std::int64_t KeyDetector::MaxDelayFrames() const noexcept {
    return Status() == DetectorStatus::Ok ? m_impl->mode->MaxDelayFrames() : 0;
}

}  // namespace dtmf
