// Safe arrays as clients make them, and odd ones laid over guarded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <windows.h>
#include <oleauto.h>

namespace dtmf::com::test {

// A safe array the test owns, destroyed with it.
class OwnedSafeArray {
public:
    explicit OwnedSafeArray(SAFEARRAY* array = nullptr) noexcept : m_array(array) {}
    ~OwnedSafeArray() {
        if (m_array != nullptr) {
            SafeArrayDestroy(m_array);
        }
    }
    OwnedSafeArray(const OwnedSafeArray&) = delete;
    OwnedSafeArray& operator=(const OwnedSafeArray&) = delete;
    OwnedSafeArray(OwnedSafeArray&& other) noexcept : m_array(other.m_array) { other.m_array = nullptr; }

    SAFEARRAY* get() const noexcept { return m_array; }
    // The address SendArray takes; the array stays owned here.
    SAFEARRAY** address() noexcept { return &m_array; }

private:
    SAFEARRAY* m_array;
};

// A one-dimensional VT_I2 array holding the samples, its first index lowerBound.
OwnedSafeArray MakeSampleArray(const std::vector<std::int16_t>& samples, LONG lowerBound = 0);
std::vector<std::int16_t> ReadSampleArray(SAFEARRAY* array);

// A safe-array descriptor whose elements end exactly where an inaccessible page
// begins: a read of one byte past them faults. The descriptor records the element
// type unless it is VT_EMPTY; bounds are given first dimension first.
class GuardedArray {
public:
    GuardedArray(VARTYPE type, ULONG elementBytes, const std::vector<SAFEARRAYBOUND>& bounds,
                 const std::vector<unsigned char>& content);
    ~GuardedArray();
    GuardedArray(const GuardedArray&) = delete;
    GuardedArray& operator=(const GuardedArray&) = delete;

    SAFEARRAY* get() const noexcept { return m_array; }
    SAFEARRAY** address() noexcept { return &m_array; }
    std::vector<unsigned char> Content() const;

private:
    SAFEARRAY* m_array = nullptr;
    void* m_region = nullptr;
    std::size_t m_bytes = 0;
};

}  // namespace dtmf::com::test
