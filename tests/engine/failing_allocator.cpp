/*
 * Makes the replaced operator new throw std::bad_alloc on demand, by two independent triggers: a
 * one-shot countdown and a standing size limit. Both act through ShouldFail, which is asked before
 * malloc is called.
 */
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
std::size_t g_limit = 0;
std::size_t g_refused = 0;
std::size_t g_firstRefused = 0;

}  // namespace

// Called by the replaced operator new below.
bool ShouldFail(std::size_t size) {
    // The limit comes first, so an allocation it refuses does not use up the countdown. A request
    // of exactly the limit passes.
    if (g_limit != 0 && size > g_limit) {
        if (g_refused++ == 0) g_firstRefused = size;
        return true;
    }
    if (!g_armed) return false;
    if (g_remaining > 0) {
        --g_remaining;
        return false;
    }
    // Disarming here lets the code that handles the failure allocate again: after a skip of 2,
    // only the third allocation fails.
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

void RefuseAllocationsAbove(std::size_t bytes) {
    g_limit = bytes;
    g_refused = 0;
    g_firstRefused = 0;
}

std::size_t RefusedCount() { return g_refused; }
std::size_t FirstRefusedSize() { return g_firstRefused; }

}  // namespace test
}  // namespace dtmf

void* operator new(std::size_t size) {
    if (dtmf::test::ShouldFail(size)) throw std::bad_alloc();
    // malloc(0) may return null, which would pass for exhausted memory, so zero bytes are
    // requested as one.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
