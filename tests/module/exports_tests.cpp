// The DLL's exports and class factory, called directly as COM would call them.
#include <doctest.h>

#include <windows.h>

#include <string>

#include "TolvanDTMFRecognizer2_h.h"
#include "com_ptr.h"
#include "loaded_module.h"

using dtmf::com::ComPtr;
using dtmf::test::ApartmentScope;
using dtmf::test::LoadedModule;

namespace {

// {0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}: a class the DLL does not serve.
constexpr CLSID kForeignClass = {
    0x0F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};

// An outer object for aggregation requests: counts the references it is given.
class CountingOuter final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // Knows only IUnknown, so a request for another interface that is forwarded to the outer
        // object fails here.
        if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++m_cRef; }
    // Never deletes: the object is a local of the test, and its count is only there to be
    // compared.
    ULONG STDMETHODCALLTYPE Release() noexcept override { return --m_cRef; }
    ULONG References() const { return m_cRef; }

private:
    ULONG m_cRef = 1;
};

// Asks the DLL afresh on each call and returns an owning pointer. While the caller keeps it, the
// module reports that it cannot unload, so the tests below take care where it goes out of scope.
ComPtr<IClassFactory> GetFactory(const LoadedModule& module) {
    ComPtr<IClassFactory> factory;
    REQUIRE(module.GetClassObject(CLSID_DTMFRecognizer2, IID_IClassFactory, factory.put_void()) == S_OK);
    REQUIRE(factory);
    return factory;
}

}  // namespace

TEST_CASE("DllGetClassObject hands out one cached factory, for our class only") {
    const LoadedModule module;
    const ComPtr<IClassFactory> first = GetFactory(module);
    const ComPtr<IClassFactory> second = GetFactory(module);
    // Both pointers are held at once, so equal addresses mean one shared factory and not a freed
    // one whose memory was reused.
    CHECK(first.get() == second.get());
    ComPtr<IUnknown> asUnknown;
    CHECK(module.GetClassObject(CLSID_DTMFRecognizer2, IID_IUnknown, asUnknown.put_void()) == S_OK);
    // The pointers have different types, so they are compared as plain addresses.
    CHECK(static_cast<void*>(asUnknown.get()) == static_cast<void*>(first.get()));

    struct Case {
        const char* what;
        const CLSID& clsid;
        const IID& iid;
        HRESULT expected;
    };
    const Case refusals[] = {
        {"another class", kForeignClass, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"an interface the factory lacks", CLSID_DTMFRecognizer2, IID_IDispatch, E_NOINTERFACE},
    };
    for (const Case& c : refusals) {
        INFO(std::string(c.what));
        int sentinel = 0;
        // Starts out non-null, so finding null afterwards proves that the refused call cleared it.
        void* out = &sentinel;  // anything but null
        CHECK(module.GetClassObject(c.clsid, c.iid, &out) == c.expected);
        CHECK(out == nullptr);
    }
    CHECK(module.GetClassObject(CLSID_DTMFRecognizer2, IID_IClassFactory, nullptr) == E_POINTER);
}

// doctest runs the body again from the top for each SUBCASE, so each branch begins with nothing
// held and the first S_OK check repeated.
TEST_CASE("DllCanUnloadNow follows objects, server locks and a factory held by a client") {
    const ApartmentScope apartment;
    const LoadedModule module;
    CHECK(module.CanUnloadNow() == S_OK);

    SUBCASE("a live object") {
        ComPtr<IDTMFRecognizer2> object;
        {
            // The inner block releases the factory at its end; the S_FALSE that follows can then
            // come only from the live object.
            const ComPtr<IClassFactory> factory = GetFactory(module);
            REQUIRE(factory->CreateInstance(nullptr, IID_IDTMFRecognizer2, object.put_void()) == S_OK);
        }
        CHECK(module.CanUnloadNow() == S_FALSE);
        LONG quality = 0;
        CHECK(object->get_Quality(&quality) == S_OK);
        // A new object reports quality 1 before anything has set it.
        CHECK(quality == 1);
        object.reset();
        CHECK(module.CanUnloadNow() == S_OK);
    }
    SUBCASE("LockServer") {
        {
            const ComPtr<IClassFactory> factory = GetFactory(module);
            CHECK(factory->LockServer(TRUE) == S_OK);
            CHECK(factory->LockServer(TRUE) == S_OK);
            // Two locks and one unlock leave a count of 1, which shows that locks are counted and
            // not kept as a flag.
            CHECK(factory->LockServer(FALSE) == S_OK);
        }
        CHECK(module.CanUnloadNow() == S_FALSE);
        // The temporary factory is released at the end of this statement, so the next check sees
        // neither a lock nor a reference.
        GetFactory(module)->LockServer(FALSE);
        CHECK(module.CanUnloadNow() == S_OK);
    }
    SUBCASE("a factory held by a client, however many references it holds") {
        ComPtr<IClassFactory> factory = GetFactory(module);
        CHECK(module.CanUnloadNow() == S_FALSE);
        // A second reference to the same factory. Dropping one of the two must not make the module
        // look unused; only the last release may.
        ComPtr<IClassFactory> another = factory;
        another.reset();
        CHECK(module.CanUnloadNow() == S_FALSE);
        factory.reset();
        CHECK(module.CanUnloadNow() == S_OK);
        // Cached by the module, the factory is still the one handed out before.
        CHECK(GetFactory(module));
        // Here the module's own cached factory still exists, yet it must not count as in use, or
        // the DLL could never be unloaded.
        CHECK(module.CanUnloadNow() == S_OK);
    }
}

TEST_CASE("CreateInstance: out-pointer checks and aggregation requests") {
    const ApartmentScope apartment;
    const LoadedModule module;
    const ComPtr<IClassFactory> factory = GetFactory(module);
    CountingOuter outer;

    CHECK(factory->CreateInstance(nullptr, IID_IDTMFRecognizer2, nullptr) == E_POINTER);
    // Aggregating for IUnknown is otherwise allowed, so the missing out pointer alone causes this
    // refusal.
    CHECK(factory->CreateInstance(&outer, IID_IUnknown, nullptr) == E_POINTER);

    struct Refusal {
        const char* what;
        IUnknown* outer;
        const IID& iid;
        HRESULT expected;
    };
    const Refusal refusals[] = {
        {"aggregated, for IDispatch", &outer, IID_IDispatch, CLASS_E_NOAGGREGATION},
        {"aggregated, for the dual interface", &outer, IID_IDTMFRecognizer2, CLASS_E_NOAGGREGATION},
        {"standalone, for an interface it lacks", nullptr, IID_IClassFactory, E_NOINTERFACE},
    };
    for (const Refusal& r : refusals) {
        INFO(std::string(r.what));
        // Any non-null address will do; the call has to replace it with null even though it fails.
        void* out = &outer;
        CHECK(factory->CreateInstance(r.outer, r.iid, &out) == r.expected);
        CHECK(out == nullptr);
        // A refused request must leave no reference behind on the outer object.
        CHECK(outer.References() == 1);
    }
    CHECK(module.CanUnloadNow() == S_FALSE);  // only the factory held here

    SUBCASE("aggregated, for IUnknown: the inner unknown, whose interfaces speak for the outer") {
        ComPtr<IUnknown> inner;
        REQUIRE(factory->CreateInstance(&outer, IID_IUnknown, inner.put_void()) == S_OK);
        // The inner unknown has an identity of its own. It is what the outer object would hold to
        // control the inner one's lifetime.
        CHECK(static_cast<void*>(inner.get()) != static_cast<void*>(&outer));
        ComPtr<IDTMFRecognizer2> recognizer;
        REQUIRE(inner->QueryInterface(IID_IDTMFRecognizer2, recognizer.put_void()) == S_OK);
        // One reference is the initial one and the other was taken through the recognizer pointer.
        // The inner object therefore holds none itself, which would form a cycle with an outer
        // that owns it.
        CHECK(outer.References() == 2);
        ComPtr<IUnknown> identity;
        REQUIRE(recognizer->QueryInterface(IID_IUnknown, identity.put_void()) == S_OK);
        // Asked for IUnknown, the inner interface answers with the outer object, as COM's identity
        // rule demands of an aggregate.
        CHECK(static_cast<void*>(identity.get()) == static_cast<void*>(&outer));
        identity.reset();
        recognizer.reset();
        CHECK(outer.References() == 1);
        // Released last: the interface pointers above count on the outer object, so they would not
        // keep the inner one alive.
        inner.reset();
    }
    SUBCASE("standalone, for IDispatch and the dual interface: one object pointer") {
        ComPtr<IDispatch> dispatch;
        REQUIRE(factory->CreateInstance(nullptr, IID_IDispatch, dispatch.put_void()) == S_OK);
        ComPtr<IDTMFRecognizer2> recognizer;
        REQUIRE(dispatch->QueryInterface(IID_IDTMFRecognizer2, recognizer.put_void()) == S_OK);
        CHECK(static_cast<void*>(recognizer.get()) == static_cast<void*>(dispatch.get()));
    }
}

TEST_CASE("the key detector has a factory of its own, which makes standalone objects only") {
    const ApartmentScope apartment;
    const LoadedModule module;
    ComPtr<IClassFactory> factory;
    REQUIRE(module.GetClassObject(CLSID_KeyDetector, IID_IClassFactory, factory.put_void()) == S_OK);
    // The recognizer's factory is a temporary that lives until the end of the full expression, so
    // both factories exist while their addresses are compared.
    CHECK(static_cast<void*>(factory.get()) != static_cast<void*>(GetFactory(module).get()));
    CountingOuter outer;
    // IUnknown is included because the recognizer's factory does accept aggregation for it, while
    // this one has to refuse that too.
    for (const IID* iid : {&IID_IUnknown, &IID_IKeyDetector}) {
        void* out = &outer;
        CHECK(factory->CreateInstance(&outer, *iid, &out) == CLASS_E_NOAGGREGATION);
        CHECK(out == nullptr);
    }
    CHECK(outer.References() == 1);
    ComPtr<IDispatch> dispatch;
    REQUIRE(factory->CreateInstance(nullptr, IID_IDispatch, dispatch.put_void()) == S_OK);
    ComPtr<IKeyDetector> detector;
    REQUIRE(dispatch->QueryInterface(IID_IKeyDetector, detector.put_void()) == S_OK);
    // As with the recognizer, IDispatch and the dual interface are one pointer on a standalone
    // object.
    CHECK(static_cast<void*>(detector.get()) == static_cast<void*>(dispatch.get()));
    // The factory and the detector are both still held here, so the module must not report itself
    // as free to unload.
    CHECK(module.CanUnloadNow() == S_FALSE);
}
