// Owning smart pointer for one COM interface reference.
#pragma once

#include <utility>

#include <windows.h>
#include <unknwn.h>

namespace dtmf::com {

template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Shares the reference: adds one of its own.
    explicit ComPtr(T* p) noexcept : m_p(p) {
        if (m_p != nullptr) {
            m_p->AddRef();
        }
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }

    // Takes over a reference the caller already owns.
    static ComPtr attach(T* p) noexcept {
        ComPtr result;
        result.m_p = p;
        return result;
    }
    // Gives up ownership without releasing.
    T* detach() noexcept { return std::exchange(m_p, nullptr); }

    // Releases first, so an out-parameter never overwrites a held reference.
    T** put() noexcept {
        reset();
        return &m_p;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    // Release may re-enter the owner of this pointer, so the member is cleared first.
    void reset() noexcept {
        if (T* old = std::exchange(m_p, nullptr)) {
            old->Release();
        }
    }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // Hands out a new reference through an out-parameter.
    void copy_to(T** out) const noexcept {
        if (m_p != nullptr) {
            m_p->AddRef();
        }
        *out = m_p;
    }

    template <typename U>
    HRESULT query(REFIID riid, ComPtr<U>& out) const noexcept {
        return m_p->QueryInterface(riid, out.put_void());
    }

private:
    T* m_p = nullptr;
};

}  // namespace dtmf::com
