// The process-wide lock count of the library: live objects, live enumerators, a
// class factory held by clients and LockServer locks. Changed only atomically;
// the library may unload when it is zero.
#pragma once

namespace dtmf::com {

void LockModule() noexcept;
void UnlockModule() noexcept;
long ModuleLockCount() noexcept;

// Holds one module lock for the lifetime of the object it is a member of.
class ModuleLockHolder {
public:
    ModuleLockHolder() noexcept { LockModule(); }
    ~ModuleLockHolder() { UnlockModule(); }
    ModuleLockHolder(const ModuleLockHolder&) = delete;
    ModuleLockHolder& operator=(const ModuleLockHolder&) = delete;
};

}  // namespace dtmf::com
