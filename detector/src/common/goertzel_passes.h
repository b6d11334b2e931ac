// The passes of a Goertzel bank, one set per instruction set and each set in a file of its
// own: goertzel_bank_scalar.cpp for a build without vector code, goertzel_bank_sse2.cpp for
// the x86 baseline, goertzel_bank_avx2.cpp for processors with AVX2. goertzel_bank.cpp
// chooses the set. Every lane runs its recurrence in the order written, at any width.
#pragma once

#include <cstddef>

#include "dtmf/simd_targets.h"

namespace dtmf::detail {

// The lanes of one pass, and the pass's recurrences run over the segment.
struct GoertzelPass {
    std::size_t lanes;
    void (*run)(const double*, std::size_t, const double*, double*, double*);
};

#if !DTMF_HAVE_SSE2
namespace scalar {
// The pass for the next of `left` lanes still to run.
GoertzelPass NextPass(std::size_t left);
}  // namespace scalar
#endif

#if DTMF_HAVE_SSE2
namespace sse2 {
GoertzelPass NextPass(std::size_t left);
}  // namespace sse2
#endif

#if DTMF_HAVE_AVX2
namespace avx2 {
GoertzelPass NextPass(std::size_t left);
}  // namespace avx2
#endif

}  // namespace dtmf::detail
