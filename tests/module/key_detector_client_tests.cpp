// A late-bound client of the key detector as users write one: the DLL registered by Wine's
// regsvr32, the object created by its ProgID, members reached by name only, and the event
// sink told its interface and member by the object's own connection point and type
// information. What it hears from 20 ms blocks must be what the detector itself, the
// command-line tool's, reports for the whole signal at once.
#include <doctest.h>

#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "com_ptr.h"
#include "dtmf/key_detector.h"
#include "dtmf/keypad.h"
#include "loaded_module.h"
#include "module_under_test.h"
#include "regsvr32_runner.h"
#include "unique_bstr.h"

using dtmf::com::ComPtr;
using dtmf::com::unique_bstr;
using dtmf::test::Registration;
using dtmf::test::RunRegsvr32;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kToneSeconds = 0.12;
constexpr double kGapSeconds = 0.1;
constexpr double kStartSeconds = 0.05;
constexpr double kBlockSeconds = 0.02;
constexpr double kTolerance = 0.001;  // seconds

// Used both for what the sink hears and for what the detector reports, so the two lists can be
// compared field by field.
struct Press {
    std::string key;
    double start = 0.0;
    double end = 0.0;
    LONG channel = 0;  // from 1
};

std::string Describe(const std::vector<Press>& presses) {
    std::string text;
    for (const Press& press : presses) {
        text += press.key + "@ch" + std::to_string(press.channel) + "[" + std::to_string(press.start) + "," +
                std::to_string(press.end) + "] ";
    }
    return text;
}

// One channel's keys: each tone pair at `level` of full scale per tone, then silence.
std::vector<double> ChannelSignal(const std::string& keys, int rate, double level, std::size_t frames) {
    // Starting from silence means gaps, spaces and an empty key string need no writing.
    std::vector<double> samples(frames, 0.0);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // A skipped key still uses up its index, so later keys keep their slots and stay lined up
        // with the other channel.
        if (keys[k] == ' ') continue;
        dtmf::KeyTones tones{};
        // A character without a tone pair ends the test here instead of quietly leaving a gap.
        REQUIRE(dtmf::NominalTones(dtmf::CharToSymbol(keys[k]), tones));
        const auto first = static_cast<std::size_t>(
            (kStartSeconds + static_cast<double>(k) * (kToneSeconds + kGapSeconds)) * rate);
        const auto length = static_cast<std::size_t>(kToneSeconds * rate);
        for (std::size_t n = 0; n < length && first + n < frames; ++n) {
            const double t = static_cast<double>(n) / rate;
            // The two sines can add up to twice the level. At 0.25 the peak is about 16384, and a
            // level above 0.5 could overflow the 16-bit samples made from these values.
            samples[first + n] =
                level * 32767.0 *
                (std::sin(2.0 * kPi * tones.rowHz * t) + std::sin(2.0 * kPi * tones.columnHz * t));
        }
    }
    return samples;
}

// Interleaved stereo: `left` keys on the first channel, `right` on the second, a space
// for a key's slot left silent.
std::vector<std::int16_t> StereoSignal(const std::string& left, const std::string& right, int rate) {
    const std::size_t slots = std::max(left.size(), right.size());
    // There is one start margin at each end. Four slots give 0.1 + 4 * 0.22 = 0.98 s, about 7840
    // frames at 8000 Hz.
    const auto frames = static_cast<std::size_t>(
        (2 * kStartSeconds + static_cast<double>(slots) * (kToneSeconds + kGapSeconds)) * rate);
    // Both channels get the same frame count, so the loop below can index them together even when
    // one key string is shorter or empty.
    const std::vector<double> a = ChannelSignal(left, rate, 0.25, frames);
    const std::vector<double> b = ChannelSignal(right, rate, 0.1, frames);
    std::vector<std::int16_t> interleaved;
    for (std::size_t n = 0; n < frames; ++n) {
        interleaved.push_back(static_cast<std::int16_t>(std::lround(a[n])));
        interleaved.push_back(static_cast<std::int16_t>(std::lround(b[n])));
    }
    return interleaved;
}

// What the detector reports for the whole signal in one push, as the tool prints it:
// the channel where the press was loudest, counted from 1.
std::vector<Press> DetectorPresses(const std::vector<std::int16_t>& signal, int rate) {
    dtmf::DetectorSettings settings;
    settings.rate = rate;
    // Must match the interleaving of StereoSignal and the channel count the client passes to
    // SetFormat.
    settings.channels = 2;
    dtmf::KeyDetector detector(settings);
    REQUIRE(detector.Status() == dtmf::DetectorStatus::Ok);
    std::vector<dtmf::KeyPress> found;
    // The size counts samples of both channels, not frames.
    REQUIRE(detector.Push(signal.data(), signal.size(), found) == dtmf::DetectorStatus::Ok);
    REQUIRE(detector.Finish(found) == dtmf::DetectorStatus::Ok);
    std::vector<Press> presses;
    for (const dtmf::KeyPress& press : found) {
        // The detector counts channels from 0, while the event and Press count from 1.
        presses.push_back(
            {std::string(1, press.key), press.startSeconds, press.endSeconds, press.channel + 1});
    }
    return presses;
}

// A sink as a late-bound client writes one: it answers the interface the connection point
// names and recognises KeyPressed by the DISPID the type information gives for the name.
class KeyPressedSink final : public IDispatch {
public:
    KeyPressedSink(const IID& events, DISPID keyPressed) : m_events(events), m_keyPressed(keyPressed) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // The event interface is answered with the same IDispatch pointer because its calls arrive
        // through Invoke. Without this the object's request for that interface would be refused.
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) &&
            !IsEqualIID(riid, m_events)) {
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++m_references; }
    // The sink lives on the test's stack, so reaching zero must not delete it. The count starts at
    // 1 for the test itself.
    ULONG STDMETHODCALLTYPE Release() noexcept override { return --m_references; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override {
        *count = 0;
        return S_OK;
    }
    // The caller already has the DISPID, so the sink offers neither type information nor name
    // lookup.
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override {
        return E_NOTIMPL;
    }
    // Accepts one exact shape of call: the KeyPressed id, invoked as a method, with five arguments
    // of the expected types. Another shape is counted and refused.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT*,
                                     EXCEPINFO*, UINT*) noexcept override {
        // Arguments arrive last first: Confidence, Channel, EndSeconds, StartSeconds, Key.
        if (id != m_keyPressed || flags != DISPATCH_METHOD || parameters == nullptr ||
            parameters->cArgs != 5 || V_VT(&parameters->rgvarg[4]) != VT_BSTR ||
            V_VT(&parameters->rgvarg[3]) != VT_R8 || V_VT(&parameters->rgvarg[2]) != VT_R8 ||
            V_VT(&parameters->rgvarg[1]) != VT_I4 || V_VT(&parameters->rgvarg[0]) != VT_R8) {
            // A failed REQUIRE throws, and an exception leaving this noexcept method would end the
            // process. The problem is counted here and checked by the test after the calls.
            ++malformed;
            return DISP_E_MEMBERNOTFOUND;
        }
        const VARIANT* a = parameters->rgvarg;
        std::string key;
        // Keys are plain ASCII characters, so narrowing each one loses nothing. SysStringLen is 0
        // for a null BSTR, which gives an empty key.
        for (UINT i = 0; i < SysStringLen(V_BSTR(&a[4])); ++i) key += static_cast<char>(V_BSTR(&a[4])[i]);
        presses.push_back({key, V_R8(&a[3]), V_R8(&a[2]), V_I4(&a[1])});
        confidences.push_back(V_R8(&a[0]));
        return S_OK;
    }

    std::vector<Press> presses;
    // Filled together with presses, so the same index in both belongs to the same event.
    std::vector<double> confidences;
    int malformed = 0;

private:
    IID m_events;
    DISPID m_keyPressed;
    ULONG m_references = 1;
};

DISPID IdOf(IDispatch* object, const wchar_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    REQUIRE(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id) == S_OK);
    return id;
}

// Takes arguments in the order a caller would write them and reverses them, as DISPPARAMS wants
// the last one first: SetFormat(8000, 2) puts 2 in element 0 and 8000 in element 1. The VARIANTs
// are copied shallowly and not cleared, so the caller still owns whatever they refer to.
HRESULT CallByName(IDispatch* object, const wchar_t* name, std::vector<VARIANT> arguments = {}) {
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    DISPPARAMS parameters = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return object->Invoke(IdOf(object, name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters,
                          nullptr, nullptr, nullptr);
}

VARIANT LongArgument(LONG value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}

// The interface of the object's one connection point, and the DISPID its type information
// gives KeyPressed.
struct EventsInfo {
    IID iid = IID_NULL;
    DISPID keyPressed = DISPID_UNKNOWN;
    // Kept so that Advise and the later Unadvise go to the same connection point.
    ComPtr<IConnectionPoint> point;
};

// Nothing about the events is hard-coded but the member's name. The connection point gives the
// interface id; the object's own type information leads to its library, which describes that
// interface and yields the DISPID.
EventsInfo FindEvents(IDispatch* object) {
    EventsInfo info;
    ComPtr<IConnectionPointContainer> container;
    REQUIRE(object->QueryInterface(IID_IConnectionPointContainer, container.put_void()) == S_OK);
    ComPtr<IEnumConnectionPoints> points;
    REQUIRE(container->EnumConnectionPoints(points.put()) == S_OK);
    // A null fetched count is allowed only when asking for a single element.
    REQUIRE(points->Next(1, info.point.put(), nullptr) == S_OK);
    REQUIRE(info.point->GetConnectionInterface(&info.iid) == S_OK);
    ComPtr<ITypeInfo> own;
    REQUIRE(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, own.put()) == S_OK);
    ComPtr<ITypeLib> library;
    UINT index = 0;
    REQUIRE(own->GetContainingTypeLib(library.put(), &index) == S_OK);
    ComPtr<ITypeInfo> events;
    REQUIRE(library->GetTypeInfoOfGuid(info.iid, events.put()) == S_OK);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"KeyPressed")};
    REQUIRE(events->GetIDsOfNames(names, 1, &info.keyPressed) == S_OK);
    return info;
}

// Pushes the signal through SendArray in blocks of 20 ms, one VT_I2 safe array each, by reference.
void SendBlocks(IDispatch* object, const std::vector<std::int16_t>& samples, int rate) {
    // Frames are truncated before doubling, so a block holds whole left-right pairs: 160 frames or
    // 320 elements at 8000 Hz, 882 frames or 1764 elements at 44100 Hz.
    const auto blockElements = static_cast<std::size_t>(kBlockSeconds * rate) * 2;
    for (std::size_t start = 0; start < samples.size(); start += blockElements) {
        // The last block takes whatever is left.
        const auto count = static_cast<ULONG>(std::min(blockElements, samples.size() - start));
        SAFEARRAY* array = SafeArrayCreateVector(VT_I2, 0, count);
        REQUIRE(array != nullptr);
        void* data = nullptr;
        REQUIRE(SafeArrayAccessData(array, &data) == S_OK);
        std::copy(samples.begin() + static_cast<std::ptrdiff_t>(start),
                  samples.begin() + static_cast<std::ptrdiff_t>(start + count),
                  static_cast<std::int16_t*>(data));
        // The array must be unlocked before it is passed on; a locked array cannot be destroyed
        // either.
        SafeArrayUnaccessData(array);
        VARIANT argument;
        VariantInit(&argument);
        V_VT(&argument) = VT_ARRAY | VT_I2 | VT_BYREF;
        // The argument holds the address of the local pointer and owns nothing, so the array must
        // outlive the call and is freed by hand.
        V_ARRAYREF(&argument) = &array;
        const HRESULT hr = CallByName(object, L"SendArray", {argument});
        // Destroyed before the result is checked, since a failed REQUIRE would skip it.
        SafeArrayDestroy(array);
        REQUIRE(hr == S_OK);
    }
}

}  // namespace

TEST_CASE(
    "a late-bound client of the ProgID hears in 20 ms blocks the presses the detector finds in the whole") {
    const std::wstring modulePath = dtmf::test::FullPath(dtmf::test::kModuleUnderTest);
    // Declared ahead of the registration so that its destructor runs on every way out, a failed
    // REQUIRE included.
    const dtmf::test::RegisteredScope cleanup(modulePath);
    REQUIRE(RunRegsvr32(modulePath, Registration::Register) == 0);
    const dtmf::test::ApartmentScope apartment;

    struct Case {
        const char* what;
        int rate;
        std::string left;
        std::string right;
        std::string keys;  // every key pressed (presses at once on the two channels come in the order of
                           // their starts)
    };
    // In the second case slot 0 holds 2 alone, slot 1 holds 0 alone, slot 2 holds 6 with B, and
    // slot 3 holds D with 7: six presses from four slots.
    const Case cases[] = {
        {"a call at 8000 Hz, the keys on the second channel", 8000, "", "19*#", "19*#"},
        {"44100 Hz, keys on both channels, some at once", 44100, "2 6D", " 0B7", "20B6D7"},
    };
    for (const Case& c : cases) {
        INFO(std::string(c.what));
        CLSID clsid = {};
        REQUIRE(CLSIDFromProgID(L"TolvanDTMFRecognizer2.KeyDetector", &clsid) == S_OK);
        ComPtr<IDispatch> detector;
        REQUIRE(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, detector.put_void()) ==
                S_OK);
        EventsInfo events = FindEvents(detector.get());
        KeyPressedSink sink(events.iid, events.keyPressed);
        DWORD cookie = 0;
        // The sink is connected before the first sample is sent, so that no event can be missed.
        REQUIRE(events.point->Advise(&sink, &cookie) == S_OK);

        const std::vector<std::int16_t> signal = StereoSignal(c.left, c.right, c.rate);
        REQUIRE(CallByName(detector.get(), L"SetFormat", {LongArgument(c.rate), LongArgument(2)}) == S_OK);
        SendBlocks(detector.get(), signal, c.rate);
        REQUIRE(CallByName(detector.get(), L"Finish") == S_OK);

        // The reference comes from the same samples, so a difference in the lists points at the
        // COM path or the splitting into blocks, not at the signal.
        const std::vector<Press> expected = DetectorPresses(signal, c.rate);
        INFO("expected: " << Describe(expected));
        INFO("heard:    " << Describe(sink.presses));
        CHECK(sink.malformed == 0);
        std::string keys;
        for (const Press& press : expected) keys += press.key;
        std::string pressed = c.keys;
        std::sort(keys.begin(), keys.end());
        std::sort(pressed.begin(), pressed.end());
        // Without this, two lists that are wrong in the same way, such as both empty, would pass.
        // Both sides are sorted because presses made at once have no fixed order in the table.
        CHECK(keys == pressed);
        // The loop indexes both lists, so their sizes must agree before it starts.
        REQUIRE(sink.presses.size() == expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            CAPTURE(i);
            CHECK(sink.presses[i].key == expected[i].key);
            CHECK(sink.presses[i].channel == expected[i].channel);
            CHECK(std::abs(sink.presses[i].start - expected[i].start) < kTolerance);
            CHECK(std::abs(sink.presses[i].end - expected[i].end) < kTolerance);
            CHECK(sink.confidences[i] > 0.0);
            CHECK(sink.confidences[i] <= 1.0);
        }
        // The connection must end before the sink goes out of scope at the end of this pass.
        REQUIRE(events.point->Unadvise(cookie) == S_OK);
    }
}
