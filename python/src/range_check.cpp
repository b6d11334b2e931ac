/*
 * Compares a keyword's value with inclusive bounds and throws a ValueError that states both, with
 * one overload for integers and one for doubles.
 */
#include "range_check.h"

#include <pybind11/pybind11.h>

#include <string>

namespace py = pybind11;

namespace dtmf_python {
namespace {

// std::to_string would print 0.5 as 0.500000.
std::string Number(double value) { return py::str(py::float_(value)).cast<std::string>(); }

}  // namespace

void CheckRange(const char* name, std::int64_t value, std::int64_t low, std::int64_t high) {
    if (value < low || value > high) {
        throw py::value_error(std::string(name) + " must be from " + std::to_string(low) + " to " +
                              std::to_string(high) + ", not " + std::to_string(value));
    }
}

void CheckRange(const char* name, double value, double low, double high) {
    // Comparisons with NaN are false, so this negated form catches it where testing value < low ||
    // value > high would not.
    if (!(value >= low && value <= high)) {
        throw py::value_error(std::string(name) + " must be from " + Number(low) + " to " + Number(high) +
                              ", not " + Number(value));
    }
}

}  // namespace dtmf_python
