// Writes, from a type library, the C# declarations a .NET client compiles against: what tlbimp
// (without /sysarray) makes of it, for compiling only: enumerations, interfaces with their
// dispatch ids, events, and the creatable class. Arrays, strings and variants beyond what this
// library uses are refused, so that a new type shows up as a failure here, not as a wrong
// declaration. Runs under Wine, reading the library with the system's own reader.
//   interop_declarations.exe LIBRARY.tlb > Interop.cs
#include <oaidl.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
class Ref {
public:
    Ref() = default;
    ~Ref() {
        // Releases only if a call filled the pointer; a Ref that was never filled holds null.
        if (m_p) m_p->Release();
    }
    // A copy would release the same reference twice, as no AddRef is made here.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // For passing to a COM call that returns an interface it has already added a reference to. Use
    // it on an empty Ref only: the call overwrites the pointer without releasing the earlier one.
    T** Out() { return &m_p; }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }

private:
    T* m_p = nullptr;
};

// FAILED is true only for error codes, so success codes other than S_OK pass.
void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw std::runtime_error(std::string(what) + " failed");
}

// The length comes from the BSTR itself, not from a terminator, and a null BSTR gives an empty
// string. The caller still owns the text and frees it.
std::string Narrow(BSTR text) {
    std::string out;
    for (UINT i = 0; text && i < SysStringLen(text); ++i) {
        if (text[i] > 0x7e) throw std::runtime_error("a name beyond ASCII");
        out.push_back(static_cast<char>(text[i]));
    }
    return out;
}

// With the default id the type's own name is returned, otherwise that of the member with this id.
std::string NameOf(ITypeInfo* info, MEMBERID id = MEMBERID_NIL) {
    BSTR name = nullptr;
    Check(info->GetDocumentation(id, &name, nullptr, nullptr, nullptr), "GetDocumentation");
    std::string text = Narrow(name);
    SysFreeString(name);
    return text;
}

// Writes the 36 characters of the usual 8-4-4-4-12 form without braces, as the Guid attribute
// takes it; with the terminator they fit the buffer.
std::string GuidOf(const GUID& guid) {
    char text[40];
    std::snprintf(text, sizeof text, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6],
                  guid.Data4[7]);
    return text;
}

// Holds a type's attributes for as long as it is in scope.
class Attributes {
public:
    // Keeps a plain pointer and adds no reference, so the type information must outlive this
    // object.
    explicit Attributes(ITypeInfo* info) : m_info(info) { Check(info->GetTypeAttr(&m_attr), "GetTypeAttr"); }
    ~Attributes() { m_info->ReleaseTypeAttr(m_attr); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    const TYPEATTR* operator->() const { return m_attr; }

private:
    ITypeInfo* m_info;
    TYPEATTR* m_attr = nullptr;
};

struct Parameter {
    std::string type;
    std::string marshal;  // attributes before the type
    std::string name;
};

// The C# type of `desc`; a SAFEARRAY becomes a one-dimensional array, as tlbimp makes it.
std::string TypeOf(ITypeInfo* info, const TYPEDESC& desc, std::string& marshal) {
    // The marshal text is written only for strings and arrays and left alone otherwise, so callers
    // pass in an empty one.
    switch (desc.vt) {
        case VT_I2:
            return "short";
        case VT_I4:
        case VT_INT:
            return "int";
        case VT_R8:
            return "double";
        case VT_BSTR:
            marshal = "[MarshalAs(UnmanagedType.BStr)] ";
            return "string";
        case VT_VOID:
        case VT_HRESULT:
            return "void";
        case VT_USERDEFINED: {
            // The reference handle has meaning only to the type information it was read from, so
            // it is resolved through info. The C# declaration then uses the referenced type by its
            // name.
            Ref<ITypeInfo> referenced;
            Check(info->GetRefTypeInfo(desc.hreftype, referenced.Out()), "GetRefTypeInfo");
            return NameOf(referenced.Get());
        }
        case VT_SAFEARRAY: {
            std::string inner;
            // The element's own marshalling is dropped, because the array attribute below states
            // the element type itself. That attribute is fixed to VT_I2, hence the refusal of any
            // element but short.
            const std::string element = TypeOf(info, *desc.lptdesc, inner);
            if (element != "short") throw std::runtime_error("an array of " + element);
            marshal = "[MarshalAs(UnmanagedType.SafeArray, SafeArraySubType = VarEnum.VT_I2)] ";
            return element + "[]";
        }
        default:
            // Stopping here keeps a type without a mapping from being written out wrongly.
            throw std::runtime_error("variant type " + std::to_string(desc.vt));
    }
}

// One method or one property accessor. A property that can be read and written appears as two of
// these with the same name, which WriteMembers joins.
struct Function {
    std::string name;
    MEMBERID id;
    INVOKEKIND kind;
    std::string result = "void";
    std::vector<Parameter> parameters;
};

// Reads each function's description and turns its parameters into C# ones. A parameter marked as
// the return value leaves the list and becomes the result, so a method with one long input and a
// double* return value reads as double Name(int x).
std::vector<Function> FunctionsOf(ITypeInfo* info) {
    const Attributes attributes(info);
    std::vector<Function> functions;
    for (UINT i = 0; i < attributes->cFuncs; ++i) {
        FUNCDESC* desc = nullptr;
        Check(info->GetFuncDesc(i, &desc), "GetFuncDesc");
        Function function{NameOf(info, desc->memid), desc->memid, desc->invkind, "void", {}};
        // GetNames puts the member's own name first and the parameters after it, hence one slot
        // more than there are parameters and the offset of one below.
        std::vector<BSTR> names(static_cast<std::size_t>(desc->cParams) + 1, nullptr);
        UINT count = 0;
        Check(info->GetNames(desc->memid, names.data(), static_cast<UINT>(names.size()), &count), "GetNames");
        for (SHORT p = 0; p < desc->cParams; ++p) {
            const ELEMDESC& element = desc->lprgelemdescParam[p];
            const bool retval = (element.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) != 0;
            const bool byRef = element.tdesc.vt == VT_PTR;
            Parameter parameter;
            // One level of pointer is taken off before the type is looked up; TypeOf itself has no
            // case for pointers. The pointer survives as "ref" for ordinary parameters and
            // vanishes for the return value.
            parameter.type = TypeOf(info, byRef ? *element.tdesc.lptdesc : element.tdesc, parameter.marshal);
            if (retval) {
                function.result = parameter.type;
                continue;
            }
            // The library may hold fewer names than parameters, as for the value of a property
            // setter. If only the member's name came back, count is 1 and the first parameter is
            // called p0.
            parameter.name = static_cast<UINT>(p) + 1 < count ? Narrow(names[static_cast<std::size_t>(p) + 1])
                                                              : "p" + std::to_string(p);
            if (byRef) parameter.type = "ref " + parameter.type;
            // C# would treat a bare ref as passing data both ways, so the input flag is carried
            // over as an attribute, placed before any marshalling attribute.
            if (byRef && (element.paramdesc.wParamFlags & PARAMFLAG_FIN))
                parameter.marshal = "[In] " + parameter.marshal;
            function.parameters.push_back(parameter);
        }
        // Each returned name is a separate string that the caller has to free. The slots left null
        // are harmless to SysFreeString.
        for (BSTR name : names) SysFreeString(name);
        info->ReleaseFuncDesc(desc);
        functions.push_back(function);
    }
    return functions;
}

// The marshal text is empty or ends in a space, so it can be put straight before the type.
std::string ParameterList(const Function& function) {
    std::string text;
    for (const Parameter& p : function.parameters) {
        if (!text.empty()) text += ", ";
        text += p.marshal + p.type + " " + p.name;
    }
    return text;
}

void WriteEnum(ITypeInfo* info) {
    const Attributes attributes(info);
    std::printf("    public enum %s\n    {\n", NameOf(info).c_str());
    for (UINT i = 0; i < attributes->cVars; ++i) {
        VARDESC* desc = nullptr;
        Check(info->GetVarDesc(i, &desc), "GetVarDesc");
        // The value is read as a 32-bit integer, the form in which a type library stores the
        // constants of an enumeration.
        std::printf("        %s = %ld,\n", NameOf(info, desc->memid).c_str(), V_I4(desc->lpvarValue));
        info->ReleaseVarDesc(desc);
    }
    std::printf("    }\n\n");
}

// Methods as methods, propget and propput pairs as one property.
void WriteMembers(ITypeInfo* info) {
    // The map is sorted by name, so the vector beside it remembers the order in which the
    // properties were first met.
    std::map<std::string, std::pair<std::string, std::string>> properties;  // name: type, accessors
    std::vector<std::string> order;
    for (const Function& f : FunctionsOf(info)) {
        const std::string dispId = "[DispId(" + std::to_string(f.id) + ")] ";
        if (f.kind == INVOKE_FUNC) {
            // Methods are printed as they are met, so they come before all the properties, which
            // wait until both accessors have been collected.
            std::printf("        %s%s %s(%s);\n", dispId.c_str(), f.result.c_str(), f.name.c_str(),
                        ParameterList(f).c_str());
            continue;
        }
        // This test must come before the lookup below, because operator[] adds the name and it
        // would then always be found.
        if (!properties.count(f.name)) order.push_back(f.name);
        auto& property = properties[f.name];
        if (f.kind == INVOKE_PROPERTYGET) {
            property.first = f.result;
            property.second += dispId + "get; ";
        } else {
            // The value being assigned is a setter's last parameter, and its type is the
            // property's. A getter and setter with id 3 and type int end up as int Name {
            // [DispId(3)] get; [DispId(3)] set; }.
            property.first = f.parameters.back().type;
            property.second += dispId + "set; ";
        }
    }
    for (const std::string& name : order) {
        const auto& property = properties[name];
        std::printf("        %s %s { %s}\n", property.first.c_str(), name.c_str(), property.second.c_str());
    }
}

// kind is pasted into the attribute as it stands, so it must be the name of a ComInterfaceType
// member.
void WriteInterface(ITypeInfo* info, const char* kind) {
    const Attributes attributes(info);
    std::printf("    [ComImport, Guid(\"%s\"), InterfaceType(ComInterfaceType.%s)]\n",
                GuidOf(attributes->guid).c_str(), kind);
    std::printf("    public interface %s\n    {\n", NameOf(info).c_str());
    WriteMembers(info);
    std::printf("    }\n\n");
}

// A source interface: tlbimp's delegate per method and the interface of events.
void WriteEvents(ITypeInfo* info) {
    WriteInterface(info, "InterfaceIsIDispatch");
    const std::string name = NameOf(info);
    const std::vector<Function> functions = FunctionsOf(info);
    for (const Function& f : functions) {
        // The delegate's name joins interface and method, and the event below must spell it the
        // same way. An interface IFoo with a method Bar gives IFoo_BarEventHandler and an event
        // Bar in IFoo_Event.
        std::printf("    public delegate void %s_%sEventHandler(%s);\n", name.c_str(), f.name.c_str(),
                    ParameterList(f).c_str());
    }
    std::printf("\n    public interface %s_Event\n    {\n", name.c_str());
    for (const Function& f : functions) {
        std::printf("        event %s_%sEventHandler %s;\n", name.c_str(), f.name.c_str(), f.name.c_str());
    }
    std::printf("    }\n\n");
}

// The class and the interface named after it that `new` creates it through.
void WriteClass(ITypeInfo* info) {
    const Attributes attributes(info);
    const std::string name = NameOf(info);
    std::string bases;
    std::string defaultGuid;
    for (UINT i = 0; i < attributes->cImplTypes; ++i) {
        HREFTYPE handle = 0;
        INT flags = 0;
        Check(info->GetRefTypeOfImplType(i, &handle), "GetRefTypeOfImplType");
        Check(info->GetImplTypeFlags(i, &flags), "GetImplTypeFlags");
        Ref<ITypeInfo> implemented;
        Check(info->GetRefTypeInfo(handle, implemented.Out()), "GetRefTypeInfo");
        // Interfaces not marked as default are left out. The default flag can occur twice, once
        // for the incoming interface and once for the event source, and both become bases.
        if (!(flags & IMPLTYPEFLAG_FDEFAULT)) continue;
        if (!bases.empty()) bases += ", ";
        if (flags & IMPLTYPEFLAG_FSOURCE) {
            // Must match the name WriteEvents gives the interface of events.
            bases += NameOf(implemented.Get()) + "_Event";
        } else {
            bases += NameOf(implemented.Get());
            // The temporary Attributes lives until the end of this statement, long enough for
            // GuidOf to turn the GUID into text.
            defaultGuid = GuidOf(Attributes(implemented.Get())->guid);
        }
    }
    // The interface carries the GUID of the default interface, while the class below it carries
    // the coclass's own. CoClass links the two, which lets C# code write new on an interface name.
    std::printf("    [ComImport, Guid(\"%s\"), CoClass(typeof(%sClass))]\n", defaultGuid.c_str(),
                name.c_str());
    std::printf("    public interface %s : %s\n    {\n    }\n\n", name.c_str(), bases.c_str());
    std::printf("    [ComImport, Guid(\"%s\"), ClassInterface(ClassInterfaceType.None)]\n",
                GuidOf(attributes->guid).c_str());
    std::printf("    public class %sClass\n    {\n    }\n\n", name.c_str());
}

void WriteLibrary(ITypeLib* library) {
    BSTR name = nullptr;
    // The index -1 asks for the name of the library itself, which becomes the C# namespace.
    Check(library->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), "GetDocumentation");
    std::printf("// Made from the type library, for compiling against it.\n");
    std::printf("using System;\nusing System.Runtime.InteropServices;\n\nnamespace %s\n{\n",
                Narrow(name).c_str());
    SysFreeString(name);
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        Ref<ITypeInfo> info;
        Check(library->GetTypeInfo(i, info.Out()), "GetTypeInfo");
        TYPEKIND kind;
        Check(library->GetTypeInfoType(i, &kind), "GetTypeInfoType");
        if (kind == TKIND_ENUM) {
            // The dual case has to be tested before the plain one, or a dual interface would be
            // written as a set of events.
            WriteEnum(info.Get());
        } else if (kind == TKIND_DISPATCH && (Attributes(info.Get())->wTypeFlags & TYPEFLAG_FDUAL)) {
            // The dual interface's own functions are those of its vtable half.
            HREFTYPE handle = 0;
            // The index -1 asks a dual dispatch interface for its paired vtable interface instead
            // of one of its bases.
            Check(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &handle), "GetRefTypeOfImplType");
            Ref<ITypeInfo> vtable;
            Check(info->GetRefTypeInfo(handle, vtable.Out()), "GetRefTypeInfo");
            WriteInterface(vtable.Get(), "InterfaceIsDual");
        } else if (kind == TKIND_DISPATCH) {
            WriteEvents(info.Get());
        } else if (kind == TKIND_COCLASS) {
            WriteClass(info.Get());
        } else if (kind != TKIND_INTERFACE && kind != TKIND_ALIAS) {
            throw std::runtime_error("type kind " + std::to_string(kind));
        }
    }
    std::printf("}\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: interop_declarations LIBRARY.tlb\n");
        return 2;
    }
    try {
        Ref<ITypeLib> library;
        // REGKIND_NONE reads the library without registering it on the system.
        Check(LoadTypeLibEx(argv[1], REGKIND_NONE, library.Out()), "LoadTypeLibEx");
        WriteLibrary(library.Get());
    } catch (const std::exception& e) {
        // Declarations go to standard output as they are made, so a failure may follow part of the
        // text. The exit status tells whether the output is complete: 0 for success, 1 for a
        // failure and 2 for wrong usage.
        std::fprintf(stderr, "interop_declarations: %s\n", e.what());
        return 1;
    }
    return 0;
}
