#include "failing_allocator.h"

#include <cstdlib>
#include <new>

namespace dtmf {
namespace test {
namespace {

// Plain globals: the allocator runs before and after every other object's lifetime.
bool g_armed = false;
bool g_failed = false;
std::size_t g_remaining = 0;

}  // namespace

// Called by the replaced operator new below.
bool ShouldFail() {
    if (!g_armed) return false;
    if (g_remaining > 0) {
        --g_remaining;
        return false;
    }
    g_armed = false;
    g_failed = true;
    return true;
}

void FailAllocationAfter(std::size_t skip) {
    g_remaining = skip;
    g_failed = false;
    g_armed = true;
}

void DisarmAllocationFailure() { g_armed = false; }

bool AllocationFailed() { return g_failed; }

}  // namespace test
}  // namespace dtmf

void* operator new(std::size_t size) {
    if (dtmf::test::ShouldFail()) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
