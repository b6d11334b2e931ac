// Identity, creation, error-information support, object safety and aggregation
// of the recogniser object.
#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>

#include <doctest.h>

#include "module_lock.h"
#include "test_objects.h"
#include "test_outer.h"

using namespace dtmf::com;
using namespace dtmf::com::test;

namespace {

// {A7ABD303-A0B5-4340-8B3C-0EEC1F87A9F1}: IID_IDTMFRecognizer2 but for the last byte.
constexpr IID kLastByteDiffers = {
    0xa7abd303, 0xa0b5, 0x4340, {0x8b, 0x3c, 0x0e, 0xec, 0x1f, 0x87, 0xa9, 0xf1}};
// {A7ABD302-A0B5-4340-8B3C-0EEC1F87A9F0}: IID_IDTMFRecognizer2 but for the first byte.
constexpr IID kFirstByteDiffers = {
    0xa7abd302, 0xa0b5, 0x4340, {0x8b, 0x3c, 0x0e, 0xec, 0x1f, 0x87, 0xa9, 0xf0}};

// A recognisable non-null value, never dereferenced. It shows that a failing call wrote null
// instead of leaving the out-pointer alone.
void* const kGarbage = reinterpret_cast<void*>(static_cast<INT_PTR>(0x5A5A5A5A));
// Differs from each option value the tests expect, so an output that was not written cannot pass
// for a real answer.
constexpr DWORD kGarbageOptions = 0xA5A5A5A5;

struct NamedIid {
    const char* name;
    const IID* iid;
};

// Shared by the identity, object safety and aggregation tests. The aggregation test finds the
// IUnknown row by comparing addresses, so that row must keep pointing at IID_IUnknown itself.
const NamedIid kAnsweredIids[] = {
    {"IDTMFRecognizer2", &IID_IDTMFRecognizer2},
    {"IDispatch", &IID_IDispatch},
    {"IUnknown", &IID_IUnknown},
    {"ISupportErrorInfo", &IID_ISupportErrorInfo},
    {"IConnectionPointContainer", &IID_IConnectionPointContainer},
    {"IObjectSafety", &IID_IObjectSafety},
};

// IConnectionPoint belongs here although the object has a connection point: that is reached
// through the container, not by querying the recogniser.
const NamedIid kRefusedIids[] = {
    {"_IDTMFRecognizer2Events", &DIID__IDTMFRecognizer2Events},
    {"IConnectionPoint", &IID_IConnectionPoint},
    {"IEnumConnections", &IID_IEnumConnections},
    {"IPersist", &IID_IPersist},
    {"IProvideClassInfo", &IID_IProvideClassInfo},
    {"IID_IDTMFRecognizer2 with the last byte changed", &kLastByteDiffers},
};

}  // namespace

TEST_CASE("the dual interface, IDispatch and IUnknown are one pointer, the object's identity") {
    const ComPtr<IDTMFRecognizer2> recognizer = NewRecognizer();
    CHECK(RefCount(recognizer.get()) == 1);
    for (const NamedIid& entry : kAnsweredIids) {
        CAPTURE(entry.name);
        // Whatever interface is asked for, the pointer can be held as IUnknown, because every COM
        // interface begins with those three methods.
        ComPtr<IUnknown> answered;
        REQUIRE(recognizer->QueryInterface(*entry.iid, answered.put_void()) == S_OK);
        CHECK(RefCount(recognizer.get()) == 2);  // one reference added, on the object's count
        ComPtr<IUnknown> identity;
        REQUIRE(answered->QueryInterface(IID_IUnknown, identity.put_void()) == S_OK);
        // COM identity is decided by the pointer a query for IUnknown returns, so each interface
        // must lead back to the same one.
        CHECK(identity.get() == static_cast<IUnknown*>(recognizer.get()));
    }
    CHECK(RefCount(recognizer.get()) == 1);

    ComPtr<IDispatch> dispatch;
    REQUIRE(recognizer->QueryInterface(IID_IDispatch, dispatch.put_void()) == S_OK);
    // Compares the pointers without a further query: the dual interface derives from IDispatch,
    // and both must be the same address.
    CHECK(static_cast<IUnknown*>(dispatch.get()) == static_cast<IUnknown*>(recognizer.get()));
}

TEST_CASE("interfaces the object does not answer give E_NOINTERFACE and a null pointer") {
    const ComPtr<IDTMFRecognizer2> recognizer = NewRecognizer();
    for (const NamedIid& entry : kRefusedIids) {
        CAPTURE(entry.name);
        // Refilled for each IID, so a null left by the previous round cannot hide a call that
        // writes nothing.
        void* answered = kGarbage;
        CHECK(recognizer->QueryInterface(*entry.iid, &answered) == E_NOINTERFACE);
        CHECK(answered == nullptr);
    }
    CHECK(recognizer->QueryInterface(IID_IUnknown, nullptr) == E_POINTER);
    CHECK(RefCount(recognizer.get()) == 1);
}

TEST_CASE("creation: the query takes the first reference, a failed query destroys the object at once") {
    // doctest runs the body again for each subcase, so the baseline is read afresh every time.
    // Comparing with it, and not with 0, allows for locks held elsewhere.
    const long baseline = ModuleLockCount();
    SUBCASE("answered interface") {
        ComPtr<IUnknown> object;
        REQUIRE(CreateDTMFRecognizer2(nullptr, IID_IConnectionPointContainer, object.put_void()) == S_OK);
        // A count of 1, not 2, means that no reference from construction is left beside the
        // caller's, so one release is enough to destroy the object.
        CHECK(RefCount(object.get()) == 1);
        CHECK(ModuleLockCount() == baseline + 1);
        object.reset();
        CHECK(ModuleLockCount() == baseline);
    }
    SUBCASE("refused interface") {
        void* object = kGarbage;
        CHECK(CreateDTMFRecognizer2(nullptr, IID_IPersist, &object) == E_NOINTERFACE);
        CHECK(object == nullptr);
        // The lock count is the only evidence available here: with no pointer returned, an object
        // that leaked would show up as baseline + 1.
        CHECK(ModuleLockCount() == baseline);
    }
    SUBCASE("null out-pointer") {
        CHECK(CreateDTMFRecognizer2(nullptr, IID_IUnknown, nullptr) == E_POINTER);
        CHECK(ModuleLockCount() == baseline);
    }
}

TEST_CASE("each live object holds one module lock") {
    const long baseline = ModuleLockCount();
    ComPtr<IDTMFRecognizer2> first = NewRecognizer();
    ComPtr<IDTMFRecognizer2> second = NewRecognizer();
    // The count follows objects, not references: the extra IDispatch reference taken below does
    // not raise it.
    CHECK(ModuleLockCount() == baseline + 2);
    ComPtr<IDispatch> extra;
    REQUIRE(first->QueryInterface(IID_IDispatch, extra.put_void()) == S_OK);
    first.reset();
    CHECK(ModuleLockCount() == baseline + 2);  // still referenced through IDispatch
    extra.reset();
    CHECK(ModuleLockCount() == baseline + 1);
    second.reset();
    CHECK(ModuleLockCount() == baseline);
}

TEST_CASE("error information is declared for the dual interface only, on all 16 bytes") {
    const ComPtr<IDTMFRecognizer2> recognizer = NewRecognizer();
    ComPtr<ISupportErrorInfo> errorInfo;
    REQUIRE(recognizer->QueryInterface(IID_ISupportErrorInfo, errorInfo.put_void()) == S_OK);
    struct Case {
        const char* name;
        const IID* iid;
        HRESULT expected;
    };
    // IDispatch and IUnknown are bases of the dual interface and still get S_FALSE. The two
    // altered IIDs would slip through a comparison that skipped the first or last byte.
    const Case cases[] = {
        {"IDTMFRecognizer2", &IID_IDTMFRecognizer2, S_OK},
        {"IDispatch", &IID_IDispatch, S_FALSE},
        {"IUnknown", &IID_IUnknown, S_FALSE},
        {"_IDTMFRecognizer2Events", &DIID__IDTMFRecognizer2Events, S_FALSE},
        {"last byte changed", &kLastByteDiffers, S_FALSE},
        {"first byte changed", &kFirstByteDiffers, S_FALSE},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // The values are compared exactly because S_FALSE is a success code too; a SUCCEEDED test
        // could not tell the two answers apart.
        CHECK(errorInfo->InterfaceSupportsErrorInfo(*c.iid) == c.expected);
    }
}

TEST_CASE("object safety: supported 3, enabled options shared by every interface") {
    const ComPtr<IDTMFRecognizer2> recognizer = NewRecognizer();
    ComPtr<IObjectSafety> safety;
    REQUIRE(recognizer->QueryInterface(IID_IObjectSafety, safety.put_void()) == S_OK);
    // The caller bit is 1 and the data bit is 2, which together make the 3 used in the steps
    // below.
    constexpr DWORD kSupported = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

    // Both outputs start as garbage, so the returned value was surely written by the call. The
    // supported mask is checked on each use as well, since setting options must not alter it.
    auto enabledFor = [&](REFIID riid) {
        DWORD supported = kGarbageOptions;
        DWORD enabled = kGarbageOptions;
        REQUIRE(safety->GetInterfaceSafetyOptions(riid, &supported, &enabled) == S_OK);
        CHECK(supported == kSupported);
        return enabled;
    };

    SUBCASE("a new object reports supported 3 and enabled 0 for every answered IID") {
        for (const NamedIid& entry : kAnsweredIids) {
            CAPTURE(entry.name);
            CHECK(enabledFor(*entry.iid) == 0);
        }
    }
    SUBCASE("an IID the object does not answer gives the query's failure and zeros") {
        // Garbage beforehand shows that the zeros are written by the failing call.
        DWORD supported = kGarbageOptions;
        DWORD enabled = kGarbageOptions;
        CHECK(safety->GetInterfaceSafetyOptions(DIID__IDTMFRecognizer2Events, &supported, &enabled) ==
              E_NOINTERFACE);
        CHECK(supported == 0);
        CHECK(enabled == 0);
    }
    // Either pointer may be the null one. The other output keeps its garbage, so both have to be
    // checked before anything is written.
    SUBCASE("a null out-pointer gives E_POINTER and writes nothing") {
        DWORD options = kGarbageOptions;
        CHECK(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &options) == E_POINTER);
        CHECK(options == kGarbageOptions);
        CHECK(safety->GetInterfaceSafetyOptions(IID_IDispatch, &options, nullptr) == E_POINTER);
        CHECK(options == kGarbageOptions);
    }
    SUBCASE("masks combine into one value, and refused calls change nothing") {
        struct Step {
            const char* what;
            const IID* iid;
            DWORD mask;
            DWORD options;
            HRESULT expected;
            DWORD enabledAfter;
        };
        // The new value is the old one without the mask's bits, plus the options within the mask.
        // From 0, mask 1 with options 1 gives 1; mask 2 with options 3 adds only bit 2, giving 3;
        // mask 1 with options 0 leaves 2. Mask 5 is refused whole, its valid bit included. An
        // unanswered IID with mask 4 gives E_NOINTERFACE, so the interface is checked before the
        // mask.
        const Step steps[] = {
            {"set caller bit through the dual interface", &IID_IDTMFRecognizer2, 1, 1, S_OK, 1},
            {"mask 2 with options 3 adds the data bit", &IID_IDispatch, 2, 3, S_OK, 3},
            {"mask 1 with options 0 clears the caller bit", &IID_IConnectionPointContainer, 1, 0, S_OK, 2},
            {"mask bit outside 3", &IID_IDTMFRecognizer2, 4, 4, E_FAIL, 2},
            {"mask mixing a valid and an invalid bit", &IID_IDTMFRecognizer2, 5, 5, E_FAIL, 2},
            {"IID not answered, even with mask 4", &DIID__IDTMFRecognizer2Events, 4, 4, E_NOINTERFACE, 2},
            {"IID not answered, valid mask", &IID_IPersist, 1, 1, E_NOINTERFACE, 2},
            {"mask 0 changes nothing", &IID_IUnknown, 0, 3, S_OK, 2},
        };
        // The steps run on one object and build on each other, so each enabledAfter depends on the
        // rows above it and the order cannot be changed freely.
        for (const Step& step : steps) {
            CAPTURE(step.what);
            CHECK(safety->SetInterfaceSafetyOptions(*step.iid, step.mask, step.options) == step.expected);
            for (const NamedIid& entry : kAnsweredIids) {
                CAPTURE(entry.name);
                CHECK(enabledFor(*entry.iid) == step.enabledAfter);
            }
        }
    }
}

TEST_CASE("safety options of one object do not leak into another") {
    // Both objects are alive together, so a value kept per module instead of per object would show
    // up in the second one.
    const ComPtr<IDTMFRecognizer2> first = NewRecognizer();
    const ComPtr<IDTMFRecognizer2> second = NewRecognizer();
    ComPtr<IObjectSafety> firstSafety;
    ComPtr<IObjectSafety> secondSafety;
    REQUIRE(first->QueryInterface(IID_IObjectSafety, firstSafety.put_void()) == S_OK);
    REQUIRE(second->QueryInterface(IID_IObjectSafety, secondSafety.put_void()) == S_OK);
    REQUIRE(firstSafety->SetInterfaceSafetyOptions(IID_IDispatch, 3, 3) == S_OK);
    DWORD supported = 0;
    DWORD enabled = kGarbageOptions;
    REQUIRE(secondSafety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled) == S_OK);
    CHECK(enabled == 0);
}

TEST_CASE("aggregation: the inner unknown is the outer object's handle, every other interface delegates") {
    const long baseline = ModuleLockCount();
    TestOuter outer;
    outer.AddRef();  // the test's own reference
    REQUIRE(outer.Aggregate() == S_OK);
    IUnknown* const inner = outer.Inner();
    REQUIRE(inner != nullptr);
    CHECK(ModuleLockCount() == baseline + 1);
    // The inner unknown keeps a count of its own, held by the outer object. A reference in the
    // other direction would form a cycle in which neither count could reach zero.
    CHECK(RefCount(inner) == 1);
    CHECK(outer.References() == 1);  // creation took no reference on the outer object

    SUBCASE("the inner unknown answers IUnknown with itself") {
        ComPtr<IUnknown> self;
        REQUIRE(inner->QueryInterface(IID_IUnknown, self.put_void()) == S_OK);
        CHECK(self.get() == inner);
        // Only IUnknown counts on the inner object; the outer count stays at 1.
        CHECK(RefCount(inner) == 2);
        CHECK(outer.References() == 1);
    }
    SUBCASE("interfaces from the inner unknown count on and identify as the outer object") {
        for (const NamedIid& entry : kAnsweredIids) {
            // IUnknown is left out because the inner unknown answers it with itself, which breaks
            // the counts and the identity expected below.
            if (entry.iid == &IID_IUnknown) {
                continue;
            }
            CAPTURE(entry.name);
            ComPtr<IUnknown> part;
            REQUIRE(inner->QueryInterface(*entry.iid, part.put_void()) == S_OK);
            // The new reference belongs to the outer object, so a client holding just this part
            // keeps the whole aggregate alive.
            CHECK(outer.References() == 2);
            CHECK(RefCount(inner) == 1);
            ComPtr<IUnknown> identity;
            REQUIRE(part->QueryInterface(IID_IUnknown, identity.put_void()) == S_OK);
            CHECK(identity.get() == static_cast<IUnknown*>(&outer));
            identity.reset();
            ComPtr<IUnknown> outerOnly;
            // The recogniser does not know this IID, so success proves that the part passes its
            // queries to the outer object.
            CHECK(part->QueryInterface(kOuterOnlyIid, outerOnly.put_void()) == S_OK);
        }
        CHECK(outer.References() == 1);
    }
    SUBCASE("the inner unknown refuses what the object does not answer") {
        for (const NamedIid& entry : kRefusedIids) {
            CAPTURE(entry.name);
            void* answered = kGarbage;
            CHECK(inner->QueryInterface(*entry.iid, &answered) == E_NOINTERFACE);
            CHECK(answered == nullptr);
        }
        CHECK(inner->QueryInterface(IID_IUnknown, nullptr) == E_POINTER);
        CHECK(RefCount(inner) == 1);
        CHECK(outer.References() == 1);
    }
    SUBCASE("the connection point and object safety act through the outer object") {
        // Entering through the outer object's IUnknown follows the path of a client that does not
        // know it is dealing with an aggregate.
        ComPtr<IUnknown> outerIdentity;
        REQUIRE(outer.QueryInterface(IID_IUnknown, outerIdentity.put_void()) == S_OK);
        const ComPtr<IConnectionPoint> point = EventsPoint(outerIdentity.get());
        // Measured, not written as a number, because outerIdentity and the point already hold
        // references of their own.
        const LONG withPoint = outer.References();
        point->AddRef();
        CHECK(outer.References() == withPoint + 1);
        point->Release();
        ComPtr<IConnectionPointContainer> container;
        REQUIRE(point->GetConnectionPointContainer(container.put()) == S_OK);
        ComPtr<IUnknown> containerIdentity;
        REQUIRE(container->QueryInterface(IID_IUnknown, containerIdentity.put_void()) == S_OK);
        CHECK(containerIdentity.get() == static_cast<IUnknown*>(&outer));

        ComPtr<IObjectSafety> safety;
        REQUIRE(outer.QueryInterface(IID_IObjectSafety, safety.put_void()) == S_OK);
        DWORD supported = 0;
        DWORD enabled = kGarbageOptions;
        // Only the outer object answers this IID. S_OK therefore means that the option calls check
        // the interface against the outer object; a check against the inner one would give
        // E_NOINTERFACE.
        CHECK(safety->GetInterfaceSafetyOptions(kOuterOnlyIid, &supported, &enabled) == S_OK);
        CHECK(supported == 3);
        CHECK(enabled == 0);
        CHECK(safety->SetInterfaceSafetyOptions(kOuterOnlyIid, 1, 1) == S_OK);
    }

    // Reached after each subcase, when its pointers are gone: any count but the test's own 1 is a
    // reference leaked or released too often.
    const LONG outerReferences = outer.References();
    CHECK(outerReferences == 1);
    // The outer object holds the only reference to the inner one, so this destroys the recogniser
    // and must bring the lock count back before the outer reference is dropped.
    outer.ReleaseInner();
    CHECK(ModuleLockCount() == baseline);
    outer.Release();
}

TEST_CASE("aggregation can be asked for IUnknown only") {
    const long baseline = ModuleLockCount();
    TestOuter outer;
    void* object = kGarbage;
    // The first pointer has to be the inner unknown, since any other interface would count on the
    // outer object and leave it no handle on the inner one's lifetime.
    CHECK(CreateDTMFRecognizer2(&outer, IID_IDTMFRecognizer2, &object) == CLASS_E_NOAGGREGATION);
    CHECK(object == nullptr);
    CHECK(ModuleLockCount() == baseline);
    // The refusal must leave the outer object alone: no reference may be added to it on the
    // failing path.
    CHECK(outer.References() == 0);
}
