// Keyword values out of range become ValueError, worded alike across the module.
#pragma once

#include <cstdint>

namespace dtmf_python {

// Raises ValueError "NAME must be from LOW to HIGH, not VALUE".
void CheckRange(const char* name, std::int64_t value, std::int64_t low, std::int64_t high);
// The same for a number, printed as Python prints a float; NaN is out of every range.
void CheckRange(const char* name, double value, double low, double high);

}  // namespace dtmf_python
