// A replacement of the global allocation functions for the engine tests: it counts
// allocations and can be armed to fail one of them, as exhausted memory would.
#pragma once

#include <cstddef>

namespace dtmf {
namespace test {

// Fails the allocation `skip` allocations from now (0: the next one), once.
void FailAllocationAfter(std::size_t skip);
void DisarmAllocationFailure();
// True once an armed failure has happened since it was armed.
bool AllocationFailed();

}  // namespace test
}  // namespace dtmf
