// The connection point protocol as clients see it on a real recogniser: finding
// the point, its own identity, cookies and slots, enumerators and their locks.
#include <windows.h>
#include <olectl.h>
#include <ocidl.h>

#include <doctest.h>

#include "test_printing.h"

#include "module_lock.h"
#include "test_objects.h"

using namespace dtmf::com;
using namespace dtmf::com::test;

namespace {

// Preloaded into output parameters before calls that should fail, so that a null or 0 afterwards
// proves the call wrote it. The pointer is never dereferenced.
void* const kGarbage = reinterpret_cast<void*>(static_cast<INT_PTR>(0x5A5A5A5A));
constexpr DWORD kGarbageCookie = 0xA5A5A5A5;

// The point is obtained from the object, so object must stay declared first. Destruction runs the
// other way: the point's reference goes first, then the object's.
struct Recognizer {
    ComPtr<IDTMFRecognizer2> object = NewRecognizer();
    ComPtr<IConnectionPoint> point = EventsPoint(object.get());
};

// Drains a fresh enumerator one entry at a time until it stops returning S_OK. The pUnk in each
// entry carries a reference that passes to the caller, who must hand the vector to ReleaseAll.
std::vector<CONNECTDATA> AllConnections(IConnectionPoint* point) {
    ComPtr<IEnumConnections> connections;
    REQUIRE(point->EnumConnections(connections.put()) == S_OK);
    std::vector<CONNECTDATA> all;
    CONNECTDATA data{};
    ULONG fetched = 0;
    while (connections->Next(1, &data, &fetched) == S_OK) {
        REQUIRE(fetched == 1);
        all.push_back(data);
    }
    return all;
}

// Gives back the references that AllConnections passed on. Emptying the vector afterwards keeps a
// second call from releasing them again.
void ReleaseAll(std::vector<CONNECTDATA>& connections) {
    for (CONNECTDATA& data : connections) {
        data.pUnk->Release();
    }
    connections.clear();
}

}  // namespace

TEST_CASE("the container finds only the event connection point") {
    Recognizer r;
    ComPtr<IConnectionPointContainer> container;
    REQUIRE(r.object->QueryInterface(IID_IConnectionPointContainer, container.put_void()) == S_OK);

    ComPtr<IConnectionPoint> again;
    REQUIRE(container->FindConnectionPoint(DIID__IDTMFRecognizer2Events, again.put()) == S_OK);
    // Comparing raw pointers shows that asking again leads to the same connection point and not to
    // a new one per request.
    CHECK(again.get() == r.point.get());

    // Interfaces that the recogniser itself supports, such as IDispatch, are refused too: the
    // question is which events it can send, not what it implements.
    const IID* refused[] = {&IID_IDispatch, &IID_IDTMFRecognizer2, &IID_IUnknown, &IID_IPropertyNotifySink};
    for (const IID* iid : refused) {
        IConnectionPoint* found = static_cast<IConnectionPoint*>(kGarbage);
        CHECK(container->FindConnectionPoint(*iid, &found) == CONNECT_E_NOCONNECTION);
        CHECK(found == nullptr);
    }
    CHECK(container->FindConnectionPoint(DIID__IDTMFRecognizer2Events, nullptr) == E_POINTER);
}

// The point is a COM object with its own identity. It refuses the recogniser's interfaces and its
// container's, although both share one lifetime; a client gets back through
// GetConnectionPointContainer.
TEST_CASE("the connection point answers only IUnknown and IConnectionPoint, with itself") {
    Recognizer r;
    for (const IID* iid : {&IID_IUnknown, &IID_IConnectionPoint}) {
        ComPtr<IUnknown> answered;
        REQUIRE(r.point->QueryInterface(*iid, answered.put_void()) == S_OK);
        // COM compares identities by the IUnknown pointer, so a query must keep answering with the
        // same address.
        CHECK(answered.get() == static_cast<IUnknown*>(r.point.get()));
    }
    const IID* refused[] = {&IID_IConnectionPointContainer, &IID_IDTMFRecognizer2, &IID_IDispatch,
                            &DIID__IDTMFRecognizer2Events, &IID_IEnumConnections};
    for (const IID* iid : refused) {
        void* answered = kGarbage;
        CHECK(r.point->QueryInterface(*iid, &answered) == E_NOINTERFACE);
        CHECK(answered == nullptr);
    }
    CHECK(r.point->QueryInterface(IID_IUnknown, nullptr) == E_POINTER);
}

TEST_CASE("the connection point names its interface and its container") {
    Recognizer r;
    IID iid = IID_NULL;
    CHECK(r.point->GetConnectionInterface(&iid) == S_OK);
    CHECK(InlineIsEqualGUID(iid, DIID__IDTMFRecognizer2Events));
    CHECK(r.point->GetConnectionInterface(nullptr) == E_POINTER);

    ComPtr<IConnectionPointContainer> fromPoint;
    REQUIRE(r.point->GetConnectionPointContainer(fromPoint.put()) == S_OK);
    ComPtr<IConnectionPointContainer> fromObject;
    REQUIRE(r.object->QueryInterface(IID_IConnectionPointContainer, fromObject.put_void()) == S_OK);
    // Going through the point and asking the object directly must end at the same container
    // pointer.
    CHECK(fromPoint.get() == fromObject.get());
    CHECK(r.point->GetConnectionPointContainer(nullptr) == E_POINTER);
}

TEST_CASE("the connection point's references are the object's: holding it alone keeps the object alive") {
    // The lock count covers the whole module, so the tests compare differences from a starting
    // value instead of absolute numbers.
    const long baseline = ModuleLockCount();
    Recognizer r;
    const ULONG objectCount = RefCount(r.object.get());
    r.point->AddRef();
    // A reference taken on the point appears in the object's own count, which shows that the point
    // keeps no separate count.
    CHECK(RefCount(r.object.get()) == objectCount + 1);
    r.point->Release();

    r.object.reset();
    // The object's pointer is gone, yet its module lock remains, because the point's reference is
    // enough to keep the recogniser alive.
    CHECK(ModuleLockCount() == baseline + 1);
    ComPtr<IConnectionPointContainer> container;
    REQUIRE(r.point->GetConnectionPointContainer(container.put()) == S_OK);  // the object still answers
    // This container pointer is a reference to the recogniser as well, so it must go before the
    // last release below can bring the count back to the baseline.
    container.reset();
    r.point.reset();
    CHECK(ModuleLockCount() == baseline);
}

TEST_CASE("EnumConnectionPoints yields the one connection point, then S_FALSE") {
    const long baseline = ModuleLockCount();
    Recognizer r;
    ComPtr<IConnectionPointContainer> container;
    REQUIRE(r.object->QueryInterface(IID_IConnectionPointContainer, container.put_void()) == S_OK);
    CHECK(container->EnumConnectionPoints(nullptr) == E_POINTER);
    ComPtr<IEnumConnectionPoints> points;
    REQUIRE(container->EnumConnectionPoints(points.put()) == S_OK);
    // One lock for the recogniser and one for the enumerator. Doctest runs the test from the top
    // for each subcase, so each of them starts with a fresh enumerator at its first position.
    CHECK(ModuleLockCount() == baseline + 2);

    SUBCASE("one at a time") {
        IConnectionPoint* point = nullptr;
        ULONG fetched = 0;
        REQUIRE(points->Next(1, &point, &fetched) == S_OK);
        CHECK(fetched == 1);
        CHECK(point == r.point.get());
        // Next hands out a counted reference, so each pointer received has to be released by the
        // test.
        point->Release();
        point = static_cast<IConnectionPoint*>(kGarbage);
        CHECK(points->Next(1, &point, &fetched) == S_FALSE);
        CHECK(fetched == 0);
    }
    SUBCASE("more than there are") {
        IConnectionPoint* got[3] = {};
        ULONG fetched = 0;
        // Asking for 3 when 1 is left still delivers that one. S_FALSE then means fewer than
        // requested, and fetched tells how many entries are valid and need releasing.
        CHECK(points->Next(3, got, &fetched) == S_FALSE);
        REQUIRE(fetched == 1);
        CHECK(got[0] == r.point.get());
        got[0]->Release();
        CHECK(points->Next(2, got, nullptr) == E_POINTER);  // a count above 1 needs somewhere to report
    }
    SUBCASE("Skip, Reset and Clone") {
        CHECK(points->Skip(1) == S_OK);
        // The first Skip used up the only entry, so there is nothing left to pass over and the
        // second one reports S_FALSE.
        CHECK(points->Skip(1) == S_FALSE);
        ComPtr<IEnumConnectionPoints> clone;
        REQUIRE(points->Clone(clone.put()) == S_OK);
        // The clone takes a lock of its own, on top of those of the recogniser and the first
        // enumerator.
        CHECK(ModuleLockCount() == baseline + 3);
        IConnectionPoint* point = nullptr;
        CHECK(clone->Next(1, &point, nullptr) == S_FALSE);  // the clone starts where its source stood
        // Resetting the source brings back its entry after the clone was found exhausted.
        CHECK(points->Reset() == S_OK);
        REQUIRE(points->Next(1, &point, nullptr) == S_OK);
        CHECK(point == r.point.get());
        point->Release();
        CHECK(points->Clone(nullptr) == E_POINTER);
    }
    SUBCASE("the enumerator keeps the object alive") {
        r.point.reset();
        r.object.reset();
        container.reset();
        // All direct pointers to the recogniser are gone, but both locks remain: the enumerator's
        // own, and the recogniser's, which lives on through the enumerator.
        CHECK(ModuleLockCount() == baseline + 2);
        points.reset();
        CHECK(ModuleLockCount() == baseline);
    }
}

TEST_CASE("cookies are slot + 1, the lowest empty slot is reused, and Unadvise checks its cookie") {
    // Declared before the recogniser so that the sinks are destroyed after it; the recogniser
    // still holds references to them when it goes.
    RecordingSink sinks[4];
    Recognizer r;
    CHECK(AdviseSink(r.point.get(), sinks[0]) == 1);
    CHECK(AdviseSink(r.point.get(), sinks[1]) == 2);
    CHECK(AdviseSink(r.point.get(), sinks[2]) == 3);

    // Cookie 2 stands for slot 1. Removing it drops the sink's only reference, a second attempt
    // finds the slot empty, and the next Advise fills the gap and gets 2 instead of 4.
    CHECK(r.point->Unadvise(2) == S_OK);
    CHECK(sinks[1].References() == 0);
    CHECK(r.point->Unadvise(2) == CONNECT_E_NOCONNECTION);
    CHECK(AdviseSink(r.point.get(), sinks[3]) == 2);

    // 0 lies below the first cookie and 4 is one past the three slots in use; 99 and the largest
    // DWORD are far outside. None may reach a slot.
    const DWORD refused[] = {0, 4, 99, 0xFFFFFFFF};
    for (DWORD cookie : refused) {
        CAPTURE(cookie);
        CHECK(r.point->Unadvise(cookie) == CONNECT_E_NOCONNECTION);
    }
    CHECK(r.point->Unadvise(1) == S_OK);
    CHECK(r.point->Unadvise(3) == S_OK);
    CHECK(AdviseSink(r.point.get(), sinks[0]) == 1);  // the table never shrank: slot 3 stays free
    CHECK(AdviseSink(r.point.get(), sinks[2]) == 3);
}

TEST_CASE("Advise takes exactly one reference to the sink's event interface and refuses what it cannot use") {
    RecordingSink accepted;
    Recognizer r;
    SUBCASE("connected sink") {
        // This sink is declared after the recogniser and so is destroyed before it, which is why
        // it has to be unadvised within the subcase.
        RecordingSink sink;
        const DWORD cookie = AdviseSink(r.point.get(), sink);
        // Asking for the event interface yields the one reference the connection keeps; anything
        // extra taken during Advise must already have been released.
        CHECK(sink.References() == 1);
        CHECK(r.point->Unadvise(cookie) == S_OK);
        CHECK(sink.References() == 0);
    }
    SUBCASE("refusals") {
        struct Case {
            const char* what;
            HRESULT sinkAnswer;
            HRESULT expected;
        };
        // E_NOINTERFACE from the sink becomes CONNECT_E_CANNOTCONNECT, the protocol's answer for
        // an unsuitable sink. Other failures reach the caller unchanged.
        const Case cases[] = {
            {"sink answers IDispatch but not the event interface", E_NOINTERFACE, CONNECT_E_CANNOTCONNECT},
            {"sink's query fails otherwise", E_OUTOFMEMORY, E_OUTOFMEMORY},
            {"sink's query fails with an unusual code", E_ACCESSDENIED, E_ACCESSDENIED},
        };
        for (const Case& c : cases) {
            CAPTURE(c.what);
            RecordingSink sink;
            sink.eventsQueryResult = c.sinkAnswer;
            DWORD cookie = kGarbageCookie;
            CHECK(r.point->Advise(&sink, &cookie) == c.expected);
            // A cleared cookie cannot be mistaken for a connection, since 0 is never handed out.
            CHECK(cookie == 0);
            CHECK(sink.References() == 0);
        }
        CHECK(AdviseSink(r.point.get(), accepted) == 1);  // no slot was taken by the refusals
    }
    SUBCASE("null arguments") {
        DWORD cookie = kGarbageCookie;
        CHECK(r.point->Advise(nullptr, &cookie) == E_POINTER);
        CHECK(cookie == 0);
        RecordingSink sink;
        // Without a place for the cookie the client could never disconnect, so the call must fail
        // and keep no reference.
        CHECK(r.point->Advise(&sink, nullptr) == E_POINTER);
        CHECK(sink.References() == 0);
    }
}

TEST_CASE("the same sink advised twice holds two connections, listed with their own cookies") {
    RecordingSink sink;
    Recognizer r;
    CHECK(AdviseSink(r.point.get(), sink) == 1);
    CHECK(AdviseSink(r.point.get(), sink) == 2);
    CHECK(sink.References() == 2);

    std::vector<CONNECTDATA> connections = AllConnections(r.point.get());
    REQUIRE(connections.size() == 2);
    for (std::size_t i = 0; i < connections.size(); ++i) {
        CAPTURE(i);
        CHECK(connections[i].pUnk == static_cast<IUnknown*>(&sink));
        // The index is zero-based and cookies start at 1, so entry 0 carries 1 and entry 1 carries
        // 2.
        CHECK(connections[i].dwCookie == i + 1);
    }
    CHECK(sink.References() == 4);  // each CONNECTDATA handed out carries a reference
    ReleaseAll(connections);
    CHECK(sink.References() == 2);
}

TEST_CASE("EnumConnections works on a snapshot that holds its sinks and a module lock") {
    const long baseline = ModuleLockCount();
    RecordingSink sinks[3];
    RecordingSink late;
    Recognizer r;
    for (RecordingSink& sink : sinks) {
        AdviseSink(r.point.get(), sink);
    }
    // Leaves a gap in the middle, so the snapshot has to skip an empty slot and still report
    // cookies 1 and 3.
    REQUIRE(r.point->Unadvise(2) == S_OK);
    CHECK(r.point->EnumConnections(nullptr) == E_POINTER);

    ComPtr<IEnumConnections> connections;
    REQUIRE(r.point->EnumConnections(connections.put()) == S_OK);
    CHECK(ModuleLockCount() == baseline + 2);
    // One reference belongs to the connection, the other to the snapshot.
    CHECK(sinks[0].References() == 2);
    CHECK(sinks[1].References() == 0);

    // Changes after the snapshot do not show through.
    REQUIRE(r.point->Unadvise(1) == S_OK);
    // The new sink takes over cookie 1, yet the snapshot goes on reporting the first sink under
    // that cookie, as checked below.
    CHECK(AdviseSink(r.point.get(), late) == 1);
    CHECK(sinks[0].References() == 1);  // the snapshot's reference only

    CONNECTDATA data[3] = {};
    ULONG fetched = 0;
    // Three are requested and two exist, hence S_FALSE with fetched at 2.
    CHECK(connections->Next(3, data, &fetched) == S_FALSE);
    REQUIRE(fetched == 2);
    CHECK(data[0].pUnk == static_cast<IUnknown*>(&sinks[0]));
    CHECK(data[0].dwCookie == 1);
    CHECK(data[1].pUnk == static_cast<IUnknown*>(&sinks[2]));
    CHECK(data[1].dwCookie == 3);
    data[0].pUnk->Release();
    data[1].pUnk->Release();

    ComPtr<IEnumConnections> clone;
    // Leaves the enumerator at its second entry before cloning. The clone starts from there, so
    // its first result is cookie 3 and not 1.
    REQUIRE(connections->Reset() == S_OK);
    REQUIRE(connections->Skip(1) == S_OK);
    REQUIRE(connections->Clone(clone.put()) == S_OK);
    CHECK(ModuleLockCount() == baseline + 3);
    REQUIRE(clone->Next(1, data, nullptr) == S_OK);
    CHECK(data[0].dwCookie == 3);
    data[0].pUnk->Release();

    clone.reset();
    connections.reset();
    CHECK(ModuleLockCount() == baseline + 1);
    // The first sink was unadvised earlier, so the snapshot held its last reference. The third is
    // still connected and keeps exactly the connection's own.
    CHECK(sinks[0].References() == 0);
    CHECK(sinks[2].References() == 1);
}

TEST_CASE("releasing the object releases every connected sink once and calls none") {
    const long baseline = ModuleLockCount();
    // Declared outside the block so that the sinks can be inspected after the recogniser is gone.
    RecordingSink sinks[3];
    {
        Recognizer r;
        AdviseSink(r.point.get(), sinks[0]);
        AdviseSink(r.point.get(), sinks[1]);
        // The second sink is connected twice and so loses two references at teardown, while the
        // last one, with cookie 4, has already been unadvised.
        AdviseSink(r.point.get(), sinks[1]);
        AdviseSink(r.point.get(), sinks[2]);
        REQUIRE(r.point->Unadvise(4) == S_OK);
        // Teardown happens while recognition is on, so the empty call lists also show that
        // destroying a running recogniser sends no event.
        REQUIRE(r.object->StartRecognize() == S_OK);
    }
    CHECK(ModuleLockCount() == baseline);
    for (const RecordingSink& sink : sinks) {
        CHECK(sink.References() == 0);
        CHECK(sink.calls.empty());
    }
}

TEST_CASE("references taken and dropped during the teardown do not destroy the object twice") {
    const long baseline = ModuleLockCount();
    RecordingSink sinks[2];
    // Plain pointers without references: they let the callbacks reach the recogniser during its
    // destruction without keeping it alive.
    IDTMFRecognizer2* dying = nullptr;
    IConnectionPoint* dyingPoint = nullptr;
    int finalReleases = 0;
    for (RecordingSink& sink : sinks) {
        // A sink that still holds pointers back into the object touches it when
        // the teardown lets it go.
        sink.onFinalRelease = [&] {
            ++finalReleases;
            // The count has already reached zero when this runs. Taking and dropping a reference
            // brings it to zero once more, and that must not start a second destruction.
            dying->AddRef();
            dying->Release();
            // Cookie 1 must already be unusable when the first sink is let go, so a nested
            // Unadvise cannot release that sink again.
            CHECK(dyingPoint->Unadvise(1) == CONNECT_E_NOCONNECTION);
        };
    }
    {
        Recognizer r;
        dying = r.object.get();
        dyingPoint = r.point.get();
        AdviseSink(r.point.get(), sinks[0]);
        AdviseSink(r.point.get(), sinks[1]);
    }
    // One final release per sink; a repeated teardown would raise the number.
    CHECK(finalReleases == 2);
    CHECK(ModuleLockCount() == baseline);
    for (RecordingSink& sink : sinks) {
        // The callbacks capture locals that are destroyed before the sinks, so they are removed
        // while those locals still exist.
        sink.onFinalRelease = nullptr;
    }
}
