/*
 * Makes safe arrays through the Automation functions and copies samples in and out as raw bytes.
 * GuardedArray instead fills in a bare descriptor and points it at pages from VirtualAlloc, with
 * the last element touching a no-access page. Its data therefore has to be released apart from the
 * descriptor.
 */
#include "test_arrays.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace dtmf::com::test {
namespace {

std::size_t PageSize() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
}

// With a unit of 4096, 1 becomes 4096, 4096 stays, and 0 stays 0.
std::size_t RoundUp(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

}  // namespace

OwnedSafeArray MakeSampleArray(const std::vector<std::int16_t>& samples, LONG lowerBound) {
    // The owner takes the array before anything can throw, so a failure below still destroys it.
    OwnedSafeArray array(SafeArrayCreateVector(VT_I2, lowerBound, static_cast<ULONG>(samples.size())));
    if (array.get() == nullptr) {
        throw std::bad_alloc();
    }
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array.get(), &data))) {
        throw std::runtime_error("SafeArrayAccessData");
    }
    if (!samples.empty()) {
        std::memcpy(data, samples.data(), samples.size() * sizeof(std::int16_t));
    }
    SafeArrayUnaccessData(array.get());
    return array;
}

// Copies pvData directly and counts by the first bound alone, so the array must have one dimension
// and two-byte elements.
std::vector<std::int16_t> ReadSampleArray(SAFEARRAY* array) {
    const ULONG count = array->rgsabound[0].cElements;
    std::vector<std::int16_t> samples(count);
    if (count != 0) {
        std::memcpy(samples.data(), array->pvData, count * sizeof(std::int16_t));
    }
    return samples;
}

GuardedArray::GuardedArray(VARTYPE type, ULONG elementBytes, const std::vector<SAFEARRAYBOUND>& bounds,
                           const std::vector<unsigned char>& content) {
    const UINT dimensions = static_cast<UINT>(bounds.size());
    const HRESULT hr = type == VT_EMPTY ? SafeArrayAllocDescriptor(dimensions, &m_array)
                                        : SafeArrayAllocDescriptorEx(type, dimensions, &m_array);
    if (FAILED(hr)) {
        throw std::runtime_error("SafeArrayAllocDescriptor");
    }
    // Set from the argument whatever the type, so a test can make the element size disagree with
    // the recorded type.
    m_array->cbElements = elementBytes;
    std::size_t elements = 1;
    for (UINT d = 0; d < dimensions; ++d) {
        // The descriptor keeps its bounds last dimension first.
        m_array->rgsabound[dimensions - 1 - d] = bounds[d];
        elements *= bounds[d].cElements;
    }
    const std::size_t dataBytes = elements * elementBytes;
    const std::size_t page = PageSize();
    // With 4096-byte pages, 10 data bytes give 8192 readable bytes and a region of 12288, and the
    // data starts at offset 8182. With no data, pvData is the guard page's own address.
    const std::size_t readable = RoundUp(dataBytes, page) + page;
    m_bytes = readable + page;
    m_region = VirtualAlloc(nullptr, m_bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (m_region == nullptr) {
        // The destructor does not run when a constructor throws, so each failure path frees what
        // it has so far.
        SafeArrayDestroyDescriptor(m_array);
        throw std::bad_alloc();
    }
    DWORD previous = 0;
    if (!VirtualProtect(static_cast<unsigned char*>(m_region) + readable, page, PAGE_NOACCESS, &previous)) {
        VirtualFree(m_region, 0, MEM_RELEASE);
        SafeArrayDestroyDescriptor(m_array);
        throw std::runtime_error("the guard page could not be set");
    }
    unsigned char* data = static_cast<unsigned char*>(m_region) + readable - dataBytes;
    // Longer content is cut to the array's size; after shorter content the rest stays zero, as
    // VirtualAlloc delivers it.
    std::memcpy(data, content.data(), std::min(content.size(), dataBytes));
    m_array->pvData = data;
}

GuardedArray::~GuardedArray() {
    // The data pointer is cleared so that only the descriptor is destroyed here; the pages go back
    // through VirtualFree, which needs size 0 with MEM_RELEASE.
    m_array->pvData = nullptr;
    SafeArrayDestroyDescriptor(m_array);
    VirtualFree(m_region, 0, MEM_RELEASE);
}

std::vector<unsigned char> GuardedArray::Content() const {
    std::size_t elements = 1;
    for (UINT d = 0; d < m_array->cDims; ++d) {
        elements *= m_array->rgsabound[d].cElements;
    }
    const auto* data = static_cast<const unsigned char*>(m_array->pvData);
    return std::vector<unsigned char>(data, data + elements * m_array->cbElements);
}

}  // namespace dtmf::com::test
