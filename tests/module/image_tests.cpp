// The built DLL as a file: what it imports and exports, and the resources it carries.
#include <doctest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "TolvanDTMFRecognizer2_h.h"
#include "module_under_test.h"
#include "registrar.h"
#include "registry_tree_text.h"
#include "wide_text.h"

using dtmf::test::Utf8;

namespace {

// The language each resource is asked for in, and the first word expected in the version block's
// translation pair. MAKELANGID shifts the sublanguage above the ten primary-language bits, so 1
// and 9 give 0x0409, the first half of the string table name in VersionString.
constexpr WORD kEnglishUnitedStates = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
// String resources are stored in blocks of 16; string 100 lives in block 100 / 16 + 1.
constexpr UINT kStringsPerBlock = 16;
constexpr UINT kProjectNameString = 100;
// 1200 is 0x04B0, the second half of the "040904b0" in VersionString's path, so the two have to
// change together.
constexpr WORD kUnicodeCodePage = 1200;

// The DLL mapped as an image without running its entry point or loading its imports.
class MappedImage {
public:
    MappedImage() {
        // This flag makes the loader lay the sections out at their virtual addresses, which is
        // what lets At turn an RVA into a pointer by plain addition. If the load fails, REQUIRE
        // throws out of the constructor and the destructor does not run, so FreeLibrary is not
        // handed a null module.
        m_module = LoadLibraryExW(dtmf::test::kModuleUnderTest, nullptr, DONT_RESOLVE_DLL_REFERENCES);
        REQUIRE(m_module != nullptr);
    }
    ~MappedImage() { FreeLibrary(m_module); }
    // Each object gives back one load of the module; a copy would free it a second time.
    MappedImage(const MappedImage&) = delete;
    MappedImage& operator=(const MappedImage&) = delete;

    HMODULE Module() const { return m_module; }

    // There is no bounds check: the RVA must come from the image's own headers or tables, and the
    // pointer is good only while the MappedImage lives.
    template <typename T>
    const T* At(DWORD rva) const {
        return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(m_module) + rva);
    }

    // The path is DOS header, then e_lfanew to the NT headers, then the directory array.
    // IMAGE_NT_HEADERS has the layout of the test's own bitness, so the DLL must be built for the
    // same one. An absent directory reads as VirtualAddress 0, which callers test before following
    // it.
    const IMAGE_DATA_DIRECTORY& Directory(int entry) const {
        const auto* dos = At<IMAGE_DOS_HEADER>(0);
        const auto* nt = At<IMAGE_NT_HEADERS>(static_cast<DWORD>(dos->e_lfanew));
        return nt->OptionalHeader.DataDirectory[entry];
    }

    // Returns a copy of the resource's bytes, or an empty vector if it is not found, which callers
    // treat as missing.
    std::vector<BYTE> Resource(const wchar_t* type, const wchar_t* name) const {
        HRSRC found = FindResourceExW(m_module, type, name, kEnglishUnitedStates);
        if (found == nullptr) return {};
        // The locked pointer points into the mapped module, so there is nothing to release here.
        const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(m_module, found)));
        return std::vector<BYTE>(bytes, bytes + SizeofResource(m_module, found));
    }

private:
    HMODULE m_module = nullptr;
};

std::string Upper(std::string text) {
    // toupper is undefined for negative values, so each character goes through unsigned char
    // first.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The value found points into the block, so it is converted before returning. A failed lookup
// gives "<missing>" instead of stopping the test: that one comparison fails and the remaining
// fields are still checked.
std::string VersionString(std::vector<BYTE>& block, const char* field) {
    const std::wstring path = L"\\StringFileInfo\\040904b0\\" + dtmf::test::Wide(field);
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || value == nullptr) return "<missing>";
    return Utf8(static_cast<const wchar_t*>(value));
}

}  // namespace

TEST_CASE("the DLL imports from system DLLs only") {
    const MappedImage image;
    const IMAGE_DATA_DIRECTORY& directory = image.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    REQUIRE(directory.VirtualAddress != 0);
    std::set<std::string> imported;
    // The table has no count; a descriptor with Name 0 ends it.
    for (const auto* entry = image.At<IMAGE_IMPORT_DESCRIPTOR>(directory.VirtualAddress); entry->Name != 0;
         ++entry) {
        // Import tables may spell a DLL name in either case, so names are folded before comparing.
        // The set drops order and repeats.
        imported.insert(Upper(image.At<char>(entry->Name)));
    }
    const std::set<std::string> system{"ADVAPI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "OLE32.DLL",
                                       "OLEAUT32.DLL"};
    // This is equality, not a subset test, so dropping one of the five DLLs fails as well as
    // adding one.
    CHECK(imported == system);
    // Delay-loaded DLLs have a directory of their own and would not show up in the loop above.
    CHECK(image.Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).VirtualAddress == 0);
}

TEST_CASE("the DLL exports exactly the four entry points, undecorated, under its own name") {
    const MappedImage image;
    const IMAGE_DATA_DIRECTORY& directory = image.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    REQUIRE(directory.VirtualAddress != 0);
    const auto* exports = image.At<IMAGE_EXPORT_DIRECTORY>(directory.VirtualAddress);
    CHECK(std::string(image.At<char>(exports->Name)) == "TolvanDTMFRecognizer2.DLL");
    std::vector<std::string> names;
    // AddressOfNames is the RVA of an array whose elements are RVAs of the names, hence one At for
    // the table and another for each entry.
    const auto* nameTable = image.At<DWORD>(exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) names.emplace_back(image.At<char>(nameTable[i]));
    // The export name table is sorted, so the expected list must stay in alphabetical order.
    CHECK(names == std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                            "DllUnregisterServer"});
    // NumberOfFunctions counts address slots, including exports by ordinal without a name; an
    // equal count rules those out.
    CHECK(exports->NumberOfFunctions == names.size());
}

TEST_CASE("every resource is there, in English (United States)") {
    struct Expected {
        const char* what;
        const wchar_t* type;
        const wchar_t* name;
    };
    // The string block's name comes out as 100 / 16 + 1 = 7, the block that holds strings 96 to
    // 111.
    const Expected resources[] = {
        {"type library", L"TYPELIB", MAKEINTRESOURCEW(1)},
        {"registry script", L"REGISTRY", MAKEINTRESOURCEW(101)},
        {"registry script of the key detector", L"REGISTRY", MAKEINTRESOURCEW(102)},
        {"string block of string 100", RT_STRING,
         MAKEINTRESOURCEW(kProjectNameString / kStringsPerBlock + 1)},
        {"version block", RT_VERSION, MAKEINTRESOURCEW(1)},
        {"manifest", RT_MANIFEST, MAKEINTRESOURCEW(2)},
    };
    const MappedImage image;
    for (const Expected& resource : resources) {
        INFO(std::string(resource.what));
        CHECK_FALSE(image.Resource(resource.type, resource.name).empty());
    }
    constexpr int kNameCapacity = 64;
    wchar_t projectName[kNameCapacity] = {};
    // A string block being present does not prove that string 100 is in it, so the string itself
    // is loaded too. LoadStringW returns 0 when it is missing.
    CHECK(LoadStringW(image.Module(), kProjectNameString, projectName, kNameCapacity) > 0);
    CHECK(Utf8(projectName) == "TolvanDTMFRecognizer2");
}

TEST_CASE("the version block names the library and version 2.6.1.110") {
    const MappedImage image;
    // The pointers from VerQueryValueW below point into this vector, so it must stay alive and
    // unresized until the end of the test.
    std::vector<BYTE> block = image.Resource(RT_VERSION, MAKEINTRESOURCEW(1));
    REQUIRE_FALSE(block.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    REQUIRE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    REQUIRE(length >= sizeof(VS_FIXEDFILEINFO));
    // MAKELONG takes the low word first: 2.6 is MAKELONG(6, 2) = 0x00020006, and 1.110 is
    // MAKELONG(110, 1) = 0x0001006E.
    CHECK(fixed->dwFileVersionMS == MAKELONG(6, 2));
    CHECK(fixed->dwFileVersionLS == MAKELONG(110, 1));
    CHECK(fixed->dwProductVersionMS == MAKELONG(6, 2));
    CHECK(fixed->dwProductVersionLS == MAKELONG(110, 1));
    CHECK(fixed->dwFileType == VFT_DLL);
    CHECK(fixed->dwFileOS == VOS__WINDOWS32);

    struct Field {
        const char* name;
        const char* value;
    };
    const Field fields[] = {
        {"FileDescription", "TolvanDTMFRecognizer2 ActiveX DLL"},
        {"ProductName", "TolvanDTMFRecognizer2 ActiveX DLL"},
        {"FileVersion", "2,6,1,110"},
        {"ProductVersion", "2,6,1,110"},
        {"InternalName", "TolvanDTMFRecognizer2"},
        {"OriginalFilename", "TolvanDTMFRecognizer2.DLL"},
    };
    for (const Field& field : fields) {
        INFO(std::string(field.name));
        CHECK(VersionString(block, field.name) == field.value);
    }
    WORD* translation = nullptr;
    REQUIRE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                           reinterpret_cast<void**>(&translation), &length));
    // The length is in bytes, and each translation is a pair of words, so four bytes mean exactly
    // one translation.
    REQUIRE(length == 2 * sizeof(WORD));
    CHECK(translation[0] == kEnglishUnitedStates);
    CHECK(translation[1] == kUnicodeCodePage);
}

TEST_CASE("the manifest is an empty side-by-side assembly of manifest version 1.0") {
    const MappedImage image;
    const std::vector<BYTE> bytes = image.Resource(RT_MANIFEST, MAKEINTRESOURCEW(2));
    const std::string manifest(bytes.begin(), bytes.end());
    // The space after the name keeps the search from stopping at a longer tag such as
    // assemblyIdentity.
    const std::size_t open = manifest.find("<assembly ");
    const std::size_t openEnd = manifest.find('>', open);
    const std::size_t close = manifest.find("</assembly>");
    REQUIRE(open != std::string::npos);
    REQUIRE(close != std::string::npos);
    const std::string tag = manifest.substr(open, openEnd - open);
    CHECK(tag.find("xmlns=\"urn:schemas-microsoft-com:asm.v1\"") != std::string::npos);
    CHECK(tag.find("manifestVersion=\"1.0\"") != std::string::npos);
    // The first character after the opening tag that is not white space must start the closing
    // tag. A child element or text in between would be found earlier and fail the check.
    CHECK(manifest.find_first_not_of(" \t\r\n", openEnd + 1) == close);
}

TEST_CASE("the registry script lists the class keys, the ProgIDs and the type library") {
    const MappedImage image;
    const std::vector<BYTE> bytes = image.Resource(L"REGISTRY", MAKEINTRESOURCEW(101));
    const std::wstring script = dtmf::test::Wide(std::string(bytes.begin(), bytes.end()));
    dtmf::module::RegistryTree tree;
    // Fixed markers stand in for the path and the GUIDs, so the expected text does not depend on
    // where the DLL lies.
    REQUIRE(dtmf::module::ReadRegistryScript(
                script, {{L"MODULE", L"<module>"}, {L"CLSID", L"<clsid>"}, {L"LIBID", L"<libid>"}}, tree) ==
            S_OK);
    CHECK(
        dtmf::test::Describe(tree) ==
        "TolvanDTMFRecognizer2.DTMFRecognizer2.2='TolvanDTMFRecognizer2 Class'{CLSID='<clsid>'} "
        "TolvanDTMFRecognizer2.DTMFRecognizer2='TolvanDTMFRecognizer2 Class'{CLSID='<clsid>' "
        "CurVer='TolvanDTMFRecognizer2.DTMFRecognizer2.2'} "
        "CLSID[N]{<clsid>[F]='TolvanDTMFRecognizer2 Class'{ProgID='TolvanDTMFRecognizer2.DTMFRecognizer2.2' "
        "VersionIndependentProgID='TolvanDTMFRecognizer2.DTMFRecognizer2' Programmable[F] "
        "InprocServer32='<module>'{@ThreadingModel='Apartment'} TypeLib='<libid>'}}");
}

TEST_CASE("the key detector's registry script lists its class key and its ProgIDs") {
    const MappedImage image;
    const std::vector<BYTE> bytes = image.Resource(L"REGISTRY", MAKEINTRESOURCEW(102));
    const std::wstring script = dtmf::test::Wide(std::string(bytes.begin(), bytes.end()));
    dtmf::module::RegistryTree tree;
    REQUIRE(dtmf::module::ReadRegistryScript(
                script, {{L"MODULE", L"<module>"}, {L"CLSID", L"<clsid>"}, {L"LIBID", L"<libid>"}}, tree) ==
            S_OK);
    // The layout is that of the other class; the names differ, and the version-dependent ProgID
    // ends in .1 instead of .2.
    CHECK(dtmf::test::Describe(tree) ==
          "TolvanDTMFRecognizer2.KeyDetector.1='TolvanDTMFRecognizer2 KeyDetector Class'{CLSID='<clsid>'} "
          "TolvanDTMFRecognizer2.KeyDetector='TolvanDTMFRecognizer2 KeyDetector Class'{CLSID='<clsid>' "
          "CurVer='TolvanDTMFRecognizer2.KeyDetector.1'} "
          "CLSID[N]{<clsid>[F]='TolvanDTMFRecognizer2 KeyDetector Class'{"
          "ProgID='TolvanDTMFRecognizer2.KeyDetector.1' "
          "VersionIndependentProgID='TolvanDTMFRecognizer2.KeyDetector' "
          "Programmable[F] InprocServer32='<module>'{@ThreadingModel='Apartment'} TypeLib='<libid>'}}");
}
