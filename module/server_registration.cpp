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
#include "resource_ids.h"
#include "type_library_registration.h"

namespace dtmf::module {
namespace {

// The top-level key whose contents exist once per registry view.
constexpr wchar_t kClassesKey[] = L"CLSID";

// Each class's registry script and the class it registers.
struct ClassScript {
    WORD resource;
    const CLSID* clsid;
};
const ClassScript kClassScripts[] = {
    {IDR_REGISTRY_SCRIPT, &CLSID_DTMFRecognizer2},
    {IDR_KEY_DETECTOR_SCRIPT, &CLSID_KeyDetector},
};

// Every class's script, read into one tree: the classes are registered as one, and a
// registration that fails part-way removes what it wrote of any of them.
HRESULT ReadOwnScript(RegistryTree& tree) {
    tree.clear();
    std::wstring modulePath;
    HRESULT hr = GetModulePath(modulePath);
    if (FAILED(hr)) return hr;
    for (const ClassScript& classScript : kClassScripts) {
        std::wstring script;
        hr = LoadRegistryScriptResource(classScript.resource, script);
        if (FAILED(hr)) return hr;
        const Substitutions substitutions{
            {L"MODULE", modulePath},
            {L"CLSID", GuidText(*classScript.clsid)},
            {L"LIBID", GuidText(LIBID_TolvanDTMFRECOGNIZER2Lib)},
        };
        RegistryTree classTree;
        hr = ReadRegistryScript(script, substitutions, classTree);
        if (FAILED(hr)) return hr;
        tree.insert(tree.end(), std::make_move_iterator(classTree.begin()),
                    std::make_move_iterator(classTree.end()));
    }
    return S_OK;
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
