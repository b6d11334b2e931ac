// Whether this build runs under AddressSanitizer, which reserves far more address space than any
// limit a test could set, so that tests limiting it must be left out.
#pragma once

#include <cstdint>

#include "tool_process.h"

namespace cli_test {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif
#else
constexpr bool kAddressSanitized = false;
#endif

// A child limited to this much address space; none under AddressSanitizer.
inline ToolSetup AddressSpaceLimit(std::uint64_t bytes) {
    ToolSetup setup;
    if (!kAddressSanitized) setup.limits.push_back({RLIMIT_AS, bytes});
    return setup;
}

}  // namespace cli_test
