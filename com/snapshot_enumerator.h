// A COM enumerator (Next, Skip, Reset, Clone) over items copied when it was made:
// later changes to the source never show through. Each live enumerator holds one
// module lock.
//
// Traits supply: Interface (the IEnumXxx), Item (what Next writes), Owned (how the
// enumerator keeps an item, holding its references), static const IID& Iid(), and
// static void CopyOut(const Owned&, Item*) noexcept, which adds the reference the
// receiver of Next owns.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include <windows.h>

#include "interface_table.h"
#include "exception_result.h"
#include "module_lock.h"
#include "reference_count.h"

namespace dtmf::com {

template <typename Traits>
class SnapshotEnumerator final : public Traits::Interface {
public:
    using Interface = typename Traits::Interface;
    using Item = typename Traits::Item;
    using Owned = typename Traits::Owned;

    // Hands out a new enumerator with one reference; E_OUTOFMEMORY when it cannot be made.
    static HRESULT Create(std::vector<Owned> items, std::size_t position, Interface** out) noexcept {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        auto* enumerator = new (std::nothrow) SnapshotEnumerator(std::move(items), position);
        if (enumerator == nullptr) {
            return E_OUTOFMEMORY;
        }
        enumerator->AddRef();
        *out = enumerator;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
        static const InterfaceEntry<SnapshotEnumerator> kInterfaces[] = {
            {&Traits::Iid(), &AsInterface<SnapshotEnumerator, Interface>},
        };
        return QueryInterfaceFromTable(*this, kInterfaces, riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return m_references.Increment(); }
    ULONG STDMETHODCALLTYPE Release() noexcept override {
        const ULONG count = m_references.Decrement();
        if (count == 0) {
            delete this;
        }
        return count;
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, Item* items, ULONG* fetched) noexcept override {
        if (fetched != nullptr) {
            *fetched = 0;
        }
        // Without a count to report, only a single item may be asked for.
        if (items == nullptr || (wanted > 1 && fetched == nullptr)) {
            return E_POINTER;
        }
        const std::size_t count = std::min<std::size_t>(wanted, m_items.size() - m_position);
        for (std::size_t i = 0; i < count; ++i) {
            Traits::CopyOut(m_items[m_position + i], &items[i]);
        }
        m_position += count;
        if (fetched != nullptr) {
            *fetched = static_cast<ULONG>(count);
        }
        return count == wanted ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Skip(ULONG wanted) noexcept override {
        const std::size_t count = std::min<std::size_t>(wanted, m_items.size() - m_position);
        m_position += count;
        return count == wanted ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Reset() noexcept override {
        m_position = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(Interface** out) noexcept override {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        try {
            return Create(m_items, m_position, out);
        } catch (...) {
            return ResultOfCurrentException();
        }
    }

private:
    SnapshotEnumerator(std::vector<Owned> items, std::size_t position) noexcept
        : m_items(std::move(items)), m_position(position) {}
    ~SnapshotEnumerator() = default;

    ModuleLockHolder m_moduleLock;
    ReferenceCount m_references;
    std::vector<Owned> m_items;
    std::size_t m_position;
};

}  // namespace dtmf::com
