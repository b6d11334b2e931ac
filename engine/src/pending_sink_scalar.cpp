// The pending samples from converted values, one value at a time: the whole work where the
// build has no vector code, and the values the vector loops leave over.
#include <cstdint>

#include "pending_sink.h"

namespace dtmf {
namespace detail {
namespace scalar {

void WidenMono(const std::int16_t* values, std::int32_t count, float* out) noexcept {
    for (std::int32_t i = 0; i < count; ++i) out[i] = values[i];
}

void FoldStereo(const std::int16_t* values, std::int32_t frames, float* out) noexcept {
    constexpr std::int32_t kStereo = PendingSink::kStereo;
    for (std::int32_t i = 0; i < frames; ++i) {
        const double left = values[kStereo * i];
        const double right = values[kStereo * i + 1];
        out[i] = static_cast<float>((left + right) / kStereo);
    }
}

}  // namespace scalar
}  // namespace detail
}  // namespace dtmf
