// How FireRecognize delivers Recognize to the connected sinks, driven directly on
// a connection point whose owner is a counting stand-in for the recogniser.
#include <windows.h>
#include <olectl.h>
#include <ocidl.h>

#include <doctest.h>

#include "test_printing.h"

#include <string>
#include <vector>

#include "event_connection_point.h"
#include "recording_sink.h"
#include "unique_bstr.h"

using namespace dtmf::com;
using namespace dtmf::com::test;

namespace {

constexpr DISPID kRecognizeDispId = 1;
constexpr LCID kUserDefaultLocale = 0x0400;
constexpr dtmf::SymbolCode kCode = 5;

// Stands in for the recogniser that owns the connection point.
class CountingOwner final : public IUnknown {
public:
    // Writes the output before looking at the IID, so ppv must not be null. Answering a query adds
    // a reference, which then shows in the count.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
        *ppv = nullptr;
        if (!InlineIsEqualGUID(riid, IID_IUnknown)) {
            return E_NOINTERFACE;
        }
        AddRef();
        *ppv = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++references); }
    // Never deletes: the owner is a plain member of Delivery, so a count of zero has no effect
    // beyond being readable.
    ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--references); }
    // Starts at 0 rather than 1, so any other value after a delivery is a reference that was not
    // returned, or one returned too often.
    LONG references = 0;
};

struct Delivery {
    RecordingSink sinks[4];  // first, so that the point lets them go before they go
    CountingOwner owner;
    // Receives the owner's address, so the owner is declared before it and outlives it.
    CProxy_IDTMFRecognizer2Events point{&owner};
    std::vector<int> order;  // sink indices in the order they were called

    Delivery() {
        for (int i = 0; i < 4; ++i) {
            // The handlers capture this, so a Delivery has to stay where it was constructed; a
            // copy would write to the order list of the first one.
            sinks[i].handler = [this, i](DISPPARAMS&) { order.push_back(i); };
        }
    }
    // Returns the cookie, which is the slot number plus 1 and need not match the sink's index once
    // a slot has been reused.
    DWORD Connect(int index) {
        DWORD cookie = 0;
        REQUIRE(point.Advise(&sinks[index], &cookie) == S_OK);
        return cookie;
    }
    // Adds behaviour to a sink while it keeps recording the order.
    void Also(int index, std::function<void(DISPPARAMS&)> extra) {
        // Replaces the whole handler, so a second Also for the same sink drops the first addition.
        // The index is recorded before the extra step runs, and the arguments go on by reference
        // so that the step can alter them.
        sinks[index].handler = [this, index, extra](DISPPARAMS& parameters) {
            order.push_back(index);
            extra(parameters);
        };
    }
};

// Checks the complete Invoke call, not just the code: one unnamed argument, sent as a method call
// with a null IID.
void CheckRecognizeCall(const SinkCall& call, SHORT code) {
    CHECK(call.member == kRecognizeDispId);
    CHECK(call.nullIid);
    CHECK(call.locale == kUserDefaultLocale);
    CHECK(call.flags == DISPATCH_METHOD);
    CHECK(call.argumentCount == 1);
    CHECK(call.namedCount == 0);
    CHECK(call.type == VT_I2);
    CHECK(call.value == code);
}

}  // namespace

TEST_CASE("every sink receives Recognize(code) as member 1 with one VT_I2 argument, in cookie order") {
    Delivery d;
    for (int i = 0; i < 3; ++i) {
        d.Connect(i);
    }
    d.point.FireRecognize(kCode);
    // A second, different code shows that the argument is built from the parameter, and the order
    // 0, 1, 2, 0, 1, 2 that one event reaches all sinks before the next begins.
    d.point.FireRecognize(dtmf::kSymbolD);
    CHECK(d.order == std::vector<int>{0, 1, 2, 0, 1, 2});
    for (int i = 0; i < 3; ++i) {
        CAPTURE(i);
        REQUIRE(d.sinks[i].calls.size() == 2);
        CheckRecognizeCall(d.sinks[i].calls[0], kCode);
        CheckRecognizeCall(d.sinks[i].calls[1], dtmf::kSymbolD);
    }
    CHECK(d.owner.references == 0);  // the delivery keeps no reference of its own afterwards
}

TEST_CASE("with no connection the event is dropped") {
    Delivery d;
    d.point.FireRecognize(kCode);
    CHECK(d.order.empty());
    // The second half covers a table whose slot was used and emptied again, as opposed to one
    // never used.
    const DWORD cookie = d.Connect(0);
    REQUIRE(d.point.Unadvise(cookie) == S_OK);
    d.point.FireRecognize(kCode);
    CHECK(d.order.empty());
}

TEST_CASE("after a slot is reused the new sink is called in its slot's place, not in advise order") {
    Delivery d;
    d.Connect(0);
    d.Connect(1);
    d.Connect(2);
    REQUIRE(d.point.Unadvise(1) == S_OK);
    // Slot 0 was freed, so the fourth sink gets cookie 1 and is called first, giving 3, 1, 2
    // although it was connected last.
    CHECK(d.Connect(3) == 1);
    d.point.FireRecognize(kCode);
    CHECK(d.order == std::vector<int>{3, 1, 2});
}

TEST_CASE("the same sink connected twice hears every event twice") {
    Delivery d;
    d.Connect(0);
    d.Connect(0);
    d.point.FireRecognize(kCode);
    // Delivery goes by connection and does not merge equal sinks.
    CHECK(d.sinks[0].Codes() == std::vector<SHORT>{kCode, kCode});
}

TEST_CASE("a failing sink does not keep the event from the later ones") {
    const HRESULT failures[] = {E_FAIL, DISP_E_EXCEPTION, DISP_E_MEMBERNOTFOUND, E_UNEXPECTED};
    for (HRESULT failure : failures) {
        CAPTURE(failure);
        Delivery d;
        d.Connect(0);
        d.Connect(1);
        d.Connect(2);
        // The failing sink sits in the middle, so a delivery that stopped at the first error would
        // miss sink 2 and leave the order at 0, 1.
        d.sinks[1].invokeResult = failure;
        d.point.FireRecognize(kCode);
        CHECK(d.order == std::vector<int>{0, 1, 2});
        CheckRecognizeCall(d.sinks[2].calls.at(0), kCode);
    }
}

TEST_CASE("every sink gets the code afresh whatever an earlier sink did to the argument") {
    struct Mutation {
        const char* what;
        void (*apply)(VARIANT& argument);
    };
    // The changes cover the value, the type, a type that owns memory, and no type at all.
    // Resetting just the value would pass the first and fail the others.
    const Mutation mutations[] = {
        {"other value, same type", [](VARIANT& a) { a.iVal = 9; }},
        {"VT_I4",
         [](VARIANT& a) {
             a.vt = VT_I4;
             a.lVal = 77;
         }},
        {"VT_BSTR (freed by the next clear)",
         [](VARIANT& a) {
             a.vt = VT_BSTR;
             // release() hands the string over to the VARIANT, which from then on is responsible
             // for it.
             a.bstrVal = unique_bstr(L"changed").release();
         }},
        {"cleared", [](VARIANT& a) { VariantClear(&a); }},
    };
    for (const Mutation& mutation : mutations) {
        CAPTURE(mutation.what);
        Delivery d;
        d.Connect(0);
        d.Connect(1);
        // Sink 0 is called first and changes the argument in place, so a VARIANT shared between
        // sinks without being rebuilt would reach sink 1 altered.
        d.Also(0, [&](DISPPARAMS& parameters) { mutation.apply(parameters.rgvarg[0]); });
        d.point.FireRecognize(kCode);
        // The second event shows that no change survives into the next delivery either.
        d.point.FireRecognize(kCode);
        for (const SinkCall& call : d.sinks[1].calls) {
            CheckRecognizeCall(call, kCode);
        }
        CheckRecognizeCall(d.sinks[0].calls.at(1), kCode);  // and the mutating sink itself next time
    }
}

TEST_CASE("a sink that unadvises itself in its handler lives through its call and hears no later event") {
    Delivery d;
    const DWORD cookies[] = {d.Connect(0), d.Connect(1), d.Connect(2)};
    // A value no reference count can have, so the check after the delivery also proves that the
    // handler ran.
    LONG referencesAfterUnadvise = -1;
    d.Also(1, [&](DISPPARAMS&) {
        CHECK(d.point.Unadvise(cookies[1]) == S_OK);
        // Unadvise has dropped the connection's reference, and the one left keeps the sink alive
        // until its own call returns. Without it the sink could be destroyed inside its handler.
        referencesAfterUnadvise = d.sinks[1].References();
    });
    d.point.FireRecognize(kCode);
    CHECK(referencesAfterUnadvise == 1);  // the delivery's own reference
    CHECK(d.sinks[1].References() == 0);
    d.point.FireRecognize(kCode);
    CHECK(d.order == std::vector<int>{0, 1, 2, 0, 2});
}

TEST_CASE("a sink that unadvises another: a later slot is skipped, an earlier one was already served") {
    struct Case {
        const char* what;
        int actor;
        int removed;
        std::vector<int> firstDelivery;
        std::vector<int> secondDelivery;
    };
    // With cookies 1, 2, 3 in slots 0, 1, 2: when sink 0 removes sink 2, slot 2 is empty by the
    // time it is reached and the order is 0, 1. When sink 2 removes sink 0, that sink has had its
    // call, so the effect shows only in the second delivery.
    const Case cases[] = {
        {"removes a sink not yet visited", 0, 2, {0, 1}, {0, 1}},
        {"removes a sink already visited", 2, 0, {0, 1, 2}, {1, 2}},
        {"removes the next sink", 1, 2, {0, 1}, {0, 1}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        Delivery d;
        const DWORD cookies[] = {d.Connect(0), d.Connect(1), d.Connect(2)};
        // The acting sink is called in the second delivery too, and there the cookie is no longer
        // connected, so without this flag the check on Unadvise would fail.
        bool done = false;
        d.Also(c.actor, [&](DISPPARAMS&) {
            if (!done) {
                done = true;
                CHECK(d.point.Unadvise(cookies[c.removed]) == S_OK);
            }
        });
        d.point.FireRecognize(kCode);
        CHECK(d.order == c.firstDelivery);
        d.order.clear();
        d.point.FireRecognize(kCode);
        CHECK(d.order == c.secondDelivery);
    }
}

TEST_CASE("a sink that advises a new sink in its handler") {
    SUBCASE("the new sink lands beyond the slots being visited: called from the next delivery on") {
        Delivery d;
        d.Connect(0);
        d.Connect(1);
        DWORD added = 0;
        d.Also(0, [&](DISPPARAMS&) {
            // 0 is not a valid cookie, so the variable doubles as the flag that keeps the sink
            // from being added again in the second delivery.
            if (added == 0) {
                REQUIRE(d.point.Advise(&d.sinks[3], &added) == S_OK);
            }
        });
        d.point.FireRecognize(kCode);
        CHECK(added == 3);
        // The new sink went to slot 2 with cookie 3 while two slots were being visited. The number
        // of slots is thus settled when the delivery starts, which also keeps sinks that add sinks
        // from prolonging it.
        CHECK(d.order == std::vector<int>{0, 1});
        d.order.clear();
        d.point.FireRecognize(kCode);
        CHECK(d.order == std::vector<int>{0, 1, 3});
    }
    SUBCASE("the new sink fills an empty slot not yet visited: called in the same delivery") {
        Delivery d;
        d.Connect(0);
        const DWORD emptied = d.Connect(1);
        d.Connect(2);
        REQUIRE(d.point.Unadvise(emptied) == S_OK);
        DWORD added = 0;
        d.Also(0, [&](DISPPARAMS&) {
            if (added == 0) {
                REQUIRE(d.point.Advise(&d.sinks[3], &added) == S_OK);
            }
        });
        d.point.FireRecognize(kCode);
        CHECK(added == emptied);
        // Slot 1 was empty when the delivery began and filled before it was reached, so the slots
        // are read as they are visited and not copied beforehand. Only their number is fixed at
        // the start.
        CHECK(d.order == std::vector<int>{0, 3, 2});
    }
}

TEST_CASE("a sink may enumerate the connections inside its handler") {
    Delivery d;
    d.Connect(0);
    d.Connect(1);
    std::vector<DWORD> seen;
    d.Also(1, [&](DISPPARAMS&) {
        IEnumConnections* connections = nullptr;
        // Must succeed in the middle of a delivery, so FireRecognize may not hold anything during
        // a sink's call that EnumConnections would have to wait for.
        REQUIRE(d.point.EnumConnections(&connections) == S_OK);
        CONNECTDATA data{};
        while (connections->Next(1, &data, nullptr) == S_OK) {
            seen.push_back(data.dwCookie);
            // Each entry carries a reference of its own, and the enumerator is a raw pointer, so
            // both are released by hand here.
            data.pUnk->Release();
        }
        connections->Release();
    });
    d.point.FireRecognize(kCode);
    CHECK(seen == std::vector<DWORD>{1, 2});
    CHECK(d.order == std::vector<int>{0, 1});
}
