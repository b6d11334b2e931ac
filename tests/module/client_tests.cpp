// A C++ client as users write one: the DLL registered by Wine's regsvr32, the object
// created by its ProgID, an event sink connected through the connection point, and
// a generated key sequence pushed late-bound through IDispatch::Invoke.
#include <doctest.h>

#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "TolvanDTMFRecognizer2_h.h"
#include "dtmf/keypad.h"
#include "dtmf/symbol.h"
#include "com_ptr.h"
#include "loaded_module.h"
#include "regsvr32_runner.h"

using dtmf::com::ComPtr;
using dtmf::test::Registration;
using dtmf::test::RunRegsvr32;

namespace {

// Generates sixteen keys as 44.1 kHz tone pairs, plays them to the recognizer through late-bound
// COM calls and checks that the same codes come back, in order, as events. GenerateKeys makes one
// long sample vector, SendBlocks cuts it into safe arrays, and CallByName resolves and invokes
// each method. KeySink sits at the far end of the connection point and stores what it is called
// with. The order matters: register, create, Advise, set the format, start, send, stop, compare,
// Unadvise.
constexpr DISPID kRecognizeDispId = 1;
constexpr int kSampleRate = 44100;
constexpr double kToneSeconds = 0.15;
constexpr double kGapSeconds = 0.15;
// Two sines at this amplitude peak at no more than 0.6 * 32767, about 19660, so their sum fits a
// 16-bit sample without clipping.
constexpr double kToneAmplitude = 0.3 * 32767.0;  // each of the two tones, about -10 dB of full scale
// 4410 samples, or 100 ms. A tone is 6615 samples, so it ends in the middle of a block and the
// recognizer has to carry its state from one call to the next.
constexpr int kSamplesPerBlock = kSampleRate / 10;
constexpr double kPi = 3.14159265358979323846;

// Symbol codes: digits as themselves, then *, # and A to D.
constexpr short kStarCode = 10;
constexpr short kHashCode = 11;
constexpr short kFirstLetterCode = 12;

// Inverse of the coding the events use: '7' gives 7, '#' gives 11 and 'D' gives 12 + 3 = 15.
// Anything that is not a digit, '*' or '#' is taken as a letter, so callers must pass only A to D
// there.
short SymbolCode(char key) {
    if (key >= '0' && key <= '9') return static_cast<short>(key - '0');
    if (key == '*') return kStarCode;
    if (key == '#') return kHashCode;
    return static_cast<short>(kFirstLetterCode + (key - 'A'));
}

// Mono 16-bit samples: every key as a tone pair followed by silence.
std::vector<std::int16_t> GenerateKeys(const std::string& keys) {
    std::vector<std::int16_t> samples;
    const int toneSamples = static_cast<int>(kToneSeconds * kSampleRate);
    const int gapSamples = static_cast<int>(kGapSeconds * kSampleRate);
    for (char key : keys) {
        dtmf::KeyTones tones{};
        // An unknown key ends the test here instead of putting silence or a wrong tone into the
        // input.
        REQUIRE(dtmf::NominalTones(dtmf::CharToSymbol(key), tones));
        for (int n = 0; n < toneSamples; ++n) {
            const double t = static_cast<double>(n) / kSampleRate;
            const double value = kToneAmplitude * (std::sin(2.0 * kPi * tones.rowHz * t) +
                                                   std::sin(2.0 * kPi * tones.columnHz * t));
            samples.push_back(static_cast<std::int16_t>(std::lround(value)));
        }
        samples.insert(samples.end(), static_cast<std::size_t>(gapSamples), 0);
    }
    return samples;
}

// An event sink, as a client implements _IDTMFRecognizer2Events: records every key.
class KeySink final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // A dispinterface adds no vtable entries to IDispatch, so one pointer answers all three
        // IIDs. On refusal the out pointer has already been nulled.
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) &&
            !IsEqualIID(riid, DIID__IDTMFRecognizer2Events)) {
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++m_cRef; }
    // Does not delete at zero: the sink lives on the test's stack, and the count exists only so
    // that the test can compare it.
    ULONG STDMETHODCALLTYPE Release() noexcept override { return --m_cRef; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT*,
                                     EXCEPINFO*, UINT*) noexcept override {
        // Accepts exactly one by-value VT_I2 argument for the one known DISPID. Anything else is
        // counted, not asserted here, and the test checks that count at the end.
        if (id != kRecognizeDispId || flags != DISPATCH_METHOD || parameters == nullptr ||
            parameters->cArgs != 1 || V_VT(&parameters->rgvarg[0]) != VT_I2) {
            ++m_nMalformed;
            return DISP_E_MEMBERNOTFOUND;
        }
        m_keys.push_back(V_I2(&parameters->rgvarg[0]));
        return S_OK;
    }

    const std::vector<short>& Keys() const { return m_keys; }
    int Malformed() const { return m_nMalformed; }
    ULONG References() const { return m_cRef; }

private:
    // Starts at 1 for the test's own hold on the sink, so a connection that has been fully
    // released brings it back to 1.
    ULONG m_cRef = 1;
    std::vector<short> m_keys;
    int m_nMalformed = 0;
};

DISPID IdOf(IDispatch* object, const wchar_t* name) {
    // GetIDsOfNames takes non-const strings although the names are input only, hence the cast.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    REQUIRE(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id) == S_OK);
    return id;
}

// Calls a method by name; arguments in their declared order.
HRESULT CallByName(IDispatch* object, const wchar_t* name, std::vector<VARIANT> arguments = {}) {
    // DISPPARAMS holds arguments last to first: for SetFormatArray(rate, channels) the channels
    // land in rgvarg[0]. The VARIANTs are copied bitwise, so whatever they point to stays the
    // caller's to free.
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

// Pushes samples through SendArray, one safe array of VT_I2 per block, passed by reference.
void SendBlocks(IDispatch* object, const std::vector<std::int16_t>& samples) {
    for (std::size_t start = 0; start < samples.size(); start += kSamplesPerBlock) {
        // The last block may be shorter; min keeps the copy below inside the vector.
        const ULONG count =
            static_cast<ULONG>(std::min<std::size_t>(kSamplesPerBlock, samples.size() - start));
        SAFEARRAY* array = SafeArrayCreateVector(VT_I2, 0, count);
        REQUIRE(array != nullptr);
        void* data = nullptr;
        REQUIRE(SafeArrayAccessData(array, &data) == S_OK);
        std::copy(samples.begin() + start, samples.begin() + start + count, static_cast<std::int16_t*>(data));
        // Must come before the call and the destroy, because SafeArrayDestroy refuses an array
        // that is still locked.
        SafeArrayUnaccessData(array);

        VARIANT argument;
        VariantInit(&argument);
        V_VT(&argument) = VT_ARRAY | VT_I2 | VT_BYREF;
        // Holds the address of the local variable, not the array itself, so that variable has to
        // stay alive until the call returns.
        V_ARRAYREF(&argument) = &array;
        const HRESULT hr = CallByName(object, L"SendArray", {argument});
        // Destroyed before the result is required, since a failing REQUIRE throws and would leak
        // the array.
        SafeArrayDestroy(array);
        REQUIRE(hr == S_OK);
    }
}

}  // namespace

TEST_CASE("a client creates the object by ProgID, connects a sink and hears the keys it sends late-bound") {
    const std::wstring modulePath = dtmf::test::FullPath(dtmf::test::kModuleUnderTest);
    const dtmf::test::RegisteredScope cleanup(modulePath);
    REQUIRE(RunRegsvr32(modulePath, Registration::Register) == 0);
    // Declared before the COM pointers, so it is destroyed after them and they are released while
    // the apartment still exists.
    const dtmf::test::ApartmentScope apartment;

    CLSID clsid = {};
    REQUIRE(CLSIDFromProgID(L"TolvanDTMFRecognizer2.DTMFRecognizer2", &clsid) == S_OK);
    ComPtr<IDispatch> recognizer;
    REQUIRE(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, recognizer.put_void()) ==
            S_OK);

    // Declared before the container and the connection point, so it outlives both of them.
    KeySink sink;
    ComPtr<IConnectionPointContainer> container;
    REQUIRE(recognizer->QueryInterface(IID_IConnectionPointContainer, container.put_void()) == S_OK);
    ComPtr<IConnectionPoint> point;
    REQUIRE(container->FindConnectionPoint(DIID__IDTMFRecognizer2Events, point.put()) == S_OK);
    DWORD cookie = 0;
    REQUIRE(point->Advise(&sink, &cookie) == S_OK);
    CHECK(cookie != 0);

    const std::string keys = "1234567890*#ABCD";
    // The format has to match what GenerateKeys produces: one channel at kSampleRate.
    REQUIRE(CallByName(recognizer.get(), L"SetFormatArray", {LongArgument(FQ_44_KHZ), LongArgument(MONO)}) ==
            S_OK);
    REQUIRE(CallByName(recognizer.get(), L"StartRecognize") == S_OK);
    SendBlocks(recognizer.get(), GenerateKeys(keys));
    REQUIRE(CallByName(recognizer.get(), L"StopRecognize") == S_OK);

    std::vector<short> expected;
    for (char key : keys) expected.push_back(SymbolCode(key));
    std::string heard;
    for (short code : sink.Keys()) heard += std::to_string(code) + " ";
    INFO("heard: " << heard);
    // Compared straight after StopRecognize with no wait or message loop, so the test also relies
    // on every event having been delivered by the time that call returns.
    CHECK(sink.Keys() == expected);
    CHECK(sink.Malformed() == 0);

    REQUIRE(point->Unadvise(cookie) == S_OK);
    // Advise took references on the sink; after Unadvise only the initial one may be left.
    CHECK(sink.References() == 1);
}
