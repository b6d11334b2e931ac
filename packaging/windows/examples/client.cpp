// An early-bound C++ client of the DTMF recogniser: creates the object, connects an
// event sink, pushes one block of generated key tones per key and prints the keys
// the component reports. It needs only the bundled header and GUID definitions,
// and the DLL of its own bitness registered (register.cmd).
//
// Visual C++, from this folder:
//   cl /EHsc /I ..\include client.cpp ..\include\TolvanDTMFRecognizer2_i.c ole32.lib oleaut32.lib uuid.lib
// mingw-w64:
//   gcc -c -I../include ../include/TolvanDTMFRecognizer2_i.c
//   g++ -std=c++17 -I../include client.cpp TolvanDTMFRecognizer2_i.o -lole32 -loleaut32 -luuid -static
#include <windows.h>
#include <ocidl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "TolvanDTMFRecognizer2_h.h"

namespace {

constexpr LONG kRate = 8000;
constexpr LONG kBlockSamples = kRate / 2;        // one key per block of half a second
constexpr LONG kToneSamples = kRate * 15 / 100;  // 150 ms of tone, then silence
constexpr double kAmplitude = 8000.0;            // per tone, of 32767
constexpr double kPi = 3.14159265358979323846;
constexpr DISPID kRecognizeDispId = 1;

// The keypad: rows of the low tones, columns of the high tones.
const char kKeypad[] = "123A456B789C*0#D";
const double kRowHz[] = {697.0, 770.0, 852.0, 941.0};
const double kColumnHz[] = {1209.0, 1336.0, 1477.0, 1633.0};
// The characters of the symbol codes Recognize reports, 0 to 15.
const char kSymbols[] = "0123456789*#ABCD";

// Holds one reference to a COM interface.
template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (m_pointer != nullptr) m_pointer->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    Interface* operator->() const { return m_pointer; }
    void** put_void() { return reinterpret_cast<void**>(&m_pointer); }
    Interface** put() { return &m_pointer; }

private:
    Interface* m_pointer = nullptr;
};

// COM on this thread, in a single-threaded apartment as the component expects.
class Apartment {
public:
    Apartment() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~Apartment() {
        if (SUCCEEDED(m_result)) CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    HRESULT result() const { return m_result; }

private:
    HRESULT m_result;
};

// A one-dimensional array of 16-bit samples, as SendArray takes it.
class SampleBlock {
public:
    explicit SampleBlock(LONG count) : m_array(SafeArrayCreateVector(VT_I2, 0, count)) {}
    ~SampleBlock() {
        if (m_array != nullptr) SafeArrayDestroy(m_array);
    }
    SampleBlock(const SampleBlock&) = delete;
    SampleBlock& operator=(const SampleBlock&) = delete;
    SAFEARRAY** put() { return &m_array; }
    bool valid() const { return m_array != nullptr; }

    // One key's two tones at the start of the block, silence after them.
    HRESULT FillWithKey(char key) {
        const char* position = std::strchr(kKeypad, key);
        if (position == nullptr) return E_INVALIDARG;
        const auto index = position - kKeypad;
        const double low = kRowHz[index / 4];
        const double high = kColumnHz[index % 4];
        void* data = nullptr;
        const HRESULT hr = SafeArrayAccessData(m_array, &data);
        if (FAILED(hr)) return hr;
        auto* samples = static_cast<SHORT*>(data);
        for (LONG i = 0; i < kBlockSamples; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double value =
                i < kToneSamples ? kAmplitude * (std::sin(2 * kPi * low * t) + std::sin(2 * kPi * high * t))
                                 : 0.0;
            samples[i] = static_cast<SHORT>(std::lround(value));
        }
        return SafeArrayUnaccessData(m_array);
    }

private:
    SAFEARRAY* m_array;
};

// Receives _IDTMFRecognizer2Events::Recognize and collects the keys. It lives on the
// stack of Run, which unadvises it before it goes, so its count is not kept.
class KeySink final : public IDispatch {
public:
    std::string keys;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, DIID__IDTMFRecognizer2Events)) {
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        if (id != kRecognizeDispId) return DISP_E_MEMBERNOTFOUND;
        if (parameters == nullptr || parameters->cArgs != 1 || parameters->rgvarg[0].vt != VT_I2) {
            return DISP_E_BADPARAMCOUNT;
        }
        const SHORT code = parameters->rgvarg[0].iVal;
        keys += code >= 0 && code < 16 ? kSymbols[code] : '?';
        return S_OK;
    }
};

bool Succeeded(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr)) return true;
    std::fprintf(stderr, "%s failed: HRESULT 0x%08lX\n", what, static_cast<unsigned long>(hr));
    return false;
}

int Run(const std::string& sent) {
    const Apartment apartment;
    if (!Succeeded(apartment.result(), "CoInitializeEx")) return 1;

    ComRef<IDTMFRecognizer2> recognizer;
    if (!Succeeded(CoCreateInstance(CLSID_DTMFRecognizer2, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IDTMFRecognizer2, recognizer.put_void()),
                   "CoCreateInstance (is the DLL of this program's bitness registered?)")) {
        return 1;
    }
    ComRef<IConnectionPointContainer> container;
    ComRef<IConnectionPoint> point;
    KeySink sink;
    DWORD cookie = 0;
    if (!Succeeded(recognizer->QueryInterface(IID_IConnectionPointContainer, container.put_void()),
                   "QueryInterface(IConnectionPointContainer)") ||
        !Succeeded(container->FindConnectionPoint(DIID__IDTMFRecognizer2Events, point.put()),
                   "FindConnectionPoint") ||
        !Succeeded(point->Advise(&sink, &cookie), "Advise")) {
        return 1;
    }

    bool pushed = Succeeded(recognizer->SetFormatArray(FQ_8_KHZ, MONO), "SetFormatArray") &&
                  Succeeded(recognizer->StartRecognize(), "StartRecognize");
    SampleBlock block(kBlockSamples);
    pushed = pushed && block.valid();
    for (std::size_t i = 0; pushed && i < sent.size(); ++i) {
        // Keys the block completes are reported before SendArray returns.
        pushed = Succeeded(block.FillWithKey(sent[i]), "filling a block") &&
                 Succeeded(recognizer->SendArray(block.put()), "SendArray");
    }
    // Stopping reports a key that is still held.
    pushed = pushed && Succeeded(recognizer->StopRecognize(), "StopRecognize");
    Succeeded(point->Unadvise(cookie), "Unadvise");
    if (!pushed) return 1;

    std::printf("Keys: %s\n", sink.keys.c_str());
    if (sink.keys != sent) {
        std::fprintf(stderr, "expected %s\n", sent.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main() { return Run("0123456789*#ABCD"); }
