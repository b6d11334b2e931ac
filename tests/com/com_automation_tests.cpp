// The members of IDTMFRecognizer2, early-bound through the vtable and late-bound
// through IDispatch over the registered type library, and how SendArray reads the
// client's array.
#include <windows.h>
#include <oleauto.h>

#include <doctest.h>

#include "test_printing.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "dispatch_calls.h"
#include "test_arrays.h"
#include "test_objects.h"
#include "type_library_registration.h"
#include "unique_variant.h"

using namespace dtmf::com;
using namespace dtmf::com::test;

namespace {

// Expected state of an untouched recogniser. All four values are non-zero, so the default-value
// test can start its variables at 0 and still notice a getter that stores nothing.
constexpr LONG kDefaultFrequency = 44100;
constexpr LONG kDefaultChannels = 2;
constexpr LONG kDefaultThreshold = 24;
constexpr LONG kDefaultQuality = 1;

// One property seen through either binding.
struct Binding {
    const char* name;
    // The property travels as a name so that one table of cases can drive both bindings. The
    // vtable side has to map the name to a method, while the IDispatch side passes it on as it is.
    std::function<HRESULT(IDTMFRecognizer2*, const wchar_t*, LONG)> put;
    std::function<HRESULT(IDTMFRecognizer2*, const wchar_t*, LONG*)> get;
};

// Any name other than L"Quality" goes to RecognitionThreshold, so a case table with a third
// property needs a branch here and in VtableGet, or it would quietly exercise the threshold.
HRESULT VtablePut(IDTMFRecognizer2* r, const wchar_t* property, LONG value) {
    return std::wstring(property) == L"Quality" ? r->put_Quality(value) : r->put_RecognitionThreshold(value);
}
HRESULT VtableGet(IDTMFRecognizer2* r, const wchar_t* property, LONG* value) {
    return std::wstring(property) == L"Quality" ? r->get_Quality(value) : r->get_RecognitionThreshold(value);
}
HRESULT LatePut(IDTMFRecognizer2* r, const wchar_t* property, LONG value) {
    return PutProperty(r, property, value);
}
// Writes *value only when the call succeeds; on failure the caller's variable keeps what it held
// and the HRESULT is passed back unchanged.
HRESULT LateGet(IDTMFRecognizer2* r, const wchar_t* property, LONG* value) {
    unique_variant result;
    const HRESULT hr = GetProperty(r, property, result.get());
    if (SUCCEEDED(hr)) {
        // A VARIANT is a tagged union, so lVal means something only once the tag says VT_I4.
        // Stopping here keeps a wrongly typed result from being compared as a number.
        REQUIRE(result->vt == VT_I4);
        *value = result->lVal;
    }
    return hr;
}

// The clamping test finds the opposite binding by comparing addresses with kBindings[0], so it
// depends on this table holding exactly two entries.
const Binding kBindings[] = {
    {"vtable", VtablePut, VtableGet},
    {"IDispatch", LatePut, LateGet},
};

// Enumeration parameters may carry values no enumerator names; build them from their bits.
template <typename Enum>
Enum EnumFromBits(LONG bits) {
    // Copying the bytes avoids a cast, which has undefined behaviour when the value lies outside
    // the range of an enumeration without a fixed underlying type. The static_assert keeps the
    // copy from running past either object.
    Enum value{};
    static_assert(sizeof value == sizeof bits, "automation enumerations are 32-bit");
    std::memcpy(&value, &bits, sizeof bits);
    return value;
}

// The inverse of EnumFromBits: -1 stored through one comes back as -1 through the other. It relies
// on the size check there, which both enumeration types used in this file also pass through.
template <typename Enum>
LONG BitsOf(Enum value) {
    LONG bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Gives distinct samples of both signs, so a lost, moved or altered element shows up in a
// comparison. The unsigned product wraps for small i and the cast brings it back: i = 0 gives
// -300, i = 42 gives -6, i = 43 gives 1. Ramp(800) ends at 799 * 7 - 300 = 5293, well inside 16
// bits.
std::vector<std::int16_t> Ramp(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int16_t>(i * 7 - 300);
    }
    return samples;
}

// Neighbouring bytes differ by 13 modulo 256, so a write or a shift in the array shows when the
// content is compared. The cast wraps: i = 19 gives 248, i = 20 gives 261 and so 5.
std::vector<unsigned char> Bytes(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 13 + 1);
    }
    return bytes;
}

}  // namespace

TEST_CASE("a new recogniser reports 44100 Hz stereo, threshold 24, Quality 1") {
    const ComPtr<IDTMFRecognizer2> r = NewRecognizer();
    ChannelsConstants channels{};
    FrequencyConstants frequency{};
    LONG threshold = 0;
    LONG quality = 0;
    CHECK(r->get_ArrayChannels(&channels) == S_OK);
    CHECK(r->get_ArrayFrequency(&frequency) == S_OK);
    CHECK(r->get_RecognitionThreshold(&threshold) == S_OK);
    CHECK(r->get_Quality(&quality) == S_OK);
    CHECK(channels == kDefaultChannels);
    CHECK(frequency == kDefaultFrequency);
    CHECK(threshold == kDefaultThreshold);
    CHECK(quality == kDefaultQuality);
}

TEST_CASE("getters refuse a null out-pointer with E_POINTER") {
    const ComPtr<IDTMFRecognizer2> r = NewRecognizer();
    CHECK(r->get_ArrayChannels(nullptr) == E_POINTER);
    CHECK(r->get_ArrayFrequency(nullptr) == E_POINTER);
    CHECK(r->get_RecognitionThreshold(nullptr) == E_POINTER);
    CHECK(r->get_Quality(nullptr) == E_POINTER);
    CHECK(r->GetTypeInfoCount(nullptr) == E_POINTER);
    // No type library is registered by this test, and the count is 1 all the same: it states that
    // type information is offered, not that it can be loaded at this moment.
    UINT count = 0;
    CHECK(r->GetTypeInfoCount(&count) == S_OK);
    CHECK(count == 1);
}

TEST_CASE("SetFormatArray stores what it is given, in any state") {
    struct Case {
        LONG frequency;
        LONG channels;
    };
    // Two rows pair named constants; the others use numbers such as 12345, 0 and -1 to show that
    // the setter neither validates nor clamps, unlike the threshold and quality properties.
    const Case cases[] = {{FQ_8_KHZ, MONO}, {12345, 3}, {FQ_96_KHZ, STEREO}, {0, 0}, {-1, 7}};
    for (bool running : {false, true}) {
        for (const Case& c : cases) {
            CAPTURE(running);
            CAPTURE(c.frequency);
            CAPTURE(c.channels);
            // A new recogniser per case, so the values read back cannot be left over from the
            // previous row.
            const ComPtr<IDTMFRecognizer2> r = NewRecognizer();
            if (running) {
                REQUIRE(r->StartRecognize() == S_OK);
            }
            CHECK(r->SetFormatArray(EnumFromBits<FrequencyConstants>(c.frequency),
                                    EnumFromBits<ChannelsConstants>(c.channels)) == S_OK);
            FrequencyConstants frequency{};
            ChannelsConstants channels{};
            REQUIRE(r->get_ArrayFrequency(&frequency) == S_OK);
            REQUIRE(r->get_ArrayChannels(&channels) == S_OK);
            // The comparison is made on the raw bits because a value like -1 or 7 need not
            // correspond to any enumerator.
            CHECK(BitsOf(frequency) == c.frequency);
            CHECK(BitsOf(channels) == c.channels);
        }
    }
}

TEST_CASE("StartRecognize and StopRecognize return S_OK at any time") {
    const ComPtr<IDTMFRecognizer2> r = NewRecognizer();
    // Covers the transitions that change nothing as well: stopping before any start, starting
    // twice and stopping twice. None of them is reported as an error or as S_FALSE.
    CHECK(r->StopRecognize() == S_OK);
    CHECK(r->StartRecognize() == S_OK);
    CHECK(r->StartRecognize() == S_OK);
    CHECK(r->StopRecognize() == S_OK);
    CHECK(r->StopRecognize() == S_OK);
}

TEST_CASE("out-of-range property values are clamped, through either binding") {
    // Has to be in place before the IDispatch rows run, since name lookup and Invoke fail with the
    // library's loading code when it is not registered. The vtable rows do not need it.
    const TypeLibraryRegistration registration;
    REQUIRE(registration.Result() == S_OK);
    struct Case {
        const wchar_t* property;
        LONG written;
        LONG readBack;
    };
    // The accepted ranges are 1 to 90 for the threshold and 1 to 4 for the quality. Values outside
    // move to the nearer end, so -5 reads back as 1, 120 as 90 and 7 as 4, and the put still
    // returns S_OK, so a client learns of the change only by reading back.
    const Case cases[] = {
        {L"RecognitionThreshold", 0, 1},
        {L"RecognitionThreshold", -5, 1},
        {L"RecognitionThreshold", 91, 90},
        {L"RecognitionThreshold", 120, 90},
        {L"RecognitionThreshold", 1, 1},
        {L"RecognitionThreshold", 90, 90},
        {L"RecognitionThreshold", 37, 37},
        {L"Quality", 0, 1},
        {L"Quality", -3, 1},
        {L"Quality", 3, 3},
        {L"Quality", 4, 4},
        {L"Quality", 7, 4},
        {L"Quality", 9, 4},
    };
    for (const Binding& binding : kBindings) {
        for (const Case& c : cases) {
            CAPTURE(binding.name);
            // Builds a narrow copy for the failure message character by character, which is enough
            // because the property names are plain ASCII.
            CAPTURE(std::string(c.property, c.property + wcslen(c.property)));
            CAPTURE(c.written);
            const ComPtr<IDTMFRecognizer2> r = NewRecognizer();
            CHECK(binding.put(r.get(), c.property, c.written) == S_OK);
            LONG value = 0;
            CHECK(binding.get(r.get(), c.property, &value) == S_OK);
            CHECK(value == c.readBack);
            // The other binding sees the same value.
            const Binding& other = &binding == &kBindings[0] ? kBindings[1] : kBindings[0];
            // Reading through the opposite binding shows that both work on one stored value: a
            // vtable put of 120 must be seen as 90 through IDispatch, and the reverse.
            LONG seen = 0;
            CHECK(other.get(r.get(), c.property, &seen) == S_OK);
            CHECK(seen == c.readBack);
        }
    }
}

TEST_CASE("GetIDsOfNames resolves every member to its DISPID, names case-insensitively") {
    const TypeLibraryRegistration registration;
    REQUIRE(registration.Result() == S_OK);
    const ComPtr<IDTMFRecognizer2> r = NewRecognizer();
    // Reached through IUnknown, as a script host would.
    ComPtr<IUnknown> identity;
    REQUIRE(r->QueryInterface(IID_IUnknown, identity.put_void()) == S_OK);
    ComPtr<IDispatch> dispatch;
    REQUIRE(identity->QueryInterface(IID_IDispatch, dispatch.put_void()) == S_OK);
    struct Case {
        const wchar_t* name;
        DISPID id;
    };
    // Methods have 1 to 4 and properties 10 to 13. Clients may store these numbers instead of
    // looking names up at run time, so renumbering a member would break them. The last two rows
    // repeat known names in another case and must give the same numbers.
    const Case cases[] = {
        {L"SendArray", 1},
        {L"StartRecognize", 2},
        {L"StopRecognize", 3},
        {L"SetFormatArray", 4},
        {L"ArrayChannels", 10},
        {L"ArrayFrequency", 11},
        {L"RecognitionThreshold", 12},
        {L"Quality", 13},
        {L"quality", 13},
        {L"SENDARRAY", 1},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name, c.name + wcslen(c.name)));
        // Starts at a value that no row expects, so a lookup that returned S_OK without storing an
        // id would fail the comparison.
        DISPID id = DISPID_UNKNOWN;
        CHECK(DispIdOf(dispatch.get(), c.name, &id) == S_OK);
        CHECK(id == c.id);
    }
    // Parts of real names must not match: Recognize and Frequency occur inside longer members, and
    // SendArrays is a member name with one letter too many.
    for (const wchar_t* unknown : {L"Recognize", L"Frequency", L"", L"SendArrays"}) {
        CAPTURE(std::string(unknown, unknown + wcslen(unknown)));
        DISPID id = 0;
        CHECK(DispIdOf(dispatch.get(), unknown, &id) == DISP_E_UNKNOWNNAME);
    }
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Quality")};
    DISPID id = 0;
    // The interface argument of GetIDsOfNames is reserved and must be IID_NULL. The name itself is
    // valid, so the refusal can come only from the IID.
    CHECK(dispatch->GetIDsOfNames(IID_IDispatch, names, 1, LOCALE_USER_DEFAULT, &id) ==
          DISP_E_UNKNOWNINTERFACE);
}

TEST_CASE("GetTypeInfo hands out the dual interface's type information") {
    const TypeLibraryRegistration registration;
    REQUIRE(registration.Result() == S_OK);
    const ComPtr<IDTMFRecognizer2> r = NewRecognizer();
    ComPtr<ITypeInfo> info;
    // Index 0 is the only one there is, in agreement with the count of 1 from GetTypeInfoCount.
    REQUIRE(r->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()) == S_OK);
    TYPEATTR* attributes = nullptr;
    REQUIRE(info->GetTypeAttr(&attributes) == S_OK);
    CHECK(InlineIsEqualGUID(attributes->guid, IID_IDTMFRecognizer2));
    // The attribute block belongs to the type information that handed it out, so it is returned
    // there and not freed by the caller, while info is still held.
    info->ReleaseTypeAttr(attributes);

    // A non-null pointer that is never dereferenced. Finding it null afterwards proves that the
    // failing call cleared its output, so a client cannot use or release a stale pointer.
    ITypeInfo* none = reinterpret_cast<ITypeInfo*>(static_cast<INT_PTR>(1));
    CHECK(r->GetTypeInfo(1, LOCALE_USER_DEFAULT, &none) == DISP_E_BADINDEX);
    CHECK(none == nullptr);
    CHECK(r->GetTypeInfo(0, LOCALE_USER_DEFAULT, nullptr) == E_POINTER);
}

TEST_CASE("late-bound methods reach the vtable members") {
    const TypeLibraryRegistration registration;
    REQUIRE(registration.Result() == S_OK);
    const ComPtr<IDTMFRecognizer2> r = NewRecognizer();
    // Also proves the argument order: IDispatch carries arguments last first, so a mix-up would
    // make ArrayFrequency read back as MONO instead of FQ_8_KHZ.
    CHECK(CallMethod(r.get(), L"SetFormatArray", {LongArgument(FQ_8_KHZ), LongArgument(MONO)}) == S_OK);
    unique_variant frequency;
    REQUIRE(GetProperty(r.get(), L"ArrayFrequency", frequency.get()) == S_OK);
    // The enumeration arrives as a plain VT_I4, which is what a late-bound client without the
    // type's declaration can work with.
    CHECK(frequency->vt == VT_I4);
    CHECK(frequency->lVal == FQ_8_KHZ);
    unique_variant channels;
    REQUIRE(GetProperty(r.get(), L"ArrayChannels", channels.get()) == S_OK);
    CHECK(channels->lVal == MONO);
    CHECK(CallMethod(r.get(), L"StartRecognize") == S_OK);
    CHECK(CallMethod(r.get(), L"StopRecognize") == S_OK);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // 99 is not the DISPID of any member, and IID_NULL is the correct interface argument, so the
    // member number is the only thing to refuse.
    CHECK(r->Invoke(99, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr) ==
          DISP_E_MEMBERNOTFOUND);
    // Here the roles are swapped: 2 is StartRecognize and valid, and the non-null IID is what gets
    // refused.
    CHECK(r->Invoke(2, IID_IDispatch, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr,
                    nullptr) == DISP_E_UNKNOWNINTERFACE);
    // Read-only properties cannot be put.
    CHECK(FAILED(PutProperty(r.get(), L"ArrayFrequency", FQ_8_KHZ)));
}

TEST_CASE("without the registered type library IDispatch fails with the loading code, the vtable works") {
    ForgetTypeLibrary();
    ComPtr<ITypeLib> probe;
    // Establishes the precondition and captures the code that loading version 2.0 gives on this
    // machine. The checks below compare with that code instead of a fixed one, because the
    // recogniser is expected to pass it on unchanged.
    const HRESULT loading = LoadRegTypeLib(LIBID_TolvanDTMFRECOGNIZER2Lib, 2, 0, LOCALE_NEUTRAL, probe.put());
    REQUIRE(FAILED(loading));

    const ComPtr<IDTMFRecognizer2> r = NewRecognizer();
    ComPtr<ITypeInfo> info;
    CHECK(r->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()) == loading);
    CHECK(!info);
    DISPID id = 0;
    CHECK(DispIdOf(r.get(), L"Quality", &id) == loading);
    // id was 0 before the call, so DISPID_UNKNOWN must have been written by the failing lookup.
    CHECK(id == DISPID_UNKNOWN);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CHECK(r->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr) ==
          loading);
    UINT count = 0;
    CHECK(r->GetTypeInfoCount(&count) == S_OK);
    CHECK(count == 1);

    // 3 differs from the default of 1, so reading it back shows that the vtable put took effect
    // with no type library involved.
    CHECK(r->put_Quality(3) == S_OK);
    LONG quality = 0;
    CHECK(r->get_Quality(&quality) == S_OK);
    CHECK(quality == 3);

    SUBCASE("the failure is not remembered: registering later makes late binding work") {
        // The same recogniser has already failed to load the library several times above, so
        // success here shows that each attempt tries again instead of reusing the earlier failure.
        const TypeLibraryRegistration registration;
        REQUIRE(registration.Result() == S_OK);
        CHECK(DispIdOf(r.get(), L"Quality", &id) == S_OK);
        CHECK(id == 13);
    }
    ForgetTypeLibrary();
}

TEST_CASE("SendArray ignores a null array and any array while stopped, leaving it as it was") {
    const ComPtr<IDTMFRecognizer2> r = NewRecognizer();
    const std::vector<std::int16_t> samples = Ramp(800);
    OwnedSafeArray array = MakeSampleArray(samples);
    // SendArray receives the address of the client's pointer and could replace the array. Keeping
    // the old pointer makes such a replacement visible.
    SAFEARRAY* const before = array.get();
    CHECK(r->SendArray(array.address()) == S_OK);  // stopped
    CHECK(array.get() == before);
    CHECK(ReadSampleArray(array.get()) == samples);

    // 2 by 3 elements of 4 bytes, hence 24 bytes of content. It has the wrong type and too many
    // dimensions, so a running recogniser would refuse it; S_OK shows that the stopped state is
    // tested first.
    GuardedArray odd(VT_I4, 4, {{2, 0}, {3, 0}}, Bytes(24));
    CHECK(r->SendArray(odd.address()) == S_OK);  // stopped: not even looked at

    // The null cases are tried while running, since a stopped recogniser returns S_OK for anything
    // and would hide how null is handled. Both forms count as null: no pointer at all, and a
    // pointer to a null array.
    REQUIRE(r->StartRecognize() == S_OK);
    CHECK(r->SendArray(nullptr) == S_OK);
    SAFEARRAY* nothing = nullptr;
    CHECK(r->SendArray(&nothing) == S_OK);
    CHECK(nothing == nullptr);
}

TEST_CASE("SendArray reads only the elements an array has, and refuses arrays that are not 16-bit samples") {
    struct Case {
        const char* what;
        VARTYPE type;  // VT_EMPTY: the descriptor records no element type
        ULONG elementBytes;
        std::vector<SAFEARRAYBOUND> bounds;
        HRESULT expected;
    };
    // An array passes when it has one dimension, 2-byte elements and a type of VT_I2, VT_UI2 or
    // none recorded. Neither size nor type is enough alone: VT_BOOL has the right size and VT_I2
    // with 4-byte elements the right type, and both are refused. The 2 by 400 row holds the same
    // 1600 bytes as the first row, so only its shape differs. Lower bounds other than 0 and empty
    // arrays are accepted.
    const Case cases[] = {
        {"VT_I2 from 0", VT_I2, 2, {{800, 0}}, S_OK},
        {"VT_I2 from 5", VT_I2, 2, {{800, 5}}, S_OK},
        {"VT_I2 from -3", VT_I2, 2, {{801, -3}}, S_OK},
        {"VT_UI2", VT_UI2, 2, {{800, 0}}, S_OK},
        {"2-byte elements, no recorded type", VT_EMPTY, 2, {{800, 0}}, S_OK},
        {"empty VT_I2", VT_I2, 2, {{0, 0}}, S_OK},
        {"empty VT_I2 from 5", VT_I2, 2, {{0, 5}}, S_OK},
        {"single element", VT_I2, 2, {{1, 0}}, S_OK},
        {"two dimensions", VT_I2, 2, {{2, 0}, {400, 0}}, E_INVALIDARG},
        {"three dimensions", VT_I2, 2, {{2, 0}, {2, 0}, {100, 0}}, E_INVALIDARG},
        {"VT_I4", VT_I4, 4, {{800, 0}}, DISP_E_TYPEMISMATCH},
        {"VT_UI1", VT_UI1, 1, {{800, 0}}, DISP_E_TYPEMISMATCH},
        {"VT_R8", VT_R8, 8, {{100, 0}}, DISP_E_TYPEMISMATCH},
        {"VT_BOOL: 2 bytes but not samples", VT_BOOL, 2, {{800, 0}}, DISP_E_TYPEMISMATCH},
        {"1-byte elements, no recorded type", VT_EMPTY, 1, {{800, 0}}, DISP_E_TYPEMISMATCH},
        {"VT_I2 claiming 4-byte elements", VT_I2, 4, {{800, 0}}, DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const ComPtr<IDTMFRecognizer2> r = NewRecognizer();
        REQUIRE(r->SetFormatArray(FQ_8_KHZ, MONO) == S_OK);
        // Needed for the refusals to appear at all, because a stopped recogniser answers S_OK
        // without looking at the array.
        REQUIRE(r->StartRecognize() == S_OK);
        // The product over all dimensions: {2} and {400} give 800 elements, or 1600 bytes at 2
        // bytes each. A dimension of 0 makes the product 0 and the content empty.
        std::size_t elements = 1;
        for (const SAFEARRAYBOUND& bound : c.bounds) {
            elements *= bound.cElements;
        }
        const std::vector<unsigned char> content = Bytes(elements * c.elementBytes);
        GuardedArray array(c.type, c.elementBytes, c.bounds, content);
        SAFEARRAY* const before = array.get();
        const USHORT features = array.get()->fFeatures;

        CHECK(r->SendArray(array.address()) == c.expected);  // an overread would fault at the guard page
        CHECK(array.get() == before);
        CHECK(array.get()->fFeatures == features);
        // A lock left behind, on success or on refusal, would make the client's later attempt to
        // resize or destroy the array fail.
        CHECK(array.get()->cLocks == 0);
        CHECK(array.get()->cDims == c.bounds.size());
        // A SAFEARRAY stores its bounds in reverse order, so the first dimension of the case is
        // found in the last entry of rgsabound.
        CHECK(array.get()->rgsabound[array.get()->cDims - 1].lLbound == c.bounds[0].lLbound);
        CHECK(array.Content() == content);
        // A refused array must not leave the recogniser in a state from which it cannot be
        // stopped.
        CHECK(r->StopRecognize() == S_OK);
    }
}

TEST_CASE("SendArray late-bound takes the array by reference and by value") {
    const TypeLibraryRegistration registration;
    REQUIRE(registration.Result() == S_OK);
    const ComPtr<IDTMFRecognizer2> r = NewRecognizer();
    REQUIRE(r->StartRecognize() == S_OK);
    const std::vector<std::int16_t> samples = Ramp(800);
    OwnedSafeArray array = MakeSampleArray(samples, 5);

    // These VARIANTs only borrow the array, which stays owned by the local above. Neither is
    // cleared, because clearing the by-value one would destroy the array a second time.
    VARIANT byReference;
    VariantInit(&byReference);
    // The by-reference form carries the address of the client's pointer, which is the shape of the
    // parameter SendArray has in the vtable.
    byReference.vt = VT_BYREF | VT_ARRAY | VT_I2;
    byReference.pparray = array.address();
    CHECK(CallMethod(r.get(), L"SendArray", {byReference}) == S_OK);

    VARIANT byValue;
    VariantInit(&byValue);
    // The by-value form carries just the array pointer, so the dispatch layer has to supply an
    // address for it before SendArray can be called.
    byValue.vt = VT_ARRAY | VT_I2;
    byValue.parray = array.get();
    CHECK(CallMethod(r.get(), L"SendArray", {byValue}) == S_OK);

    // Checked after both calls, so neither way of passing the array may alter its samples or leave
    // it locked.
    CHECK(ReadSampleArray(array.get()) == samples);
    CHECK(array.get()->cLocks == 0);

    // A number in place of an array is reported to the caller as a type mismatch, even though the
    // recogniser is running.
    VARIANT wrongType = LongArgument(3);
    CHECK(CallMethod(r.get(), L"SendArray", {wrongType}) == DISP_E_TYPEMISMATCH);
}
