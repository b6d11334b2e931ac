// Which vector code this build contains. SSE2 is the build's own baseline on x86;
// AVX2 code is compiled alongside it, for functions marked DTMF_TARGET_AVX2, and only
// runs where the processor has it (vector_width.h).
#pragma once

#if !defined(DTMF_NO_SIMD) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define DTMF_HAVE_SSE2 1
#include <emmintrin.h>
#else
#define DTMF_HAVE_SSE2 0
#endif

#if DTMF_HAVE_SSE2 && !defined(DTMF_NO_AVX2) && (defined(__GNUC__) || defined(__clang__) || defined(_MSC_VER))
#define DTMF_HAVE_AVX2 1
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
// The compiler takes AVX2 intrinsics in any function.
#define DTMF_TARGET_AVX2
#else
#define DTMF_TARGET_AVX2 __attribute__((target("avx2")))
#endif
#else
#define DTMF_HAVE_AVX2 0
#endif
