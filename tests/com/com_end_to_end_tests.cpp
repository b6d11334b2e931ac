// Touch-tone sequences pushed through SendArray come out as Recognize events at
// the moments the keys end: inside the SendArray call that completes a key, or
// inside StopRecognize for a key still held.
#include <windows.h>
#include <oleauto.h>

#include <doctest.h>

#include "test_printing.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dispatch_calls.h"
#include "dtmf/symbol.h"
#include "dtmf_signal.h"
#include "module_lock.h"
#include "test_arrays.h"
#include "test_objects.h"
#include "type_library_registration.h"

using namespace dtmf::com;
using namespace dtmf::com::test;

namespace {

// KeysEndingInPauses and the phases written out in the tests count on these boundaries falling
// where tones and pauses change. A different block size or timing would shift every expected
// phase.
constexpr std::size_t kBlockElements = 800;  // 100 ms at 8000 Hz: one tone or one pause per block
// Both markers are negative so that they cannot be mistaken for a block index, which starts at 0.
constexpr int kStopPhase = -1;
constexpr int kIdlePhase = -2;
const std::string kAllKeys = "1234567890*#ABCD";

enum class Push { Vtable, LateBoundByReference };

// The last block is cut short when the signal is not a multiple of the block size: 2000 samples
// give blocks of 800, 800 and 400. An empty signal gives no blocks.
std::vector<std::vector<std::int16_t>> Blocks(const std::vector<std::int16_t>& signal) {
    std::vector<std::vector<std::int16_t>> blocks;
    for (std::size_t start = 0; start < signal.size(); start += kBlockElements) {
        const std::size_t end = std::min(signal.size(), start + kBlockElements);
        blocks.emplace_back(signal.begin() + static_cast<std::ptrdiff_t>(start),
                            signal.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return blocks;
}

// The array lives until the call has returned. Only its first index varies with lowerBound; the
// samples stay the same.
HRESULT PushBlock(IDTMFRecognizer2* r, Push how, const std::vector<std::int16_t>& block, LONG lowerBound) {
    OwnedSafeArray array = MakeSampleArray(block, lowerBound);
    if (how == Push::Vtable) {
        return r->SendArray(array.address());
    }
    // The variant borrows the address held by the local array and owns nothing, so it is not
    // cleared here; clearing is left to the array's owner.
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BYREF | VT_ARRAY | VT_I2;
    argument.pparray = array.address();
    return CallMethod(r, L"SendArray", {argument});
}

// A recogniser at 8000 Hz mono with one recording sink, fed block by block.
struct Session {
    RecordingSink sink;  // first, so that the recogniser lets it go before it goes
    ComPtr<IDTMFRecognizer2> recognizer = NewRecognizer();
    ComPtr<IConnectionPoint> point = EventsPoint(recognizer.get());
    int phase = kIdlePhase;

    // The sink keeps the address of this object's phase and reads the current value as each event
    // arrives, so a Session has to stay where it was built. Its sink gets cookie 1, which the
    // failing-sink test uses to unadvise it.
    Session() {
        sink.phase = &phase;
        AdviseSink(point.get(), sink);
        REQUIRE(recognizer->SetFormatArray(FQ_8_KHZ, MONO) == S_OK);
    }
    // The block index is stored before the push, so an event raised inside SendArray is recorded
    // with the block that caused it. Numbering restarts at 0 on each call. Afterwards the phase
    // goes idle, which makes an event outside a push stand out.
    void Feed(const std::vector<std::int16_t>& signal, Push how = Push::Vtable, LONG lowerBound = 0) {
        const auto blocks = Blocks(signal);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            phase = static_cast<int>(i);
            CAPTURE(i);
            REQUIRE(PushBlock(recognizer.get(), how, blocks[i], lowerBound) == S_OK);
        }
        phase = kIdlePhase;
    }
    // Events raised during this call carry kStopPhase, which tells a key flushed by stopping from
    // one that ended in a pause.
    void Stop() {
        phase = kStopPhase;
        REQUIRE(recognizer->StopRecognize() == S_OK);
        phase = kIdlePhase;
    }
};

struct Expected {
    SHORT code;
    int phase;
};

// Each key's tone fills block 2k and its pause block 2k + 1; the key ends in the
// pause, so its event comes inside the SendArray of the pause block.
std::vector<Expected> KeysEndingInPauses(const std::string& keys) {
    std::vector<Expected> expected;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // For "95" this gives 9 in phase 1 and 5 in phase 3: blocks 0 and 2 hold the tones, blocks
        // 1 and 3 the pauses.
        expected.push_back({dtmf::CharToSymbol(keys[k]), static_cast<int>(2 * k + 1)});
    }
    return expected;
}

// The size is required first because the loop indexes both lists; a missing or doubled event ends
// the test there. Each call must be dispatch member 1 with one 16-bit code, in the expected order
// and phase.
void CheckDelivered(const RecordingSink& sink, const std::vector<Expected>& expected) {
    REQUIRE(sink.calls.size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        CAPTURE(i);
        CHECK(sink.calls[i].member == 1);
        CHECK(sink.calls[i].type == VT_I2);
        CHECK(sink.calls[i].value == expected[i].code);
        CHECK(sink.calls[i].phase == expected[i].phase);
    }
}

}  // namespace

TEST_CASE("every key of a tone sequence is recognised once, inside the SendArray that ends it") {
    // Taken before the first Session and held to the end of the test, so that it covers the
    // late-bound case as well as the vtable ones.
    const TypeLibraryRegistration registration;
    REQUIRE(registration.Result() == S_OK);
    struct Case {
        const char* what;
        Push how;
        LONG lowerBound;
    };
    // The bounds 5 and -100 show that samples are found from the start of the array's data,
    // whatever index the client gives the first element. All four rows must yield identical
    // events.
    const Case cases[] = {
        {"vtable, arrays from 0", Push::Vtable, 0},
        {"vtable, arrays from 5", Push::Vtable, 5},
        {"vtable, arrays from -100", Push::Vtable, -100},
        {"late-bound, array by reference", Push::LateBoundByReference, 0},
    };
    const std::vector<std::int16_t> signal = KeySequenceSignal(kAllKeys, ToneTiming{});
    for (const Case& c : cases) {
        CAPTURE(c.what);
        // A new Session for each row keeps the recorded calls of one row out of the next.
        Session s;
        REQUIRE(s.recognizer->StartRecognize() == S_OK);
        s.Feed(signal, c.how, c.lowerBound);
        s.Stop();
        CheckDelivered(s.sink, KeysEndingInPauses(kAllKeys));
    }
}

TEST_CASE("a failing sink neither reaches the client nor keeps the event from the sinks after it") {
    // Declared before the Session, so it is destroyed after the recogniser that holds a reference
    // to it.
    RecordingSink failing;
    failing.invokeResult = DISP_E_EXCEPTION;
    Session s;
    // The failing sink takes the lowest free slot once the recording one is moved up.
    REQUIRE(s.point->Unadvise(1) == S_OK);
    // The order matters: in slot 1 the failing sink is called ahead of the recording one. The
    // other way round, the recording sink would have its event before the failure happened, and
    // the test would prove nothing.
    CHECK(AdviseSink(s.point.get(), failing) == 1);
    CHECK(AdviseSink(s.point.get(), s.sink) == 2);
    REQUIRE(s.recognizer->StartRecognize() == S_OK);
    s.Feed(KeySequenceSignal("0*", ToneTiming{}, false));  // every SendArray returns S_OK
    s.Stop();
    // The signal has three blocks: tone 0, pause, tone *. So 0 arrives in block 1, and * has no
    // pause to end it and waits for the stop.
    CheckDelivered(s.sink, {{0, 1}, {dtmf::kStarSymbol, kStopPhase}});
    // Both codes are here, so a sink that failed on the first event is still offered the second.
    CHECK(failing.Codes() == std::vector<SHORT>{0, dtmf::kStarSymbol});
}

TEST_CASE("a key still held when recognition stops is delivered by StopRecognize") {
    Session s;
    REQUIRE(s.recognizer->StartRecognize() == S_OK);
    // Five blocks, 0 to 4. The # fills block 4 with no pause after it, so only 9 and 5 can have
    // been reported by now.
    s.Feed(KeySequenceSignal("95#", ToneTiming{}, false));
    CHECK(s.sink.Codes() == std::vector<SHORT>{9, 5});
    s.Stop();
    std::vector<Expected> expected = KeysEndingInPauses("95");
    expected.push_back({dtmf::kHashSymbol, kStopPhase});
    CheckDelivered(s.sink, expected);
    s.Stop();  // a second stop has nothing to report
    CHECK(s.sink.calls.size() == expected.size());
}

TEST_CASE("blocks pushed before StartRecognize deliver nothing and are not kept") {
    Session s;
    // The signal ends with 3 still held. Had the blocks been kept, that key would come out of one
    // of the two stops below.
    s.Feed(KeySequenceSignal("123", ToneTiming{}, false));
    s.Stop();
    CHECK(s.sink.calls.empty());
    // Starting must begin from nothing: the stop that follows directly would otherwise flush a key
    // left from the earlier blocks.
    REQUIRE(s.recognizer->StartRecognize() == S_OK);
    s.Stop();
    CHECK(s.sink.calls.empty());
}

TEST_CASE("the client's array stays locked while the sinks run") {
    Session s;
    REQUIRE(s.recognizer->StartRecognize() == S_OK);
    const auto blocks = Blocks(KeySequenceSignal("7", ToneTiming{}));
    // The arrays are pushed by hand rather than through Feed because the handler needs the very
    // array that is being sent. Block 0 is the tone and block 1 the pause in which 7 is reported.
    OwnedSafeArray tone = MakeSampleArray(blocks.at(0));
    OwnedSafeArray pause = MakeSampleArray(blocks.at(1));
    // Starts as S_OK so that a handler that never ran cannot pass the check for the lock error.
    HRESULT destroyInsideHandler = S_OK;
    // SafeArrayDestroy refuses an array whose lock count is not zero, so its result shows whether
    // the lock is held at the moment of delivery.
    s.sink.handler = [&](DISPPARAMS&) { destroyInsideHandler = SafeArrayDestroy(pause.get()); };
    REQUIRE(s.recognizer->SendArray(tone.address()) == S_OK);
    REQUIRE(s.recognizer->SendArray(pause.address()) == S_OK);
    REQUIRE(s.sink.calls.size() == 1);
    CHECK(destroyInsideHandler == DISP_E_ARRAYISLOCKED);
    // The lock is gone once SendArray returns, and the refused destroy has left the samples as
    // they were.
    CHECK(pause.get()->cLocks == 0);
    CHECK(ReadSampleArray(pause.get()) == blocks.at(1));
}

TEST_CASE("a sink that releases the client's last reference inside its handler does not break the delivery") {
    // The client hands its only reference to the sink, which drops it on the first
    // event; the object must survive until the client's call has returned.
    struct Case {
        const char* what;
        bool endInStop;
    };
    const Case cases[] = {{"inside SendArray", false}, {"inside StopRecognize", true}};
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const long baseline = ModuleLockCount();
        RecordingSink sink;
        RecordingSink later;
        IDTMFRecognizer2* client = nullptr;
        {
            // The scope drops the connection point, whose references count on the object too.
            // After detach the raw client pointer stands for the one reference left, so the
            // Release in the handler really is the last.
            ComPtr<IDTMFRecognizer2> created = NewRecognizer();
            const ComPtr<IConnectionPoint> point = EventsPoint(created.get());
            AdviseSink(point.get(), sink);
            AdviseSink(point.get(), later);
            client = created.detach();
        }
        bool released = false;
        sink.handler = [&](DISPPARAMS&) {
            if (!released) {
                released = true;
                client->Release();
            }
        };
        REQUIRE(client->SetFormatArray(FQ_8_KHZ, MONO) == S_OK);
        REQUIRE(client->StartRecognize() == S_OK);
        // With the final pause there are two blocks and the event comes inside the second
        // SendArray. Without it there is one block, the loop ends with nothing released, and
        // StopRecognize delivers the key.
        const auto blocks = Blocks(KeySequenceSignal("4", ToneTiming{}, !c.endInStop));
        HRESULT last = E_FAIL;
        for (const auto& block : blocks) {
            OwnedSafeArray array = MakeSampleArray(block);
            last = client->SendArray(array.address());
            // After the release the client pointer is dead, so no further call may be made through
            // it.
            if (released) {
                break;
            }
        }
        if (!released) {
            last = client->StopRecognize();
        }
        CHECK(released);
        CHECK(last == S_OK);
        CHECK(later.Codes() == std::vector<SHORT>{4});  // the later sink still heard the event
        CHECK(ModuleLockCount() == baseline);           // and the object went once the call returned
        // Destroying the recogniser gave back the references it held on both sinks.
        CHECK(sink.References() == 0);
        CHECK(later.References() == 0);
    }
}

TEST_CASE("a sink may call back into the recogniser from its handler; the client's call still returns S_OK") {
    struct Case {
        const char* what;
        void (*act)(IDTMFRecognizer2* recognizer, SAFEARRAY** extra);
    };
    const Case cases[] = {
        {"StopRecognize", [](IDTMFRecognizer2* r, SAFEARRAY**) { CHECK(r->StopRecognize() == S_OK); }},
        {"StartRecognize", [](IDTMFRecognizer2* r, SAFEARRAY**) { CHECK(r->StartRecognize() == S_OK); }},
        {"SendArray", [](IDTMFRecognizer2* r, SAFEARRAY** extra) { CHECK(r->SendArray(extra) == S_OK); }},
        {"SetFormatArray",
         [](IDTMFRecognizer2* r, SAFEARRAY**) { CHECK(r->SetFormatArray(FQ_44_KHZ, STEREO) == S_OK); }},
    };
    const std::vector<std::int16_t> signal = KeySequenceSignal("12", ToneTiming{}, false);
    for (const Case& c : cases) {
        CAPTURE(c.what);
        Session s;
        // A separate array holding the tone of key 1, so that the nested SendArray does not push
        // the array the outer call is working on.
        OwnedSafeArray extra = MakeSampleArray(Blocks(signal).at(0));
        bool acted = false;  // once: a push from every delivery could feed itself without end
        s.sink.handler = [&](DISPPARAMS&) {
            if (!acted) {
                acted = true;
                c.act(s.recognizer.get(), extra.address());
            }
        };
        REQUIRE(s.recognizer->StartRecognize() == S_OK);
        // Feed requires S_OK from each push, including those made after the handler has stopped
        // recognition or switched the format to 44 kHz stereo.
        s.Feed(signal);
        s.Stop();
        CHECK(acted);
        // Only the first event is checked by value, since what follows depends on the action taken
        // in the handler.
        CHECK(s.sink.calls.at(0).value == 1);
        CHECK(extra.get()->cLocks == 0);
    }
}
