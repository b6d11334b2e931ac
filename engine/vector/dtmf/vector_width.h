// Which vector instructions the engine's fast paths use. The choice is made once from
// what the processor offers; every width gives the same bits, so tests narrow it to
// check each path against the others on one machine.
#pragma once

namespace dtmf {
namespace detail {

enum class VectorWidth {
    Baseline,  // what the build targets: SSE2 on x86, plain scalar code elsewhere
    Avx2,      // 256-bit AVX2, chosen at run time where the processor and system support it
};

// The widest width this processor, system and build support.
VectorWidth WidestVectorWidth() noexcept;

// The width the fast paths use now; the widest unless narrowed.
VectorWidth ActiveVectorWidth() noexcept;

// Narrows (or widens back) the width for the whole process; a width beyond the
// widest supported one is taken as the widest. For tests and benchmarks.
void SetVectorWidth(VectorWidth width) noexcept;

}  // namespace detail
}  // namespace dtmf
