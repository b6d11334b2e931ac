// Goertzel recurrences of many frequencies over one segment, all of them in one pass over it.
// Each frequency's recurrence s = x + c s1 - s2 and its power s1^2 + s2^2 - c s1 s2 are evaluated
// in the order written whatever the vector width, so that every width gives the plain loop's bits.
#pragma once

#include <cstddef>
#include <vector>

namespace dtmf::detail {

class GoertzelBank {
public:
    // powers[k]: the power at the frequency whose coefficient (2 cos of its angle per sample) is
    // coefficients[k], over `count` samples from `x`.
    void Powers(const double* x, std::size_t count, const std::vector<double>& coefficients,
                std::vector<double>& powers);

private:
    std::vector<double> m_coefficients;  // padded to whole vectors
    std::vector<double> m_s1;
    std::vector<double> m_s2;
};

}  // namespace dtmf::detail
