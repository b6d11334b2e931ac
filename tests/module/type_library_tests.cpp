// The type library read back from the built DLL with the system's loader, checked
// member by member against the automation contract.
#include <doctest.h>

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "TolvanDTMFRecognizer2_h.h"
#include "com_ptr.h"
#include "module_under_test.h"
#include "unique_bstr.h"
#include "wide_text.h"

using dtmf::com::ComPtr;
using dtmf::com::unique_bstr;
using dtmf::test::Utf8;

namespace {

// Loads the type library from the built module and compares it with tables of expected names, ids,
// types, flags and help strings. A test case opens the library with LoadOwnTypeLibrary, picks a
// type description by its fixed index through TypeInfoAt, and reads its attribute block through
// TypeAttributes. Functions go through CheckFunction, which uses Describe and DocumentationOf to
// turn descriptors into text, so that a mismatch prints readably. The indices tie the test cases
// together: 0 to 4 are the recogniser's types and 5 to 7 the key detector's. The test cases share
// no other state.
constexpr SYSKIND kExpectedSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
// IDispatch has seven methods; the interface adds ten.
constexpr UINT kDispatchMethods = 7;
// A property with a getter and a setter takes two vtable slots: four methods, two read-only
// properties and two read-write ones give 4 + 2 + 2 * 2 = 10.
constexpr UINT kOwnMembers = 10;
// The bits are 0x40 for dual, 0x100 for oleautomation and 0x1000 for dispatchable, together
// 0x1140.
constexpr WORD kDualInterfaceFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
static_assert(kDualInterfaceFlags == 0x1140, "dual | oleautomation | dispatchable");
// {00020430-0000-0000-C000-000000000046}, the standard OLE automation library.
constexpr GUID kStdOle2 = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The documentation strings of one type or member, copied into UTF-8 so that they outlive the
// BSTRs they came from.
struct Documentation {
    std::string name;
    std::string helpString;
    DWORD helpContext = 0;
    bool hasHelpFile = false;
};

// Pass MEMBERID_NIL for the documentation of the type itself, or a member id for one of its
// functions or constants. A failing lookup ends the test case, so callers need not check the
// result.
Documentation DocumentationOf(ITypeInfo* info, MEMBERID member) {
    unique_bstr name, doc, helpFile;
    Documentation result;
    REQUIRE(info->GetDocumentation(member, name.put(), doc.put(), &result.helpContext, helpFile.put()) ==
            S_OK);
    // A missing string comes back as a null BSTR. It becomes empty text here, so the tables write
    // "" for a type or member without a help string.
    result.name = name.get() ? Utf8(name.get()) : "";
    result.helpString = doc.get() ? Utf8(doc.get()) : "";
    // A null help file and a zero-length one both count as having none.
    result.hasHelpFile = helpFile.get() != nullptr && SysStringLen(helpFile.get()) != 0;
    return result;
}

// Owns the attribute block of one type description.
class TypeAttributes {
public:
    // If GetTypeAttr fails, REQUIRE throws out of the constructor and the destructor does not run,
    // so a null block is never handed to ReleaseTypeAttr.
    explicit TypeAttributes(ITypeInfo* info) : m_info(info) { REQUIRE(info->GetTypeAttr(&m_attr) == S_OK); }
    // The block belongs to the type description that returned it and has to go back to that same
    // object.
    ~TypeAttributes() { m_info->ReleaseTypeAttr(m_attr); }
    TypeAttributes(const TypeAttributes&) = delete;
    TypeAttributes& operator=(const TypeAttributes&) = delete;
    const TYPEATTR* operator->() const { return m_attr; }

private:
    // Not reference-counted here: the ITypeInfo must outlive this object. The test cases declare
    // their ComPtr before the TypeAttributes, so destruction in reverse order releases the block
    // first.
    ITypeInfo* m_info;
    TYPEATTR* m_attr = nullptr;
};

// A type as text: "I2", "PTR(SAFEARRAY(I2))", "ChannelsConstants" for a user-defined type.
std::string Describe(ITypeInfo* owner, const TYPEDESC& type) {
    // Pointers and arrays recurse into the type they refer to. A pointer to a SAFEARRAY of 16-bit
    // integers goes through VT_PTR, VT_SAFEARRAY and VT_I2 and yields "PTR(SAFEARRAY(I2))".
    switch (type.vt) {
        case VT_I2:
            return "I2";
        case VT_I4:
            return "I4";
        case VT_R8:
            return "R8";
        case VT_BSTR:
            return "BSTR";
        case VT_HRESULT:
            return "HRESULT";
        case VT_PTR:
            // The owner is passed down unchanged because a user-defined type nested inside the
            // pointer can only be resolved by the description that holds the reference.
            return "PTR(" + Describe(owner, *type.lptdesc) + ")";
        case VT_SAFEARRAY:
            return "SAFEARRAY(" + Describe(owner, *type.lptdesc) + ")";
        case VT_USERDEFINED: {
            ComPtr<ITypeInfo> referenced;
            // An hreftype is a handle with meaning only within its owner. A failure becomes text
            // instead of ending the test, so the caller's comparison shows it as a mismatch.
            if (owner->GetRefTypeInfo(type.hreftype, referenced.put()) != S_OK) return "unresolved";
            return DocumentationOf(referenced.get(), MEMBERID_NIL).name;
        }
        default:
            // A type not listed above still gives distinct text, such as "vt11" for VT_BOOL, which
            // then fails the comparison and names the number to look up.
            return "vt" + std::to_string(type.vt);
    }
}

struct ExpectedParameter {
    const char* name;  // nullptr where the contract names no parameter
    // Spelled exactly as Describe writes it, since the two are compared as text.
    const char* type;
    // Compared for equality, so an additional flag fails just as a missing one does.
    USHORT flags;
};

// One row for one function descriptor. A read-write property needs two rows with the same name and
// id, told apart by their kind.
struct ExpectedFunction {
    const char* name;
    MEMBERID id;
    INVOKEKIND kind;
    const char* helpString;
    // In declaration order. For a vtable interface this includes the [out, retval] pointer, which
    // is an ordinary parameter there while the function itself returns HRESULT.
    std::vector<ExpectedParameter> parameters;
};

// Compares the function at one index with its row. The expected kind is separate from the row
// because it depends on the type description: FUNC_PUREVIRTUAL for a vtable interface,
// FUNC_DISPATCH for a pure dispinterface.
void CheckFunction(ITypeInfo* info, UINT index, FUNCKIND expectedKind, const ExpectedFunction& expected) {
    CAPTURE(index);
    INFO(std::string(expected.name));
    FUNCDESC* function = nullptr;
    REQUIRE(info->GetFuncDesc(index, &function) == S_OK);
    CHECK(function->memid == expected.id);
    CHECK(function->invkind == expected.kind);
    CHECK(function->funckind == expectedKind);
    CHECK(function->callconv == CC_STDCALL);
    CHECK(Describe(info, function->elemdescFunc.tdesc) == "HRESULT");
    CHECK(function->cParamsOpt == 0);
    // This has to stop the test on a mismatch: the loop below indexes the descriptor's parameter
    // array by the expected count.
    REQUIRE(function->cParams == static_cast<SHORT>(expected.parameters.size()));
    // The lookup is by member id, not by index. A getter and its setter share the id, so the check
    // of invkind above is what distinguishes them.
    const Documentation doc = DocumentationOf(info, function->memid);
    CHECK(doc.name == expected.name);
    CHECK(doc.helpString == expected.helpString);

    // Room for the member's own name and seven parameter names. The longest row, KeyPressed, needs
    // six: its name and five parameters.
    constexpr UINT kMaxNames = 8;
    BSTR names[kMaxNames] = {};
    UINT nameCount = 0;
    // GetNames puts the member's name first and its parameters after it, and leaves the caller to
    // free the strings.
    REQUIRE(info->GetNames(function->memid, names, kMaxNames, &nameCount) == S_OK);
    std::vector<std::string> nameTexts;
    // The strings are copied and freed before anything is compared, so a REQUIRE that fails in the
    // loop below does not leave them allocated.
    for (UINT i = 0; i < nameCount; ++i) {
        nameTexts.push_back(Utf8(names[i]));
        SysFreeString(names[i]);
    }
    for (std::size_t i = 0; i < expected.parameters.size(); ++i) {
        const ExpectedParameter& parameter = expected.parameters[i];
        CAPTURE(i);
        CHECK(Describe(info, function->lprgelemdescParam[i].tdesc) == parameter.type);
        CHECK(function->lprgelemdescParam[i].paramdesc.wParamFlags == parameter.flags);
        // The value passed to a property setter has no name in the tables, so only its type and
        // flags are compared.
        if (parameter.name != nullptr) {
            // Parameter i is at i + 1 because element 0 is the member's name: the second parameter
            // of SetFormatArray, i = 1, needs at least three entries. Without this guard a short
            // list would be read past its end.
            REQUIRE(nameTexts.size() > i + 1);
            CHECK(nameTexts[i + 1] == parameter.name);
        }
    }
    info->ReleaseFuncDesc(function);
}

ComPtr<ITypeLib> LoadOwnTypeLibrary() {
    ComPtr<ITypeLib> library;
    // REGKIND_NONE loads the library without registering it, so these tests leave the registry as
    // it was.
    REQUIRE(LoadTypeLibEx(dtmf::test::kModuleUnderTest, REGKIND_NONE, library.put()) == S_OK);
    return library;
}

// The index is the position of the type in the library. One out of range makes GetTypeInfo fail
// and ends the test case.
ComPtr<ITypeInfo> TypeInfoAt(ITypeLib* library, UINT index) {
    ComPtr<ITypeInfo> info;
    REQUIRE(library->GetTypeInfo(index, info.put()) == S_OK);
    return info;
}

// For parameters declared with neither [in] nor [out], as in SetFormatArray and the event methods.
// The flags are then exactly zero, which differs from kIn.
constexpr USHORT kNoDirection = PARAMFLAG_NONE;
constexpr USHORT kIn = PARAMFLAG_FIN;
// The pair that marks a property getter's result: 0x2 for out and 0x8 for retval, together 0xA.
constexpr USHORT kOutRetval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;

}  // namespace

TEST_CASE("the library block: version 2.0, language neutral, this platform, no flags, no help file") {
    const ComPtr<ITypeLib> library = LoadOwnTypeLibrary();
    TLIBATTR* attributes = nullptr;
    REQUIRE(library->GetLibAttr(&attributes) == S_OK);
    CHECK(IsEqualGUID(attributes->guid, LIBID_TolvanDTMFRECOGNIZER2Lib));
    CHECK(attributes->lcid == 0);
    // The platform follows the bitness of the test program itself, taken from its pointer size, so
    // the module loaded must have been built for the same one.
    CHECK(attributes->syskind == kExpectedSysKind);
    CHECK(attributes->wMajorVerNum == 2);
    CHECK(attributes->wMinorVerNum == 0);
    // The loader adds LIBFLAG_FHASDISKIMAGE to every library it reads from a file.
    CHECK((attributes->wLibFlags & ~LIBFLAG_FHASDISKIMAGE) == 0);
    // The attribute block is owned by the library and must be returned to it while the library is
    // still held.
    library->ReleaseTLibAttr(attributes);

    unique_bstr name, doc, helpFile;
    DWORD helpContext = 0;
    // On a library, MEMBERID_NIL asks for the documentation of the library itself instead of one
    // of its types.
    REQUIRE(library->GetDocumentation(MEMBERID_NIL, name.put(), doc.put(), &helpContext, helpFile.put()) ==
            S_OK);
    CHECK(Utf8(name.get()) == "TolvanDTMFRECOGNIZER2Lib");
    CHECK(Utf8(doc.get()) == "TolvanDTMFRecognizer 2.0 Type Library");
    CHECK(helpContext == 0);
    // The extra parentheses make the condition a single bool; doctest cannot take apart an
    // expression joined with ||.
    CHECK((helpFile.get() == nullptr || SysStringLen(helpFile.get()) == 0));
}

// Fixes the order as well as the content. The other test cases reach their types by number, so a
// type inserted anywhere but at the end shifts the indices they use.
TEST_CASE("the eight type descriptions in their order, with GUIDs, kinds, flags and help strings") {
    struct Expected {
        const char* name;
        TYPEKIND kind;
        GUID guid;
        WORD flags;
        WORD flagsMask;  // the bits compared
        const char* helpString;
    };
    // The dispatch half of a dual interface carries the flags the loader derives
    // for it (Wine's leaves out oleautomation); the vtable half is checked exactly below.
    constexpr WORD kDispatchHalfMask = static_cast<WORD>(~TYPEFLAG_FOLEAUTOMATION);
    // Compares all sixteen bits, so for these types an unexpected flag fails too.
    constexpr WORD kAllFlags = 0xFFFF;
    const Expected expected[] = {
        {"IDTMFRecognizer2", TKIND_DISPATCH, IID_IDTMFRecognizer2, kDualInterfaceFlags, kDispatchHalfMask,
         "IDTMFRecognizer2 Interface"},
        {"FrequencyConstants", TKIND_ENUM, GUID_NULL, 0, kAllFlags, ""},
        {"ChannelsConstants", TKIND_ENUM, GUID_NULL, 0, kAllFlags, ""},
        {"_IDTMFRecognizer2Events", TKIND_DISPATCH, DIID__IDTMFRecognizer2Events, TYPEFLAG_FDISPATCHABLE,
         kAllFlags, "_IDTMFRecognizer2Events Interface"},
        {"DTMFRecognizer2", TKIND_COCLASS, CLSID_DTMFRecognizer2, TYPEFLAG_FCANCREATE, kAllFlags,
         "DTMFRecognizer2 Class"},
        // The key detector's types come after the recogniser's, which keep their indices.
        {"IKeyDetector", TKIND_DISPATCH, IID_IKeyDetector, kDualInterfaceFlags, kDispatchHalfMask,
         "IKeyDetector Interface"},
        {"_IKeyDetectorEvents", TKIND_DISPATCH, DIID__IKeyDetectorEvents, TYPEFLAG_FDISPATCHABLE, kAllFlags,
         "_IKeyDetectorEvents Interface"},
        {"KeyDetector", TKIND_COCLASS, CLSID_KeyDetector, TYPEFLAG_FCANCREATE, kAllFlags,
         "KeyDetector Class"},
    };
    const ComPtr<ITypeLib> library = LoadOwnTypeLibrary();
    // Has to hold before the loop, which uses the table's size as the range of valid indices.
    REQUIRE(library->GetTypeInfoCount() == std::size(expected));
    for (UINT index = 0; index < std::size(expected); ++index) {
        INFO(std::string(expected[index].name));
        const ComPtr<ITypeInfo> info = TypeInfoAt(library.get(), index);
        const TypeAttributes attributes(info.get());
        CHECK(attributes->typekind == expected[index].kind);
        CHECK(IsEqualGUID(attributes->guid, expected[index].guid));
        // Both sides are masked, so an ignored bit cannot cause a difference. For a dual interface
        // 0x1140 becomes 0x1040, and the description passes with or without the oleautomation bit.
        CHECK((attributes->wTypeFlags & expected[index].flagsMask) ==
              (expected[index].flags & expected[index].flagsMask));
        CHECK(attributes->lcid == 0);
        const Documentation doc = DocumentationOf(info.get(), MEMBERID_NIL);
        CHECK(doc.name == expected[index].name);
        CHECK(doc.helpString == expected[index].helpString);
        CHECK_FALSE(doc.hasHelpFile);
    }
}

TEST_CASE("the dual interface: IDispatch from stdole2, then ten members in vtable order") {
    const ComPtr<ITypeLib> library = LoadOwnTypeLibrary();
    const ComPtr<ITypeInfo> dispatchHalf = TypeInfoAt(library.get(), 0);
    HREFTYPE vtableReference = 0;
    // A dual interface is stored as a dispatch description, and index -1 asks it for the reference
    // to its vtable counterpart. Only that half has the true HRESULT signatures and slot offsets
    // checked below.
    REQUIRE(dispatchHalf->GetRefTypeOfImplType(-1, &vtableReference) == S_OK);
    ComPtr<ITypeInfo> vtable;
    REQUIRE(dispatchHalf->GetRefTypeInfo(vtableReference, vtable.put()) == S_OK);

    const TypeAttributes attributes(vtable.get());
    CHECK(attributes->typekind == TKIND_INTERFACE);
    CHECK(attributes->wTypeFlags == kDualInterfaceFlags);
    CHECK(IsEqualGUID(attributes->guid, IID_IDTMFRecognizer2));
    // The size counts inherited slots too: (7 + 10) * 8 = 136 bytes with 64-bit pointers and 68
    // with 32-bit ones.
    CHECK(attributes->cbSizeVft == (kDispatchMethods + kOwnMembers) * sizeof(void*));
    REQUIRE(attributes->cImplTypes == 1);

    HREFTYPE baseReference = 0;
    // For an interface, implemented type 0 is its base.
    REQUIRE(vtable->GetRefTypeOfImplType(0, &baseReference) == S_OK);
    ComPtr<ITypeInfo> base;
    REQUIRE(vtable->GetRefTypeInfo(baseReference, base.put()) == S_OK);
    CHECK(DocumentationOf(base.get(), MEMBERID_NIL).name == "IDispatch");
    ComPtr<ITypeLib> baseLibrary;
    UINT baseIndex = 0;
    // The name alone would also fit an IDispatch described elsewhere, so the library that contains
    // the base is identified by its GUID.
    REQUIRE(base->GetContainingTypeLib(baseLibrary.put(), &baseIndex) == S_OK);
    TLIBATTR* baseAttributes = nullptr;
    REQUIRE(baseLibrary->GetLibAttr(&baseAttributes) == S_OK);
    CHECK(IsEqualGUID(baseAttributes->guid, kStdOle2));
    baseLibrary->ReleaseTLibAttr(baseAttributes);

    // Row order is vtable order. Swapping two rows, even a getter and its setter, describes a
    // different binary interface.
    const std::vector<ExpectedFunction> members = {
        {"SendArray", 1, INVOKE_FUNC, "method SendArray", {{"InpArray", "PTR(SAFEARRAY(I2))", kIn}}},
        {"StartRecognize", 2, INVOKE_FUNC, "method StartRecognize", {}},
        {"StopRecognize", 3, INVOKE_FUNC, "method StopRecognize", {}},
        {"SetFormatArray",
         4,
         INVOKE_FUNC,
         "method SetFormatArray",
         {{"ArrayFrequency", "FrequencyConstants", kNoDirection},
          {"ArrayChannels", "ChannelsConstants", kNoDirection}}},
        {"ArrayChannels",
         10,
         INVOKE_PROPERTYGET,
         "property ArrayChannels",
         {{"pVal", "PTR(ChannelsConstants)", kOutRetval}}},
        {"ArrayFrequency",
         11,
         INVOKE_PROPERTYGET,
         "property ArrayFrequency",
         {{"pVal", "PTR(FrequencyConstants)", kOutRetval}}},
        {"RecognitionThreshold",
         12,
         INVOKE_PROPERTYGET,
         "property RecognitionThreshold",
         {{"pVal", "PTR(I4)", kOutRetval}}},
        {"RecognitionThreshold",
         12,
         INVOKE_PROPERTYPUT,
         "property RecognitionThreshold",
         {{nullptr, "I4", kIn}}},
        {"Quality", 13, INVOKE_PROPERTYGET, "property Quality", {{"pVal", "PTR(I4)", kOutRetval}}},
        {"Quality", 13, INVOKE_PROPERTYPUT, "property Quality", {{nullptr, "I4", kIn}}},
    };
    REQUIRE(members.size() == kOwnMembers);
    // Counts only the interface's own functions; the seven from IDispatch belong to the base
    // description.
    REQUIRE(attributes->cFuncs == members.size());
    CHECK(attributes->cVars == 0);
    for (UINT index = 0; index < members.size(); ++index) {
        CheckFunction(vtable.get(), index, FUNC_PUREVIRTUAL, members[index]);
        // CheckFunction releases its own descriptor, so the offset check fetches the function
        // again.
        FUNCDESC* function = nullptr;
        REQUIRE(vtable->GetFuncDesc(index, &function) == S_OK);
        // Own members start after IDispatch's seven slots. With 64-bit pointers SendArray is at 7
        // * 8 = 56 and the last member, index 9, at 16 * 8 = 128.
        CHECK(function->oVft == static_cast<SHORT>((kDispatchMethods + index) * sizeof(void*)));
        vtable->ReleaseFuncDesc(function);
    }
}

TEST_CASE("the enumerations: 32-bit constants in their order") {
    // The index is the enumeration's position in the library; the constants are listed in
    // declaration order, which is how GetVarDesc numbers them.
    struct ExpectedEnum {
        UINT index;
        std::vector<std::pair<const char*, LONG>> constants;
    };
    const ExpectedEnum enums[] = {
        {1,
         {{"FQ_96_KHZ", 96000},
          {"FQ_88_KHZ", 88200},
          {"FQ_48_KHZ", 48000},
          {"FQ_44_KHZ", 44100},
          {"FQ_32_KHZ", 32000},
          {"FQ_24_KHZ", 24000},
          {"FQ_22_KHZ", 22050},
          {"FQ_16_KHZ", 16000},
          {"FQ_12_KHZ", 12000},
          {"FQ_11_KHZ", 11025},
          {"FQ_8_KHZ", 8000},
          {"FQ_6_KHZ", 6000}}},
        {2, {{"MONO", 1}, {"STEREO", 2}}},
    };
    const ComPtr<ITypeLib> library = LoadOwnTypeLibrary();
    for (const ExpectedEnum& expected : enums) {
        const ComPtr<ITypeInfo> info = TypeInfoAt(library.get(), expected.index);
        const TypeAttributes attributes(info.get());
        // A missing or surplus constant ends the test here, before the loop uses the table's size
        // as its range.
        REQUIRE(attributes->cVars == expected.constants.size());
        CHECK(attributes->cbSizeInstance == sizeof(LONG));
        for (UINT i = 0; i < expected.constants.size(); ++i) {
            INFO(std::string(expected.constants[i].first));
            VARDESC* variable = nullptr;
            REQUIRE(info->GetVarDesc(i, &variable) == S_OK);
            // Only a constant keeps its value in lpvarValue. The pointer shares a union with the
            // offset of a data member, hence the kind is checked first.
            CHECK(variable->varkind == VAR_CONST);
            REQUIRE(variable->lpvarValue != nullptr);
            // The variant's type is checked alongside its value, because V_I4 reads the 32-bit
            // field whatever type the variant claims to hold.
            CHECK(V_VT(variable->lpvarValue) == VT_I4);
            CHECK(V_I4(variable->lpvarValue) == expected.constants[i].second);
            const Documentation doc = DocumentationOf(info.get(), variable->memid);
            CHECK(doc.name == expected.constants[i].first);
            CHECK(doc.helpString.empty());
            info->ReleaseVarDesc(variable);
        }
    }
}

TEST_CASE("the event dispinterface: Recognize(Simbol) with DISPID 1") {
    const ComPtr<ITypeLib> library = LoadOwnTypeLibrary();
    const ComPtr<ITypeInfo> events = TypeInfoAt(library.get(), 3);
    const TypeAttributes attributes(events.get());
    // A pure dispinterface lists just its own methods, so the one event is function 0.
    REQUIRE(attributes->cFuncs == 1);
    CHECK(attributes->cVars == 0);
    const ExpectedFunction recognize{
        "Recognize", 1, INVOKE_FUNC, "method Recognize", {{"Simbol", "I2", kNoDirection}}};
    // FUNC_DISPATCH says the event is reached through Invoke by its id and has no vtable slot,
    // which is why no offset is checked here.
    CheckFunction(events.get(), 0, FUNC_DISPATCH, recognize);
}

TEST_CASE("the class: the dual interface by default, the events as default source") {
    const ComPtr<ITypeLib> library = LoadOwnTypeLibrary();
    const ComPtr<ITypeInfo> coclass = TypeInfoAt(library.get(), 4);
    const TypeAttributes attributes(coclass.get());
    // The loop below covers two implemented interfaces; a third would go unnoticed without this
    // check.
    REQUIRE(attributes->cImplTypes == 2);
    struct ExpectedImpl {
        const char* name;
        INT flags;
    };
    const ExpectedImpl impls[] = {
        {"IDTMFRecognizer2", IMPLTYPEFLAG_FDEFAULT},
        {"_IDTMFRecognizer2Events", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
    };
    for (UINT i = 0; i < std::size(impls); ++i) {
        INFO(std::string(impls[i].name));
        // Starts at a value that no row expects, so a call that left it untouched could not pass
        // the comparison.
        INT flags = -1;
        // The flags describe the interface's role in this class, not the interface itself. Default
        // and source are 1 and 2, so the event interface must report 3.
        REQUIRE(coclass->GetImplTypeFlags(i, &flags) == S_OK);
        CHECK(flags == impls[i].flags);
        HREFTYPE reference = 0;
        // The reference is a handle local to the class description, so the same object has to
        // resolve it.
        REQUIRE(coclass->GetRefTypeOfImplType(i, &reference) == S_OK);
        ComPtr<ITypeInfo> implemented;
        REQUIRE(coclass->GetRefTypeInfo(reference, implemented.put()) == S_OK);
        CHECK(DocumentationOf(implemented.get(), MEMBERID_NIL).name == impls[i].name);
    }
}

TEST_CASE("the key detector's dual interface: IDispatch, then its members in vtable order") {
    // Three methods, six read-write properties and the read-only MaxDelay: 3 + 6 * 2 + 1 = 16
    // slots.
    constexpr UINT kKeyDetectorMembers = 16;
    const ComPtr<ITypeLib> library = LoadOwnTypeLibrary();
    const ComPtr<ITypeInfo> dispatchHalf = TypeInfoAt(library.get(), 5);
    HREFTYPE vtableReference = 0;
    REQUIRE(dispatchHalf->GetRefTypeOfImplType(-1, &vtableReference) == S_OK);
    ComPtr<ITypeInfo> vtable;
    REQUIRE(dispatchHalf->GetRefTypeInfo(vtableReference, vtable.put()) == S_OK);
    const TypeAttributes attributes(vtable.get());
    CHECK(attributes->typekind == TKIND_INTERFACE);
    CHECK(attributes->wTypeFlags == kDualInterfaceFlags);
    CHECK(IsEqualGUID(attributes->guid, IID_IKeyDetector));
    // With 64-bit pointers this is (7 + 16) * 8 = 184 bytes, with 32-bit ones 92.
    CHECK(attributes->cbSizeVft == (kDispatchMethods + kKeyDetectorMembers) * sizeof(void*));

    // The getters and setters in this table all carry a double, so two shared rows describe them.
    // A property of another type needs a parameter row of its own.
    const ExpectedParameter get{"pVal", "PTR(R8)", kOutRetval};
    const ExpectedParameter put{nullptr, "R8", kIn};
    const std::vector<ExpectedFunction> members = {
        {"SetFormat", 1, INVOKE_FUNC, "method SetFormat", {{"Rate", "I4", kIn}, {"Channels", "I4", kIn}}},
        {"SendArray", 2, INVOKE_FUNC, "method SendArray", {{"Samples", "PTR(SAFEARRAY(I2))", kIn}}},
        {"Finish", 3, INVOKE_FUNC, "method Finish", {}},
        {"MaxGain", 10, INVOKE_PROPERTYGET, "property MaxGain", {get}},
        {"MaxGain", 10, INVOKE_PROPERTYPUT, "property MaxGain", {put}},
        {"MergeGap", 11, INVOKE_PROPERTYGET, "property MergeGap", {get}},
        {"MergeGap", 11, INVOKE_PROPERTYPUT, "property MergeGap", {put}},
        {"MinDuration", 12, INVOKE_PROPERTYGET, "property MinDuration", {get}},
        {"MinDuration", 12, INVOKE_PROPERTYPUT, "property MinDuration", {put}},
        {"MaxTwist", 13, INVOKE_PROPERTYGET, "property MaxTwist", {get}},
        {"MaxTwist", 13, INVOKE_PROPERTYPUT, "property MaxTwist", {put}},
        {"MaxOffset", 14, INVOKE_PROPERTYGET, "property MaxOffset", {get}},
        {"MaxOffset", 14, INVOKE_PROPERTYPUT, "property MaxOffset", {put}},
        {"MinToneShare", 15, INVOKE_PROPERTYGET, "property MinToneShare", {get}},
        {"MinToneShare", 15, INVOKE_PROPERTYPUT, "property MinToneShare", {put}},
        {"MaxDelay", 20, INVOKE_PROPERTYGET, "property MaxDelay", {get}},
    };
    // Checks the table against the constant used for the vtable size, so a new member has to be
    // added in both places.
    REQUIRE(members.size() == kKeyDetectorMembers);
    REQUIRE(attributes->cFuncs == members.size());
    for (UINT index = 0; index < members.size(); ++index) {
        CheckFunction(vtable.get(), index, FUNC_PUREVIRTUAL, members[index]);
        FUNCDESC* function = nullptr;
        REQUIRE(vtable->GetFuncDesc(index, &function) == S_OK);
        // The last member, index 15, is at (7 + 15) * 8 = 176 with 64-bit pointers, which leaves
        // exactly one slot up to the size checked above.
        CHECK(function->oVft == static_cast<SHORT>((kDispatchMethods + index) * sizeof(void*)));
        vtable->ReleaseFuncDesc(function);
    }
}

TEST_CASE(
    "the key detector's events: KeyPressed(Key, StartSeconds, EndSeconds, Channel, Confidence) with DISPID "
    "1") {
    const ComPtr<ITypeLib> library = LoadOwnTypeLibrary();
    const ComPtr<ITypeInfo> events = TypeInfoAt(library.get(), 6);
    const TypeAttributes attributes(events.get());
    REQUIRE(attributes->cFuncs == 1);
    CHECK(attributes->cVars == 0);
    // The order matters to event sinks: Invoke passes arguments by position, so a moved parameter
    // would change what a handler receives even with the names intact.
    const ExpectedFunction keyPressed{"KeyPressed",
                                      1,
                                      INVOKE_FUNC,
                                      "method KeyPressed",
                                      {{"Key", "BSTR", kNoDirection},
                                       {"StartSeconds", "R8", kNoDirection},
                                       {"EndSeconds", "R8", kNoDirection},
                                       {"Channel", "I4", kNoDirection},
                                       {"Confidence", "R8", kNoDirection}}};
    CheckFunction(events.get(), 0, FUNC_DISPATCH, keyPressed);
}

TEST_CASE("the key detector class: its dual interface by default, its events as default source") {
    const ComPtr<ITypeLib> library = LoadOwnTypeLibrary();
    const ComPtr<ITypeInfo> coclass = TypeInfoAt(library.get(), 7);
    const TypeAttributes attributes(coclass.get());
    REQUIRE(attributes->cImplTypes == 2);
    // The position in this list is the implemented-type index, so the default interface must come
    // first and the event source second.
    const std::pair<const char*, INT> impls[] = {
        {"IKeyDetector", IMPLTYPEFLAG_FDEFAULT},
        {"_IKeyDetectorEvents", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
    };
    for (UINT i = 0; i < std::size(impls); ++i) {
        INFO(std::string(impls[i].first));
        INT flags = -1;
        REQUIRE(coclass->GetImplTypeFlags(i, &flags) == S_OK);
        CHECK(flags == impls[i].second);
        HREFTYPE reference = 0;
        REQUIRE(coclass->GetRefTypeOfImplType(i, &reference) == S_OK);
        ComPtr<ITypeInfo> implemented;
        REQUIRE(coclass->GetRefTypeInfo(reference, implemented.put()) == S_OK);
        CHECK(DocumentationOf(implemented.get(), MEMBERID_NIL).name == impls[i].first);
    }
}
