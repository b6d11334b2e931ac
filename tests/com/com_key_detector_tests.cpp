// The key detector object: its settings and their refusals, the arrays SendArray takes
// and refuses, and how KeyPressed reaches the sinks inside SendArray and Finish, also
// when a handler calls back into the object, fails, unadvises itself or releases the
// client's last reference.
#include <windows.h>
#include <objsafe.h>
#include <olectl.h>
#include <oleauto.h>

#include <doctest.h>

#include "test_printing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "TolvanDTMFRecognizer2_h.h"
#include "com_ptr.h"
#include "dispatch_calls.h"
#include "dtmf_signal.h"
#include "key_detector_factory.h"
#include "key_detector_object.h"
#include "module_lock.h"
#include "recording_sink.h"
#include "test_arrays.h"
#include "test_objects.h"
#include "type_library_registration.h"
#include "unique_bstr.h"

using namespace dtmf::com;
using namespace dtmf::com::test;

namespace {

constexpr std::size_t kBlockElements = 160;  // 20 ms at 8000 Hz mono
constexpr int kFinishPhase = -1;
constexpr int kIdlePhase = -2;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

ComPtr<IKeyDetector> NewDetector() {
    ComPtr<IKeyDetector> detector;
    REQUIRE(CreateKeyDetector(nullptr, IID_IKeyDetector, detector.put_void()) == S_OK);
    REQUIRE(detector);
    return detector;
}

ComPtr<IConnectionPoint> KeyEventsPoint(IUnknown* object) {
    ComPtr<IConnectionPointContainer> container;
    REQUIRE(object->QueryInterface(IID_IConnectionPointContainer, container.put_void()) == S_OK);
    ComPtr<IConnectionPoint> point;
    REQUIRE(container->FindConnectionPoint(DIID__IKeyDetectorEvents, point.put()) == S_OK);
    return point;
}

// One KeyPressed call as a sink saw it.
struct Heard {
    std::string key;
    double start = 0.0;
    double end = 0.0;
    LONG channel = 0;
    double confidence = 0.0;
    int phase = 0;
};

// Reads KeyPressed's arguments (last first in DISPPARAMS); an empty key for a malformed call.
Heard Decode(const DISPPARAMS& parameters, int phase) {
    Heard heard;
    heard.phase = phase;
    const VARIANT* a = parameters.rgvarg;
    if (parameters.cArgs != 5 || parameters.cNamedArgs != 0 || a[4].vt != VT_BSTR || a[3].vt != VT_R8 ||
        a[2].vt != VT_R8 || a[1].vt != VT_I4 || a[0].vt != VT_R8) {
        return heard;
    }
    for (UINT i = 0; i < SysStringLen(a[4].bstrVal); ++i) {
        heard.key += static_cast<char>(a[4].bstrVal[i]);
    }
    heard.start = a[3].dblVal;
    heard.end = a[2].dblVal;
    heard.channel = a[1].lVal;
    heard.confidence = a[0].dblVal;
    return heard;
}

std::string Keys(const std::vector<Heard>& heard) {
    std::string keys;
    for (const Heard& h : heard) {
        keys += h.key.empty() ? "?" : h.key;
    }
    return keys;
}

std::vector<std::vector<std::int16_t>> Blocks(const std::vector<std::int16_t>& signal) {
    std::vector<std::vector<std::int16_t>> blocks;
    for (std::size_t start = 0; start < signal.size(); start += kBlockElements) {
        const std::size_t end = std::min(signal.size(), start + kBlockElements);
        blocks.emplace_back(signal.begin() + static_cast<std::ptrdiff_t>(start),
                            signal.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return blocks;
}

// A detector at its defaults (8000 Hz mono) with one sink that decodes every press,
// then runs `also` from inside the handler.
struct Session {
    RecordingSink sink;  // first, so that the detector lets it go before it goes
    ComPtr<IKeyDetector> detector = NewDetector();
    ComPtr<IConnectionPoint> point = KeyEventsPoint(detector.get());
    std::vector<Heard> heard;
    std::function<void()> also;
    int phase = kIdlePhase;

    Session() {
        sink.eventsIid = &DIID__IKeyDetectorEvents;
        sink.handler = [this](DISPPARAMS& parameters) {
            heard.push_back(Decode(parameters, phase));
            if (also) {
                also();
            }
        };
        DWORD cookie = 0;
        REQUIRE(point->Advise(&sink, &cookie) == S_OK);
    }
    void Feed(const std::vector<std::int16_t>& signal) {
        const auto blocks = Blocks(signal);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            phase = static_cast<int>(i);
            OwnedSafeArray array = MakeSampleArray(blocks[i]);
            REQUIRE(detector->SendArray(array.address()) == S_OK);
        }
        phase = kIdlePhase;
    }
    void Finish() {
        phase = kFinishPhase;
        REQUIRE(detector->Finish() == S_OK);
        phase = kIdlePhase;
    }
};

// The thread's error information after a refused call.
struct ErrorText {
    std::string description;
    std::string source;
    GUID guid = GUID_NULL;
};

ErrorText TakeErrorInfo() {
    ErrorText text;
    ComPtr<IErrorInfo> info;
    REQUIRE(GetErrorInfo(0, info.put()) == S_OK);
    REQUIRE(info);
    unique_bstr description, source;
    REQUIRE(info->GetDescription(description.put()) == S_OK);
    REQUIRE(info->GetSource(source.put()) == S_OK);
    REQUIRE(info->GetGUID(&text.guid) == S_OK);
    for (const wchar_t* c = description.get(); c != nullptr && *c != L'\0'; ++c) text.description += char(*c);
    for (const wchar_t* c = source.get(); c != nullptr && *c != L'\0'; ++c) text.source += char(*c);
    return text;
}

using Getter = HRESULT (STDMETHODCALLTYPE IKeyDetector::*)(double*);
using Setter = HRESULT (STDMETHODCALLTYPE IKeyDetector::*)(double);

struct Limit {
    const char* name;
    Getter get;
    Setter put;
    double defaultValue;
    double low;
    double high;
    const char* aboveText;  // the description for high + 1
};

const Limit kLimits[] = {
    {"MaxGain", &IKeyDetector::get_MaxGain, &IKeyDetector::put_MaxGain, 30.0, 0.0, 60.0,
     "MaxGain: 61 is not a number from 0 to 60 dB"},
    {"MergeGap", &IKeyDetector::get_MergeGap, &IKeyDetector::put_MergeGap, 30.0, 0.0, 100.0,
     "MergeGap: 101 is not a number from 0 to 100 ms"},
    {"MinDuration", &IKeyDetector::get_MinDuration, &IKeyDetector::put_MinDuration, 30.0, 0.0, 1000.0,
     "MinDuration: 1001 is not a number from 0 to 1000 ms"},
    {"MaxTwist", &IKeyDetector::get_MaxTwist, &IKeyDetector::put_MaxTwist, 10.0, 0.0, 40.0,
     "MaxTwist: 41 is not a number from 0 to 40 dB"},
    {"MaxOffset", &IKeyDetector::get_MaxOffset, &IKeyDetector::put_MaxOffset, 2.5, 0.0, 10.0,
     "MaxOffset: 11 is not a number from 0 to 10 %"},
    {"MinToneShare", &IKeyDetector::get_MinToneShare, &IKeyDetector::put_MinToneShare, 0.7, 0.0, 1.0,
     "MinToneShare: 2 is not a number from 0 to 1"},
};

double Read(IKeyDetector* d, Getter get) {
    double value = kNaN;
    REQUIRE((d->*get)(&value) == S_OK);
    return value;
}

}  // namespace

TEST_CASE(
    "the object: its dual interface is its identity, it answers error information and one connection point") {
    const long baseline = ModuleLockCount();
    {
        const ComPtr<IKeyDetector> d = NewDetector();
        CHECK(ModuleLockCount() == baseline + 1);
        ComPtr<IUnknown> identity;
        REQUIRE(d->QueryInterface(IID_IUnknown, identity.put_void()) == S_OK);
        CHECK(static_cast<void*>(identity.get()) == static_cast<void*>(d.get()));
        ComPtr<IDispatch> dispatch;
        REQUIRE(d->QueryInterface(IID_IDispatch, dispatch.put_void()) == S_OK);
        CHECK(static_cast<void*>(dispatch.get()) == static_cast<void*>(d.get()));
        for (const IID* refused : {&IID_IDTMFRecognizer2, &IID_IObjectSafety, &IID_IConnectionPoint}) {
            ComPtr<IUnknown> none;
            CHECK(d->QueryInterface(*refused, none.put_void()) == E_NOINTERFACE);
            CHECK_FALSE(none);
        }

        ComPtr<ISupportErrorInfo> errors;
        REQUIRE(d->QueryInterface(IID_ISupportErrorInfo, errors.put_void()) == S_OK);
        CHECK(errors->InterfaceSupportsErrorInfo(IID_IKeyDetector) == S_OK);
        CHECK(errors->InterfaceSupportsErrorInfo(IID_IDispatch) == S_FALSE);

        ComPtr<IConnectionPointContainer> container;
        REQUIRE(d->QueryInterface(IID_IConnectionPointContainer, container.put_void()) == S_OK);
        ComPtr<IConnectionPoint> point;
        CHECK(container->FindConnectionPoint(DIID__IDTMFRecognizer2Events, point.put()) ==
              CONNECT_E_NOCONNECTION);
        REQUIRE(container->FindConnectionPoint(DIID__IKeyDetectorEvents, point.put()) == S_OK);
        IID iid = IID_NULL;
        REQUIRE(point->GetConnectionInterface(&iid) == S_OK);
        CHECK(IsEqualIID(iid, DIID__IKeyDetectorEvents));
        ComPtr<IEnumConnectionPoints> points;
        REQUIRE(container->EnumConnectionPoints(points.put()) == S_OK);
        ComPtr<IConnectionPoint> listed;
        REQUIRE(points->Next(1, listed.put(), nullptr) == S_OK);
        CHECK(listed.get() == point.get());
        ComPtr<IConnectionPoint> more;
        CHECK(points->Next(1, more.put(), nullptr) == S_FALSE);

        // A sink of the other class's events is refused.
        RecordingSink recogniserSink;
        DWORD cookie = 0;
        CHECK(point->Advise(&recogniserSink, &cookie) == CONNECT_E_CANNOTCONNECT);
        CHECK(cookie == 0);
    }
    CHECK(ModuleLockCount() == baseline);
}

TEST_CASE("a new detector: 8000 Hz mono, the tool's default limits, and its report delay in seconds") {
    const ComPtr<IKeyDetector> d = NewDetector();
    for (const Limit& limit : kLimits) {
        INFO(std::string(limit.name));
        CHECK(Read(d.get(), limit.get) == limit.defaultValue);
        CHECK((d.get()->*limit.get)(nullptr) == E_POINTER);
    }
    double delay = 0.0;
    REQUIRE(d->get_MaxDelay(&delay) == S_OK);
    CHECK(delay > 0.05);
    CHECK(delay < 0.5);
    CHECK(d->get_MaxDelay(nullptr) == E_POINTER);
    // Stereo listens to both channels: a longer bound.
    REQUIRE(d->SetFormat(8000, 2) == S_OK);
    double stereoDelay = 0.0;
    REQUIRE(d->get_MaxDelay(&stereoDelay) == S_OK);
    CHECK(stereoDelay > delay);
}

TEST_CASE("limits take their range's ends and refuse what lies outside, with a description") {
    for (const Limit& limit : kLimits) {
        INFO(std::string(limit.name));
        const ComPtr<IKeyDetector> d = NewDetector();
        for (double accepted : {limit.low, limit.high}) {
            CHECK((d.get()->*limit.put)(accepted) == S_OK);
            CHECK(Read(d.get(), limit.get) == accepted);
        }
        REQUIRE((d.get()->*limit.put)(limit.high + 1.0) == E_INVALIDARG);
        const ErrorText error = TakeErrorInfo();
        CHECK(error.description == limit.aboveText);
        CHECK(error.source == "TolvanDTMFRecognizer2.KeyDetector");
        CHECK(IsEqualGUID(error.guid, IID_IKeyDetector));
        for (double refused : {limit.low - 0.001, kNaN, std::numeric_limits<double>::infinity()}) {
            CAPTURE(refused);
            CHECK((d.get()->*limit.put)(refused) == E_INVALIDARG);
        }
        CHECK(Read(d.get(), limit.get) == limit.high);  // refusals leave the value as it was
    }
}

TEST_CASE("SetFormat takes the tool's rates and one or two channels, and refuses others with a description") {
    struct Case {
        LONG rate;
        LONG channels;
        HRESULT expected;
        const char* description;
    };
    const Case cases[] = {
        {1000, 1, S_OK, ""},
        {768000, 2, S_OK, ""},
        {44100, 2, S_OK, ""},
        {999, 1, E_INVALIDARG, "SetFormat: the rate 999 is not an integer from 1000 to 768000 Hz"},
        {768001, 1, E_INVALIDARG, "SetFormat: the rate 768001 is not an integer from 1000 to 768000 Hz"},
        {0, 1, E_INVALIDARG, "SetFormat: the rate 0 is not an integer from 1000 to 768000 Hz"},
        {-8000, 1, E_INVALIDARG, "SetFormat: the rate -8000 is not an integer from 1000 to 768000 Hz"},
        {8000, 0, E_INVALIDARG, "SetFormat: the channel count 0 is neither 1 (mono) nor 2 (stereo)"},
        {8000, 3, E_INVALIDARG, "SetFormat: the channel count 3 is neither 1 (mono) nor 2 (stereo)"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.rate);
        CAPTURE(c.channels);
        const ComPtr<IKeyDetector> d = NewDetector();
        REQUIRE(d->SetFormat(c.rate, c.channels) == c.expected);
        if (FAILED(c.expected)) {
            CHECK(TakeErrorInfo().description == c.description);
        }
    }
}

TEST_CASE("late-bound, a refused call comes back as an exception carrying the description") {
    const TypeLibraryRegistration registration;
    REQUIRE(registration.Result() == S_OK);
    const ComPtr<IKeyDetector> d = NewDetector();
    DISPID id = DISPID_UNKNOWN;
    REQUIRE(DispIdOf(d.get(), L"maxtwist", &id) == S_OK);
    CHECK(id == 13);
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_R8;
    argument.dblVal = 41.0;
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{&argument, &putId, 1, 1};
    EXCEPINFO exception{};
    CHECK(d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &parameters, nullptr, &exception,
                    nullptr) == DISP_E_EXCEPTION);
    CHECK(exception.scode == E_INVALIDARG);
    REQUIRE(exception.bstrDescription != nullptr);
    CHECK(std::wstring(exception.bstrDescription) == L"MaxTwist: 41 is not a number from 0 to 40 dB");
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrHelpFile);

    // A long converts to the property's double.
    CHECK(PutProperty(d.get(), L"MaxTwist", 12) == S_OK);
    CHECK(Read(d.get(), &IKeyDetector::get_MaxTwist) == 12.0);
    VARIANT delay;
    VariantInit(&delay);
    REQUIRE(GetProperty(d.get(), L"MaxDelay", &delay) == S_OK);
    CHECK(delay.vt == VT_R8);
    CHECK(PutProperty(d.get(), L"MaxDelay", 1) != S_OK);  // read-only
}

TEST_CASE("the format and limits are fixed while a stream is under way, and free again after Finish") {
    const ComPtr<IKeyDetector> d = NewDetector();
    REQUIRE(d->Finish() == S_OK);  // no stream yet: nothing to end
    REQUIRE(d->put_MaxTwist(8.0) == S_OK);
    OwnedSafeArray silence = MakeSampleArray(std::vector<std::int16_t>(kBlockElements, 0));
    REQUIRE(d->SendArray(silence.address()) == S_OK);
    CHECK(d->put_MaxTwist(9.0) == kSettingsFixedDuringStream);
    CHECK(TakeErrorInfo().description ==
          "MaxTwist: the settings are fixed while a stream is under way; call Finish first");
    CHECK(d->SetFormat(16000, 1) == kSettingsFixedDuringStream);
    CHECK(Read(d.get(), &IKeyDetector::get_MaxTwist) == 8.0);
    REQUIRE(d->Finish() == S_OK);
    CHECK(d->SetFormat(16000, 1) == S_OK);
    CHECK(d->put_MaxTwist(9.0) == S_OK);
}

TEST_CASE("SendArray reads only the elements an array has, and refuses arrays that are not 16-bit samples") {
    struct Case {
        const char* what;
        VARTYPE type;  // VT_EMPTY: the descriptor records no element type
        ULONG elementBytes;
        std::vector<SAFEARRAYBOUND> bounds;
        HRESULT expected;
    };
    const Case cases[] = {
        {"VT_I2 from 0", VT_I2, 2, {{800, 0}}, S_OK},
        {"VT_I2 from -3", VT_I2, 2, {{801, -3}}, S_OK},
        {"VT_UI2", VT_UI2, 2, {{800, 0}}, S_OK},
        {"2-byte elements, no recorded type", VT_EMPTY, 2, {{800, 0}}, S_OK},
        {"empty VT_I2", VT_I2, 2, {{0, 0}}, S_OK},
        {"single element", VT_I2, 2, {{1, 0}}, S_OK},
        {"two dimensions", VT_I2, 2, {{2, 0}, {400, 0}}, E_INVALIDARG},
        {"VT_I4", VT_I4, 4, {{800, 0}}, DISP_E_TYPEMISMATCH},
        {"VT_UI1", VT_UI1, 1, {{800, 0}}, DISP_E_TYPEMISMATCH},
        {"VT_BOOL: 2 bytes but not samples", VT_BOOL, 2, {{800, 0}}, DISP_E_TYPEMISMATCH},
        {"VT_I2 claiming 4-byte elements", VT_I2, 4, {{800, 0}}, DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const ComPtr<IKeyDetector> d = NewDetector();
        std::size_t elements = 1;
        for (const SAFEARRAYBOUND& bound : c.bounds) {
            elements *= bound.cElements;
        }
        const std::vector<unsigned char> content(elements * c.elementBytes, 0x11);
        GuardedArray array(c.type, c.elementBytes, c.bounds, content);
        SAFEARRAY* const before = array.get();
        CHECK(d->SendArray(array.address()) == c.expected);  // an overread would fault at the guard page
        CHECK(array.get() == before);
        CHECK(array.get()->cLocks == 0);
        CHECK(array.Content() == content);
        if (FAILED(c.expected)) {
            CHECK_FALSE(TakeErrorInfo().description.empty());
            CHECK(d->put_MaxTwist(9.0) == S_OK);  // a refused array starts no stream
        }
    }
}

TEST_CASE(
    "SendArray: null arrays are nothing to do, a locked array is read and stays locked, late binding checks "
    "the type") {
    const TypeLibraryRegistration registration;
    REQUIRE(registration.Result() == S_OK);
    const ComPtr<IKeyDetector> d = NewDetector();
    CHECK(d->SendArray(nullptr) == S_OK);
    SAFEARRAY* nothing = nullptr;
    CHECK(d->SendArray(&nothing) == S_OK);

    OwnedSafeArray array = MakeSampleArray(std::vector<std::int16_t>(kBlockElements, 7), 5);
    REQUIRE(SafeArrayLock(array.get()) == S_OK);
    CHECK(d->SendArray(array.address()) == S_OK);
    CHECK(array.get()->cLocks == 1);
    REQUIRE(SafeArrayUnlock(array.get()) == S_OK);

    VARIANT byReference;
    VariantInit(&byReference);
    byReference.vt = VT_BYREF | VT_ARRAY | VT_I2;
    byReference.pparray = array.address();
    CHECK(CallMethod(d.get(), L"SendArray", {byReference}) == S_OK);
    VARIANT byValue;
    VariantInit(&byValue);
    byValue.vt = VT_ARRAY | VT_I2;
    byValue.parray = array.get();
    CHECK(CallMethod(d.get(), L"SendArray", {byValue}) == S_OK);
    CHECK(CallMethod(d.get(), L"SendArray", {LongArgument(3)}) == DISP_E_TYPEMISMATCH);
    CHECK(array.get()->cLocks == 0);
}

TEST_CASE(
    "every press reaches the sink as KeyPressed inside SendArray or, for a key still held, inside Finish") {
    const std::string keys = "1234567890*#ABCD";
    Session s;
    s.Feed(KeySequenceSignal(keys, ToneTiming{}, false));
    s.Finish();
    CHECK(Keys(s.heard) == keys);
    REQUIRE(s.sink.calls.size() == keys.size());
    for (std::size_t i = 0; i < s.heard.size(); ++i) {
        CAPTURE(i);
        CHECK(s.sink.calls[i].member == 1);
        CHECK(s.sink.calls[i].flags == DISPATCH_METHOD);
        CHECK(s.sink.calls[i].nullIid);
        CHECK(s.heard[i].channel == 1);
        // Each key sounds for 100 ms from 200 ms * i.
        CHECK(std::abs(s.heard[i].start - 0.2 * static_cast<double>(i)) < 0.005);
        CHECK(std::abs(s.heard[i].end - (0.2 * static_cast<double>(i) + 0.1)) < 0.005);
        CHECK(s.heard[i].confidence > 0.5);
        CHECK(s.heard[i].confidence <= 1.0);
        if (i + 1 < s.heard.size()) {
            CHECK(s.heard[i].phase >= 0);
        }
    }
    CHECK(s.heard.back().phase == kFinishPhase);  // its tone ran to the end of the stream
    s.Finish();                                   // a second Finish has nothing to report
    CHECK(s.heard.size() == keys.size());
}

TEST_CASE("after Finish the next SendArray starts a new stream, timed from its own first sample") {
    Session s;
    const std::vector<std::int16_t> signal = KeySequenceSignal("58", ToneTiming{});
    s.Feed(signal);
    s.Finish();
    s.Feed(signal);
    s.Finish();
    REQUIRE(Keys(s.heard) == "5858");
    CHECK(s.heard[2].start == s.heard[0].start);
    CHECK(s.heard[3].end == s.heard[1].end);
}

TEST_CASE("a failing sink neither reaches the client nor keeps the event from the sinks after it") {
    RecordingSink failing;
    failing.eventsIid = &DIID__IKeyDetectorEvents;
    failing.invokeResult = DISP_E_EXCEPTION;
    Session s;
    REQUIRE(s.point->Unadvise(1) == S_OK);
    DWORD cookie = 0;
    REQUIRE(s.point->Advise(&failing, &cookie) == S_OK);
    REQUIRE(s.point->Advise(&s.sink, &cookie) == S_OK);
    s.Feed(KeySequenceSignal("0*", ToneTiming{}));  // every SendArray returns S_OK
    s.Finish();
    CHECK(Keys(s.heard) == "0*");
    CHECK(failing.calls.size() == 2);
}

TEST_CASE("a sink that unadvises itself in its handler hears no later press; the others still do") {
    Session s;
    RecordingSink other;
    other.eventsIid = &DIID__IKeyDetectorEvents;
    DWORD otherCookie = 0;
    REQUIRE(s.point->Advise(&other, &otherCookie) == S_OK);
    s.also = [&] { CHECK(s.point->Unadvise(1) == S_OK); };
    s.Feed(KeySequenceSignal("369", ToneTiming{}));
    s.Finish();
    CHECK(Keys(s.heard) == "3");
    CHECK(other.calls.size() == 3);
    CHECK(s.sink.References() == 0);
    REQUIRE(s.point->Unadvise(otherCookie) == S_OK);
}

TEST_CASE("a handler may call back into the detector; presses still come once each, in stream order") {
    struct Case {
        const char* what;
        std::function<void(IKeyDetector*, SAFEARRAY**)> act;
        std::string expected;
    };
    // Pushed from the first handler: the tail of the signal again, one more "7".
    const std::vector<std::int16_t> tail = KeySequenceSignal("7", ToneTiming{});
    const Case cases[] = {
        {"Finish ends the stream inside SendArray; the rest is a new stream",
         [](IKeyDetector* d, SAFEARRAY**) { CHECK(d->Finish() == S_OK); }, "147"},
        {"SendArray inside SendArray: its presses come after the ones already waiting",
         [](IKeyDetector* d, SAFEARRAY** extra) { CHECK(d->SendArray(extra) == S_OK); }, "1747"},
        {"settings refused while the stream is under way",
         [](IKeyDetector* d, SAFEARRAY**) { CHECK(d->SetFormat(16000, 1) == kSettingsFixedDuringStream); },
         "147"},
        {"Finish, then new settings for the rest",
         [](IKeyDetector* d, SAFEARRAY**) {
             CHECK(d->Finish() == S_OK);
             CHECK(d->put_MinDuration(40.0) == S_OK);
         },
         "147"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        Session s;
        OwnedSafeArray extra = MakeSampleArray(tail);
        bool acted = false;  // once: a push from every delivery could feed itself without end
        s.also = [&] {
            if (!acted) {
                acted = true;
                c.act(s.detector.get(), extra.address());
            }
        };
        s.Feed(KeySequenceSignal("147", ToneTiming{}));
        s.Finish();
        CHECK(acted);
        CHECK(Keys(s.heard) == c.expected);
        CHECK(extra.get()->cLocks == 0);
    }
}

TEST_CASE("the client's array stays locked while the sinks run") {
    Session s;
    const auto blocks = Blocks(KeySequenceSignal("7", ToneTiming{}));
    std::vector<OwnedSafeArray> arrays;
    for (const auto& block : blocks) arrays.push_back(MakeSampleArray(block));
    HRESULT destroyInsideHandler = S_OK;
    std::size_t current = 0;
    s.also = [&] { destroyInsideHandler = SafeArrayDestroy(arrays[current].get()); };
    for (current = 0; current < arrays.size() && s.heard.empty(); ++current) {
        REQUIRE(s.detector->SendArray(arrays[current].address()) == S_OK);
    }
    REQUIRE(s.heard.size() == 1);
    CHECK(destroyInsideHandler == DISP_E_ARRAYISLOCKED);
}

TEST_CASE("a sink that releases the client's last reference inside its handler does not break the delivery") {
    struct Case {
        const char* what;
        bool endInFinish;
    };
    const Case cases[] = {{"inside SendArray", false}, {"inside Finish", true}};
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const long baseline = ModuleLockCount();
        RecordingSink sink;
        RecordingSink later;
        sink.eventsIid = &DIID__IKeyDetectorEvents;
        later.eventsIid = &DIID__IKeyDetectorEvents;
        IKeyDetector* client = nullptr;
        {
            ComPtr<IKeyDetector> created = NewDetector();
            const ComPtr<IConnectionPoint> point = KeyEventsPoint(created.get());
            DWORD cookie = 0;
            REQUIRE(point->Advise(&sink, &cookie) == S_OK);
            REQUIRE(point->Advise(&later, &cookie) == S_OK);
            client = created.detach();
        }
        bool released = false;
        sink.handler = [&](DISPPARAMS&) {
            if (!released) {
                released = true;
                client->Release();
            }
        };
        HRESULT last = E_FAIL;
        for (const auto& block : Blocks(KeySequenceSignal("4", ToneTiming{}, !c.endInFinish))) {
            OwnedSafeArray array = MakeSampleArray(block);
            last = client->SendArray(array.address());
            if (released) break;
        }
        if (!released) last = client->Finish();
        CHECK(released);
        CHECK(last == S_OK);
        CHECK(later.calls.size() == 1);
        CHECK(ModuleLockCount() == baseline);
        CHECK(sink.References() == 0);
        CHECK(later.References() == 0);
    }
}
