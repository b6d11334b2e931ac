// The interfaces a COM object answers, as data, and the one routine that searches
// such a table. The first entry is the object's identity and answers IUnknown.
#pragma once

#include <cstddef>

#include <windows.h>
#include <unknwn.h>

namespace dtmf::com {

template <typename Object>
struct InterfaceEntry {
    const IID* iid;
    IUnknown* (*cast)(Object& object) noexcept;
};

// The reference is added through the interface handed out, so it lands on whatever
// count that interface's AddRef serves (the outer object's when aggregated).
template <typename Object, std::size_t N>
HRESULT QueryInterfaceFromTable(Object& object, const InterfaceEntry<Object> (&table)[N], REFIID riid,
                                void** ppv) noexcept {
    static_assert(N > 0, "an object answers at least its identity");
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    IUnknown* found = nullptr;
    if (InlineIsEqualGUID(riid, IID_IUnknown)) {
        found = table[0].cast(object);
    } else {
        for (const InterfaceEntry<Object>& entry : table) {
            if (InlineIsEqualGUID(riid, *entry.iid)) {
                found = entry.cast(object);
                break;
            }
        }
    }
    if (found == nullptr) {
        return E_NOINTERFACE;
    }
    found->AddRef();
    *ppv = found;
    return S_OK;
}

// One table entry: the object seen as interface Interface.
template <typename Object, typename Interface>
IUnknown* AsInterface(Object& object) noexcept {
    return static_cast<Interface*>(&object);
}

}  // namespace dtmf::com
