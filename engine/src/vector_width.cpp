// The one place that asks the processor what it supports.
#include "dtmf/vector_width.h"

#include <atomic>

#include "dtmf/simd_targets.h"

#if DTMF_HAVE_AVX2 && defined(_MSC_VER)
#include <immintrin.h>
#include <intrin.h>
#endif

namespace dtmf {
namespace detail {
namespace {

bool ProcessorRunsAvx2() noexcept {
#if DTMF_HAVE_AVX2 && defined(_MSC_VER)
    int info[4] = {0, 0, 0, 0};
    __cpuid(info, 0);
    if (info[0] < 7) return false;
    __cpuid(info, 1);
    const bool osSavesVectors = (info[2] & (1 << 27)) != 0;
    const bool avx = (info[2] & (1 << 28)) != 0;
    if (!osSavesVectors || !avx) return false;
    // The system must save the 256-bit registers on a context switch.
    constexpr unsigned long long kSseAndAvxState = 0x6;
    if ((_xgetbv(0) & kSseAndAvxState) != kSseAndAvxState) return false;
    __cpuidex(info, 7, 0);
    return (info[1] & (1 << 5)) != 0;
#elif DTMF_HAVE_AVX2
    // The compiler's check covers the system's support for the 256-bit registers too.
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

std::atomic<VectorWidth>& Active() noexcept {
    static std::atomic<VectorWidth> active{WidestVectorWidth()};
    return active;
}

}  // namespace

VectorWidth WidestVectorWidth() noexcept {
    static const VectorWidth widest = ProcessorRunsAvx2() ? VectorWidth::Avx2 : VectorWidth::Baseline;
    return widest;
}

VectorWidth ActiveVectorWidth() noexcept { return Active().load(std::memory_order_relaxed); }

void SetVectorWidth(VectorWidth width) noexcept {
    const VectorWidth widest = WidestVectorWidth();
    Active().store(width == VectorWidth::Avx2 ? widest : width, std::memory_order_relaxed);
}

}  // namespace detail
}  // namespace dtmf
