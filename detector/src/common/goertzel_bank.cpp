/*
 * Finds the power of one segment at many frequencies. The coefficients are split into passes, each
 * run over the whole segment by the widest instruction set available. Each pass leaves its last
 * two recurrence values in the bank's arrays, and the powers are formed from those.
 */
#include "goertzel_bank.h"

#include <algorithm>

#include "dtmf/simd_targets.h"
#include "dtmf/vector_width.h"
#include "goertzel_passes.h"

namespace dtmf::detail {
namespace {

GoertzelPass NextPass(std::size_t left) {
#if DTMF_HAVE_AVX2
    // Checked at run time, since a build with AVX2 code may run without using it.
    if (ActiveVectorWidth() == VectorWidth::Avx2) return avx2::NextPass(left);
#endif
#if DTMF_HAVE_SSE2
    return sse2::NextPass(left);
#else
    return scalar::NextPass(left);
#endif
}

}  // namespace

void GoertzelBank::Powers(const double* x, std::size_t count, const std::vector<double>& coefficients,
                          std::vector<double>& powers) {
    const std::size_t lanes = coefficients.size();
    // Room for the widest pass past the last lane; the lanes padded with zeros are dropped.
    m_coefficients.assign(lanes + 32, 0.0);
    std::copy(coefficients.begin(), coefficients.end(), m_coefficients.begin());
    m_s1.resize(m_coefficients.size());
    m_s2.resize(m_coefficients.size());
    // With AVX2, 13 lanes take one pass of 16, so done ends past lanes.
    for (std::size_t done = 0; done < lanes;) {
        const GoertzelPass pass = NextPass(lanes - done);
        pass.run(x, count, m_coefficients.data() + done, m_s1.data() + done, m_s2.data() + done);
        done += pass.lanes;
    }
    powers.resize(lanes);
    for (std::size_t k = 0; k < lanes; ++k) {
        const double c = coefficients[k];
        powers[k] = m_s1[k] * m_s1[k] + m_s2[k] * m_s2[k] - c * m_s1[k] * m_s2[k];
    }
}

}  // namespace dtmf::detail
