/*
 * Keeps one counter for the whole module; a compare-exchange of 0 for 0 reads it without changing
 * it.
 */
#include "module_lock.h"

#include <windows.h>

namespace dtmf::com {
namespace {
volatile LONG g_lockCount = 0;
}

void LockModule() noexcept { InterlockedIncrement(&g_lockCount); }
void UnlockModule() noexcept { InterlockedDecrement(&g_lockCount); }
long ModuleLockCount() noexcept { return InterlockedCompareExchange(&g_lockCount, 0, 0); }

}  // namespace dtmf::com
