/*
 * Registers and unregisters the library by resolving its embedded registry script into a tree of
 * keys and applying that tree under HKEY_CLASSES_ROOT. Both directions build the tree from the
 * same script and substitutions, and the type library is handled in a separate step after the
 * keys. Each step runs only when the one before it succeeded; the first failing HRESULT is
 * returned, and exceptions are turned into one.
 */
#include "server_registration.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "TolvanDTMFRecognizer2_h.h"
#include "exception_result.h"
#include "guid_text.h"
#include "module_instance.h"
#include "registrar.h"
#include "registry_apply.h"
#include "registry_views.h"
#include "type_library_registration.h"

namespace dtmf::module {
namespace {

// The top-level key whose contents exist once per registry view.
constexpr wchar_t kClassesKey[] = L"CLSID";

HRESULT ReadOwnScript(RegistryTree& tree) {
    std::wstring modulePath;
    HRESULT hr = GetModulePath(modulePath);
    if (FAILED(hr)) return hr;
    std::wstring script;
    hr = LoadRegistryScriptResource(script);
    if (FAILED(hr)) return hr;
    const Substitutions substitutions{
        {L"MODULE", modulePath},
        {L"CLSID", GuidText(CLSID_DTMFRecognizer2)},
        {L"LIBID", GuidText(LIBID_TolvanDTMFRECOGNIZER2Lib)},
    };
    return ReadRegistryScript(script, substitutions, tree);
}

// Registry key names ignore case, so a script that spells the key clsid matches too.
bool IsClassesKey(const RegistryKey& key) noexcept { return lstrcmpiW(key.name.c_str(), kClassesKey) == 0; }

}  // namespace

HRESULT RegisterServer() noexcept try {
    RegistryTree tree;
    HRESULT hr = ReadOwnScript(tree);
    if (FAILED(hr)) return hr;
    hr = RegisterRegistryTree(HKEY_CLASSES_ROOT, tree);
    if (FAILED(hr)) return hr;
    std::wstring modulePath;
    hr = GetModulePath(modulePath);
    if (FAILED(hr)) return hr;
    return RegisterTypeLibrary(modulePath);
} catch (...) {
    return com::ResultOfCurrentException();
}

HRESULT UnregisterServer() noexcept try {
    RegistryTree tree;
    HRESULT hr = ReadOwnScript(tree);
    if (FAILED(hr)) return hr;
    RegistryTree classKeys;
    // The class keys go first and alone: they lie in this bitness's own view, so removing them
    // leaves the other build's registration intact.
    std::copy_if(tree.begin(), tree.end(), std::back_inserter(classKeys), IsClassesKey);
    hr = RemoveRegistryTree(HKEY_CLASSES_ROOT, classKeys);
    if (FAILED(hr)) return hr;
    if (ClassRegisteredInOtherView(GuidText(CLSID_DTMFRecognizer2))) return S_OK;
    // The whole tree is passed here, so the CLSID keys handled above are visited again along with
    // the shared ones.
    hr = RemoveRegistryTree(HKEY_CLASSES_ROOT, tree);
    if (FAILED(hr)) return hr;
    // The last bitness to go also removes a type-library entry the other bitness left behind.
    hr = UnregisterTypeLibrary(kOwnSysKind);
    if (FAILED(hr)) return hr;
    return UnregisterTypeLibrary(kOtherSysKind);
} catch (...) {
    return com::ResultOfCurrentException();
}

}  // namespace dtmf::module
