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

// Refuses every allocation of more than `bytes` from now on, as a system short of
// memory would; 0 lifts the limit. Each call forgets the sizes refused before it.
void RefuseAllocationsAbove(std::size_t bytes);
// The sizes refused since the limit was set, in order.
std::size_t RefusedCount();
std::size_t FirstRefusedSize();

}  // namespace test
}  // namespace dtmf
