// An early-bound C++ client of the key detector: reads a WAV file of 16-bit samples
// (mono or stereo, any rate from 1000 to 768000 Hz), pushes it in blocks of 20 ms as a
// live source would, and prints every press the KeyPressed event reports, one line
// each: key, start and end in seconds, channel (from 1) and confidence. It needs only
// the bundled header and GUID definitions, and the DLL of its own bitness registered
// (register.cmd).
//
//   detect_keys call.wav
//
// Visual C++, from this folder:
//   cl /EHsc /I ..\include detect_keys.cpp ..\include\TolvanDTMFRecognizer2_i.c ^
//      ole32.lib oleaut32.lib uuid.lib
// mingw-w64:
//   gcc -c -I../include ../include/TolvanDTMFRecognizer2_i.c
//   g++ -std=c++17 -I../include detect_keys.cpp TolvanDTMFRecognizer2_i.o -lole32 -loleaut32 -luuid -static
#include <windows.h>
#include <ocidl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TolvanDTMFRecognizer2_h.h"

namespace {

constexpr DISPID kKeyPressedDispId = 1;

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
    SampleBlock(const std::int16_t* samples, ULONG count) : m_array(SafeArrayCreateVector(VT_I2, 0, count)) {
        void* data = nullptr;
        if (m_array != nullptr && SUCCEEDED(SafeArrayAccessData(m_array, &data))) {
            std::memcpy(data, samples, count * sizeof(std::int16_t));
            SafeArrayUnaccessData(m_array);
        }
    }
    ~SampleBlock() {
        if (m_array != nullptr) SafeArrayDestroy(m_array);
    }
    SampleBlock(const SampleBlock&) = delete;
    SampleBlock& operator=(const SampleBlock&) = delete;
    SAFEARRAY** put() { return &m_array; }
    bool valid() const { return m_array != nullptr; }

private:
    SAFEARRAY* m_array;
};

// The samples of a WAV file of 16-bit PCM.
struct Audio {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
};

std::uint32_t Little(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

bool ReadWav(const char* path, Audio& audio) {
    std::ifstream file(path, std::ios::binary);
    unsigned char header[12];
    if (!file.read(reinterpret_cast<char*>(header), sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        return false;
    }
    bool haveFormat = false;
    unsigned char chunk[8];
    while (file.read(reinterpret_cast<char*>(chunk), sizeof chunk)) {
        const std::uint32_t size = Little(chunk + 4, 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            std::vector<unsigned char> format(size);
            if (!file.read(reinterpret_cast<char*>(format.data()), size)) return false;
            const std::uint32_t encoding = Little(format.data(), 2);
            audio.channels = static_cast<std::uint16_t>(Little(format.data() + 2, 2));
            audio.rate = Little(format.data() + 4, 4);
            // PCM, or the extensible header's form of it.
            haveFormat = (encoding == 1 || encoding == 0xFFFE) && Little(format.data() + 14, 2) == 16;
        } else if (std::memcmp(chunk, "data", 4) == 0 && haveFormat) {
            audio.samples.resize(size / 2);
            file.read(reinterpret_cast<char*>(audio.samples.data()),
                      static_cast<std::streamsize>(size / 2 * 2));
            audio.samples.resize(static_cast<std::size_t>(file.gcount()) / 2);
            return true;
        } else {
            file.seekg(size + (size & 1), std::ios::cur);  // chunks are padded to even sizes
        }
    }
    return false;
}

// Receives _IKeyDetectorEvents::KeyPressed and prints each press. It lives on the stack
// of Run, which unadvises it before it goes, so its count is not kept.
class PressPrinter final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, DIID__IKeyDetectorEvents)) {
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
    // KeyPressed(Key, StartSeconds, EndSeconds, Channel, Confidence): Invoke gets them last first.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        if (id != kKeyPressedDispId) return DISP_E_MEMBERNOTFOUND;
        const VARIANT* a = parameters != nullptr ? parameters->rgvarg : nullptr;
        if (a == nullptr || parameters->cArgs != 5 || a[4].vt != VT_BSTR || a[3].vt != VT_R8 ||
            a[2].vt != VT_R8 || a[1].vt != VT_I4 || a[0].vt != VT_R8) {
            return DISP_E_BADPARAMCOUNT;
        }
        const char key = a[4].bstrVal != nullptr ? static_cast<char>(a[4].bstrVal[0]) : '?';
        std::printf("%c %.4f %.4f %ld %.2f\n", key, a[3].dblVal, a[2].dblVal, static_cast<long>(a[1].lVal),
                    a[0].dblVal);
        ++presses;
        return S_OK;
    }

    int presses = 0;
};

bool Succeeded(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr)) return true;
    std::fprintf(stderr, "%s failed: HRESULT 0x%08lX\n", what, static_cast<unsigned long>(hr));
    // The component describes why it refused a call.
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description)) && description != nullptr) {
            std::fprintf(stderr, "  %ls\n", description);
        }
        SysFreeString(description);
        info->Release();
    }
    return false;
}

int Run(const Audio& audio) {
    const Apartment apartment;
    if (!Succeeded(apartment.result(), "CoInitializeEx")) return 1;

    ComRef<IKeyDetector> detector;
    if (!Succeeded(CoCreateInstance(CLSID_KeyDetector, nullptr, CLSCTX_INPROC_SERVER, IID_IKeyDetector,
                                    detector.put_void()),
                   "CoCreateInstance (is the DLL of this program's bitness registered?)")) {
        return 1;
    }
    ComRef<IConnectionPointContainer> container;
    ComRef<IConnectionPoint> point;
    PressPrinter printer;
    DWORD cookie = 0;
    if (!Succeeded(detector->QueryInterface(IID_IConnectionPointContainer, container.put_void()),
                   "QueryInterface(IConnectionPointContainer)") ||
        !Succeeded(container->FindConnectionPoint(DIID__IKeyDetectorEvents, point.put()),
                   "FindConnectionPoint") ||
        !Succeeded(point->Advise(&printer, &cookie), "Advise")) {
        return 1;
    }

    bool pushed = Succeeded(detector->SetFormat(static_cast<LONG>(audio.rate), audio.channels), "SetFormat");
    // 20 ms of every channel per block.
    const std::size_t blockElements =
        (audio.rate / 50 > 0 ? audio.rate / 50 : 1) * std::size_t{audio.channels};
    for (std::size_t start = 0; pushed && start < audio.samples.size(); start += blockElements) {
        const std::size_t count = std::min(blockElements, audio.samples.size() - start);
        SampleBlock block(audio.samples.data() + start, static_cast<ULONG>(count));
        // Presses the block completes are reported before SendArray returns.
        pushed = block.valid() && Succeeded(detector->SendArray(block.put()), "SendArray");
    }
    // Finish reports a key still held at the end.
    pushed = pushed && Succeeded(detector->Finish(), "Finish");
    Succeeded(point->Unadvise(cookie), "Unadvise");
    return pushed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: detect_keys FILE.wav\n");
        return 2;
    }
    Audio audio;
    if (!ReadWav(argv[1], audio)) {
        std::fprintf(stderr, "detect_keys: %s is not a WAV file of 16-bit PCM\n", argv[1]);
        return 1;
    }
    return Run(audio);
}
