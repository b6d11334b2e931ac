// The bank's passes in portable code, for a build without vector code.
#include <algorithm>
#include <cstddef>

#include "goertzel_passes.h"

#if !DTMF_HAVE_SSE2
namespace dtmf::detail::scalar {
namespace {

// Passes of as many recurrences as stay in registers.
constexpr std::size_t kScalarLanes = 8;

void BlockScalar(const double* x, std::size_t count, const double* c, double* s1Out, double* s2Out) {
    double s1[kScalarLanes] = {};
    double s2[kScalarLanes] = {};
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t lane = 0; lane < kScalarLanes; ++lane) {
            const double s0 = x[i] + c[lane] * s1[lane] - s2[lane];
            s2[lane] = s1[lane];
            s1[lane] = s0;
        }
    }
    std::copy(s1, s1 + kScalarLanes, s1Out);
    std::copy(s2, s2 + kScalarLanes, s2Out);
}

}  // namespace

GoertzelPass NextPass(std::size_t left) {
    (void)left;
    return {kScalarLanes, BlockScalar};
}

}  // namespace dtmf::detail::scalar
#endif
