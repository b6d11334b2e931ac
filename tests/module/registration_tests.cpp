// Self-registration seen from outside: Wine's regsvr32 registers and unregisters
// the DLL, and the tests read HKEY_CLASSES_ROOT back with the registry API.
#include <doctest.h>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "TolvanDTMFRecognizer2_h.h"
#include "guid_text.h"
#include "com_ptr.h"
#include "loaded_module.h"
#include "module_under_test.h"
#include "regsvr32_runner.h"
#include "registry_probe.h"
#include "wide_text.h"

using dtmf::com::ComPtr;
using dtmf::module::GuidText;
using dtmf::test::FullPath;
using dtmf::test::KeyExists;
using dtmf::test::ReadString;
using dtmf::test::Registration;
using dtmf::test::RunRegsvr32;
using dtmf::test::Utf8;

namespace {

constexpr wchar_t kClassName[] = L"TolvanDTMFRecognizer2 Class";
constexpr wchar_t kProgId[] = L"TolvanDTMFRecognizer2.DTMFRecognizer2.2";
constexpr wchar_t kIndependentProgId[] = L"TolvanDTMFRecognizer2.DTMFRecognizer2";
// The type library is registered under a subkey named for the bitness, so the test must be built
// for the same one as the DLL.
constexpr const wchar_t* kPlatform = sizeof(void*) == 8 ? L"win64" : L"win32";
constexpr WORD kMajorVersion = 2;
constexpr WORD kMinorVersion = 0;

// Built from the generated header's CLSID, so the GUID is not spelled out a second time. The path
// is relative to HKEY_CLASSES_ROOT.
const std::wstring kClassKey = L"CLSID\\" + GuidText(CLSID_DTMFRecognizer2);
constexpr wchar_t kDetectorClassName[] = L"TolvanDTMFRecognizer2 KeyDetector Class";
constexpr wchar_t kDetectorProgId[] = L"TolvanDTMFRecognizer2.KeyDetector.1";
constexpr wchar_t kDetectorIndependentProgId[] = L"TolvanDTMFRecognizer2.KeyDetector";
const std::wstring kDetectorClassKey = L"CLSID\\" + GuidText(CLSID_KeyDetector);
const std::wstring kTypeLibKey = L"TypeLib\\" + GuidText(LIBID_TolvanDTMFRECOGNIZER2Lib);

// Paths compare without regard to case, as Windows compares them.
std::string Folded(std::wstring text) {
    // Both sides of a comparison go through this, so characters that towupper leaves alone still
    // compare equal.
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    return Utf8(text);
}

struct ExpectedEntry {
    std::wstring key;
    std::wstring valueName;  // empty: the default value
    std::wstring data;       // empty: the key only has to exist
};

// Twelve entries for each of the two classes and two for the type library. The module path is
// expected in three places: each class's InprocServer32 and the library's platform key. It must be
// the full path, as that is what the registry values are compared with.
std::vector<ExpectedEntry> EntriesFor(const std::wstring& modulePath) {
    const std::wstring clsid = GuidText(CLSID_DTMFRecognizer2);
    return {
        {kProgId, L"", kClassName},
        {std::wstring(kProgId) + L"\\CLSID", L"", clsid},
        {kIndependentProgId, L"", kClassName},
        {std::wstring(kIndependentProgId) + L"\\CLSID", L"", clsid},
        {std::wstring(kIndependentProgId) + L"\\CurVer", L"", kProgId},
        {kClassKey, L"", kClassName},
        {kClassKey + L"\\ProgID", L"", kProgId},
        {kClassKey + L"\\VersionIndependentProgID", L"", kIndependentProgId},
        {kClassKey + L"\\Programmable", L"", L""},
        {kClassKey + L"\\InprocServer32", L"", modulePath},
        {kClassKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {kClassKey + L"\\TypeLib", L"", GuidText(LIBID_TolvanDTMFRECOGNIZER2Lib)},
        {kDetectorProgId, L"", kDetectorClassName},
        {std::wstring(kDetectorProgId) + L"\\CLSID", L"", GuidText(CLSID_KeyDetector)},
        {kDetectorIndependentProgId, L"", kDetectorClassName},
        {std::wstring(kDetectorIndependentProgId) + L"\\CLSID", L"", GuidText(CLSID_KeyDetector)},
        {std::wstring(kDetectorIndependentProgId) + L"\\CurVer", L"", kDetectorProgId},
        {kDetectorClassKey, L"", kDetectorClassName},
        {kDetectorClassKey + L"\\ProgID", L"", kDetectorProgId},
        {kDetectorClassKey + L"\\VersionIndependentProgID", L"", kDetectorIndependentProgId},
        {kDetectorClassKey + L"\\Programmable", L"", L""},
        {kDetectorClassKey + L"\\InprocServer32", L"", modulePath},
        {kDetectorClassKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {kDetectorClassKey + L"\\TypeLib", L"", GuidText(LIBID_TolvanDTMFRECOGNIZER2Lib)},
        {kTypeLibKey + L"\\2.0", L"", L"TolvanDTMFRecognizer 2.0 Type Library"},
        {kTypeLibKey + L"\\2.0\\0\\" + kPlatform, L"", modulePath},
    };
}

// Looks at the registration in three ways: the raw keys and values, the ProgIDs as COM resolves
// them, and the type library as OLE Automation loads it. CHECK rather than REQUIRE lets one run
// report every wrong entry. Both callers hold an ApartmentScope while it runs.
void CheckRegistered(const std::wstring& modulePath) {
    for (const ExpectedEntry& entry : EntriesFor(modulePath)) {
        INFO(Utf8(entry.key + L" : " + entry.valueName));
        if (entry.data.empty()) {
            CHECK(KeyExists(HKEY_CLASSES_ROOT, entry.key));
        } else {
            // An absent value becomes "<missing>", which matches no expected data and shows up in
            // the failure message. Case is ignored for all data here, not just for paths.
            CHECK(Folded(ReadString(HKEY_CLASSES_ROOT, entry.key, entry.valueName).value_or(L"<missing>")) ==
                  Folded(entry.data));
        }
    }
    struct ProgIdClass {
        const wchar_t* progId;
        const CLSID& clsid;
    };
    const ProgIdClass progIds[] = {
        {kProgId, CLSID_DTMFRecognizer2},
        {kIndependentProgId, CLSID_DTMFRecognizer2},
        {kDetectorProgId, CLSID_KeyDetector},
        {kDetectorIndependentProgId, CLSID_KeyDetector},
    };
    for (const ProgIdClass& entry : progIds) {
        INFO(Utf8(entry.progId));
        CLSID resolved = {};
        CHECK(CLSIDFromProgID(entry.progId, &resolved) == S_OK);
        CHECK(IsEqualCLSID(resolved, entry.clsid));
    }
    ComPtr<ITypeLib> library;
    // This goes through the registered path to the library inside the DLL, so it fails if either
    // the key or the resource is wrong.
    CHECK(LoadRegTypeLib(LIBID_TolvanDTMFRECOGNIZER2Lib, kMajorVersion, kMinorVersion, LOCALE_NEUTRAL,
                         library.put()) == S_OK);
}

void CheckUnregistered() {
    // Looking at the topmost keys is enough, since a subkey cannot exist without its parent.
    for (const std::wstring& key :
         {std::wstring(kProgId), std::wstring(kIndependentProgId), kClassKey, std::wstring(kDetectorProgId),
          std::wstring(kDetectorIndependentProgId), kDetectorClassKey, kTypeLibKey}) {
        INFO(Utf8(key));
        CHECK_FALSE(KeyExists(HKEY_CLASSES_ROOT, key));
    }
    // The CLSID key is shared by every registered class; this catches an unregistration that
    // deletes too much.
    CHECK(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    ComPtr<ITypeLib> library;
    CHECK(FAILED(LoadRegTypeLib(LIBID_TolvanDTMFRECOGNIZER2Lib, kMajorVersion, kMinorVersion, LOCALE_NEUTRAL,
                                library.put())));
}

// The direct subkeys of a key below HKEY_CLASSES_ROOT, comma-separated.
std::string SubkeysOf(const std::wstring& path) {
    // A key that does not exist gives "<missing>", so a comparison with a list of names fails
    // readably.
    return dtmf::test::SubkeyNames(HKEY_CLASSES_ROOT, path).value_or("<missing>");
}

// In the registry's enumeration order, which ignores case.
constexpr char kOwnClassSubkeys[] = "InprocServer32,ProgID,Programmable,TypeLib,VersionIndependentProgID";

// A copy of the DLL in a folder whose name is made of registry-script syntax and
// characters beyond ASCII.
class AwkwardCopy {
public:
    AwkwardCopy() {
        wchar_t temp[MAX_PATH] = {};
        // GetTempPathW returns a path ending in a backslash, so the folder name is simply
        // appended.
        REQUIRE(GetTempPathW(MAX_PATH, temp) > 0);
        // MODULE is also the name the script uses for the path's own replacement. If the path were
        // expanded again after being inserted, %MODULE% would change and the comparison would
        // fail.
        m_folder =
            std::wstring(temp) + L"dtmf module 'quoted' {braces} = %MODULE% 100%% & (x) '' \u03A9\u00E9";
        // The result is not checked because the folder may already exist. If it really could not
        // be made, the copy below fails.
        CreateDirectoryW(m_folder.c_str(), nullptr);
        m_path = m_folder + L"\\TolvanDTMFRecognizer2.dll";
        REQUIRE(CopyFileW(dtmf::test::kModuleUnderTest, m_path.c_str(), FALSE));
    }
    ~AwkwardCopy() {
        // A DLL file cannot be deleted while it is loaded. The zero delay lets COM unload the copy
        // at once if it reports that it can be unloaded, and this has to come before the file and
        // then its emptied folder are removed.
        CoFreeUnusedLibrariesEx(0, 0);
        DeleteFileW(m_path.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    AwkwardCopy(const AwkwardCopy&) = delete;
    AwkwardCopy& operator=(const AwkwardCopy&) = delete;

    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_folder;
    std::wstring m_path;
};

// A copy of the DLL whose type library resource is replaced by bytes that are no
// type library, so registration fails at its last step.
class CopyWithBrokenTypeLibrary {
public:
    CopyWithBrokenTypeLibrary() {
        wchar_t temp[MAX_PATH] = {};
        REQUIRE(GetTempPathW(MAX_PATH, temp) > 0);
        m_path = std::wstring(temp) + L"dtmf broken type library.dll";
        REQUIRE(CopyFileW(dtmf::test::kModuleUnderTest, m_path.c_str(), FALSE));
        // FALSE keeps the existing resources, so the copy differs from the real DLL in its type
        // library alone.
        HANDLE update = BeginUpdateResourceW(m_path.c_str(), FALSE);
        REQUIRE(update != nullptr);
        char garbage[] = "not a type library";
        // Type, name and language must all equal those of the real type library; with another
        // language this would add a second resource beside it.
        const BOOL replaced =
            UpdateResourceW(update, L"TYPELIB", MAKEINTRESOURCEW(1),
                            MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), garbage, sizeof(garbage));
        // The second argument means discard, so a failed replacement drops the changes. The update
        // is ended before replaced is checked, as a failed REQUIRE would otherwise leave the
        // handle open.
        REQUIRE(EndUpdateResourceW(update, !replaced));
        REQUIRE(replaced);
    }
    // Only regsvr32 loads this copy, in its own process, so nothing has to be unloaded here before
    // the file is deleted.
    ~CopyWithBrokenTypeLibrary() { DeleteFileW(m_path.c_str()); }
    CopyWithBrokenTypeLibrary(const CopyWithBrokenTypeLibrary&) = delete;
    CopyWithBrokenTypeLibrary& operator=(const CopyWithBrokenTypeLibrary&) = delete;

    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

}  // namespace

TEST_CASE("regsvr32 writes the ProgIDs, the class key and the type library; regsvr32 /u removes them") {
    const dtmf::test::ApartmentScope apartment;
    const std::wstring modulePath = FullPath(dtmf::test::kModuleUnderTest);
    const dtmf::test::RegisteredScope cleanup(modulePath);
    REQUIRE(RunRegsvr32(modulePath, Registration::Register) == 0);
    CheckRegistered(modulePath);
    // CheckRegistered proves that the expected keys are there; the full list of subkeys proves
    // that there are no others.
    CHECK(SubkeysOf(kClassKey) == kOwnClassSubkeys);
    CHECK(SubkeysOf(kDetectorClassKey) == kOwnClassSubkeys);

    REQUIRE(RunRegsvr32(modulePath, Registration::Unregister) == 0);
    CheckUnregistered();
    // Nothing left to remove is no failure.
    CHECK(RunRegsvr32(modulePath, Registration::Unregister) == 0);
}

TEST_CASE(
    "a subkey another program added keeps the class key through unregistration, until the next "
    "registration") {
    const std::wstring modulePath = FullPath(dtmf::test::kModuleUnderTest);
    const dtmf::test::RegisteredScope cleanup(modulePath);
    REQUIRE(RunRegsvr32(modulePath, Registration::Register) == 0);
    // Plays the part of the other program by adding a key that is not in the DLL's own set.
    dtmf::test::WriteString(HKEY_CLASSES_ROOT, kClassKey + L"\\Implemented Categories", L"", L"foreign");

    REQUIRE(RunRegsvr32(modulePath, Registration::Unregister) == 0);
    // The DLL's own subkeys are gone and the foreign one is left, so the class key was not deleted
    // as a whole tree.
    CHECK(SubkeysOf(kClassKey) == "Implemented Categories");
    // The class key keeps its default value as well, though the ProgIDs and the type library go.
    CHECK(Utf8(ReadString(HKEY_CLASSES_ROOT, kClassKey).value_or(L"<missing>")) == Utf8(kClassName));
    CHECK_FALSE(KeyExists(HKEY_CLASSES_ROOT, kProgId));
    CHECK_FALSE(KeyExists(HKEY_CLASSES_ROOT, kIndependentProgId));
    CHECK_FALSE(KeyExists(HKEY_CLASSES_ROOT, kTypeLibKey));

    REQUIRE(RunRegsvr32(modulePath, Registration::Register) == 0);
    // Registering again clears what was below the class key, foreign subkey included, which is why
    // the unregistration that follows can remove the key completely.
    CHECK(SubkeysOf(kClassKey) == kOwnClassSubkeys);
    REQUIRE(RunRegsvr32(modulePath, Registration::Unregister) == 0);
    CheckUnregistered();
}

TEST_CASE("a module path made of script characters is registered verbatim and serves the class") {
    const dtmf::test::ApartmentScope apartment;
    const AwkwardCopy copy;
    // The order of these three objects matters, as they are destroyed in reverse: the
    // registration's scope ends while the copied file still exists, and the copy is deleted while
    // the apartment is still open for CoFreeUnusedLibrariesEx.
    const dtmf::test::RegisteredScope cleanup(copy.Path());
    REQUIRE(RunRegsvr32(copy.Path(), Registration::Register) == 0);
    CheckRegistered(copy.Path());
    CHECK(SubkeysOf(kClassKey) == kOwnClassSubkeys);
    {
        // The inner block releases the object before the DLL is unregistered. An object still
        // alive would keep the copy loaded, and its file could not be deleted.
        ComPtr<IDTMFRecognizer2> recognizer;
        // COM finds the DLL through the registered path, so success here shows that the path also
        // works for loading, beyond matching as text.
        REQUIRE(CoCreateInstance(CLSID_DTMFRecognizer2, nullptr, CLSCTX_INPROC_SERVER, IID_IDTMFRecognizer2,
                                 recognizer.put_void()) == S_OK);
        LONG threshold = 0;
        CHECK(recognizer->get_RecognitionThreshold(&threshold) == S_OK);
        // The variable starts at 0, so 24 must have come from the new object.
        CHECK(threshold == 24);
    }
    REQUIRE(RunRegsvr32(copy.Path(), Registration::Unregister) == 0);
    CheckUnregistered();
}

TEST_CASE("a registration that fails part-way leaves none of its entries behind") {
    const std::wstring modulePath = FullPath(dtmf::test::kModuleUnderTest);
    const dtmf::test::RegisteredScope cleanup(modulePath);
    // A volatile key cannot hold the lasting subkeys the script writes below it, so
    // the registration fails after the first ProgID is written.
    HKEY blocker = nullptr;
    REQUIRE(RegCreateKeyExW(HKEY_CLASSES_ROOT, kIndependentProgId, 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &blocker, nullptr) == ERROR_SUCCESS);
    // Closing the handle does not delete the key; it stays in place to block the registration.
    RegCloseKey(blocker);

    CHECK(RunRegsvr32(modulePath, Registration::Register) != 0);
    // This list includes the blocked ProgID, so the rollback is expected to remove even the key
    // the test itself created.
    CheckUnregistered();
    // Clears the blocker in case the rollback left it. The result is ignored because normally
    // there is nothing left to delete.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, kIndependentProgId);
}

TEST_CASE("a type library that cannot be registered fails the registration after the class keys") {
    const CopyWithBrokenTypeLibrary copy;
    const std::wstring modulePath = FullPath(copy.Path());
    const dtmf::test::RegisteredScope cleanup(modulePath);
    CHECK(RunRegsvr32(modulePath, Registration::Register) != 0);
    // The class keys stay: only a failure while writing them is rolled back.
    CHECK(Folded(ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32").value_or(L"<missing>")) ==
          Folded(modulePath));
    CHECK(KeyExists(HKEY_CLASSES_ROOT, kIndependentProgId));
    // With the class keys present and this one absent, the failure is placed at the type library
    // step.
    CHECK_FALSE(KeyExists(HKEY_CLASSES_ROOT, kTypeLibKey));

    // Unregistering must succeed even though the type library was not registered.
    REQUIRE(RunRegsvr32(modulePath, Registration::Unregister) == 0);
    CheckUnregistered();
}
