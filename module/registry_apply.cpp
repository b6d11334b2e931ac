/*
 * Carries a resolved tree into the registry, or takes it out again, by walking keys recursively
 * with one open handle per level. Writing goes from parent to child, because a subkey is created
 * below its parent's handle; removal deletes a key only after its children. Registering combines
 * the two: a failed write is followed by a removal that keeps going past errors.
 */
#include "registry_apply.h"

#include <string>

#include "registry_key.h"

namespace dtmf::module {
namespace {

// Reading is needed to count subkeys before a removal, writing to create subkeys and to set or
// delete values.
constexpr REGSAM kKeyAccess = KEY_READ | KEY_WRITE;

bool IsMissing(LSTATUS status) noexcept {
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

HRESULT SetString(HKEY key, const wchar_t* name, const std::wstring& data) noexcept {
    // The size is in bytes and includes the terminating null that REG_SZ data should carry: a
    // string of 2 characters gives (2 + 1) * 2 = 6.
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    const LSTATUS status =
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes);
    return HRESULT_FROM_WIN32(status);
}

HRESULT WriteKey(HKEY parent, const RegistryKey& key) noexcept {
    // The old key has to go before the new one is created, otherwise its stale values and subkeys
    // would survive. On a first registration there is nothing to delete, so a missing key is
    // accepted.
    if (key.forceRemove) {
        const LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
        if (status != ERROR_SUCCESS && !IsMissing(status)) return HRESULT_FROM_WIN32(status);
    }
    RegistryKeyHandle handle;
    // This opens the key if it exists already, so without ForceRemove any values and subkeys the
    // tree does not list are kept.
    LSTATUS status = RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     kKeyAccess, nullptr, handle.Put(), nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    if (key.defaultValue) {
        // A null name addresses the key's default value.
        const HRESULT hr = SetString(handle.Get(), nullptr, *key.defaultValue);
        if (FAILED(hr)) return hr;
    }
    for (const RegistryValue& value : key.values) {
        const HRESULT hr = SetString(handle.Get(), value.name.c_str(), value.data);
        if (FAILED(hr)) return hr;
    }
    for (const RegistryKey& subkey : key.subkeys) {
        const HRESULT hr = WriteKey(handle.Get(), subkey);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Keeps the first failure; tells the caller whether to go on.
class RemovalOutcome {
public:
    explicit RemovalOutcome(bool bestEffort) noexcept : m_bBestEffort(bestEffort) {}
    bool Continue(HRESULT hr) noexcept {
        if (FAILED(hr) && SUCCEEDED(m_hr)) m_hr = hr;
        // In strict mode a failure ends the walk, and callers return it directly. In best-effort
        // mode the walk goes on, and the failure is only kept for Result().
        return SUCCEEDED(hr) || m_bBestEffort;
    }
    HRESULT Result() const noexcept { return m_hr; }

private:
    bool m_bBestEffort;
    HRESULT m_hr = S_OK;
};

HRESULT RemoveKey(HKEY parent, const RegistryKey& key, bool bestEffort) noexcept {
    RegistryKeyHandle handle;
    LSTATUS status = RegOpenKeyExW(parent, key.name.c_str(), 0, kKeyAccess, handle.Put());
    // A key that is already gone counts as removed, which lets a removal be repeated or run over a
    // partly written tree.
    if (IsMissing(status)) return S_OK;
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    RemovalOutcome outcome(bestEffort);
    for (const RegistryValue& value : key.values) {
        status = RegDeleteValueW(handle.Get(), value.name.c_str());
        const HRESULT hr = IsMissing(status) ? S_OK : HRESULT_FROM_WIN32(status);
        if (!outcome.Continue(hr)) return hr;
    }
    for (const RegistryKey& subkey : key.subkeys) {
        const HRESULT hr = RemoveKey(handle.Get(), subkey, bestEffort);
        if (!outcome.Continue(hr)) return hr;
    }
    // The listed values and subkeys of a NoRemove key have been dealt with by now; only the key
    // itself is spared.
    if (key.noRemove) return outcome.Result();
    DWORD subkeyCount = 0;
    status = RegQueryInfoKeyW(handle.Get(), nullptr, nullptr, nullptr, &subkeyCount, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!outcome.Continue(HRESULT_FROM_WIN32(status))) return HRESULT_FROM_WIN32(status);
    // In best-effort mode a failed query also gets this far. The count is then unknown, so the key
    // is left in place.
    if (status != ERROR_SUCCESS || subkeyCount != 0) return outcome.Result();  // others' subkeys keep it
    // Windows keeps a deleted key until its last handle is closed, so this handle is closed before
    // the deletion.
    handle.Reset();
    status = RegDeleteKeyW(parent, key.name.c_str());
    outcome.Continue(IsMissing(status) ? S_OK : HRESULT_FROM_WIN32(status));
    return outcome.Result();
}

HRESULT RemoveTree(HKEY root, const RegistryTree& tree, bool bestEffort) noexcept {
    RemovalOutcome outcome(bestEffort);
    for (const RegistryKey& key : tree) {
        const HRESULT hr = RemoveKey(root, key, bestEffort);
        if (!outcome.Continue(hr)) return hr;
    }
    return outcome.Result();
}

}  // namespace

HRESULT WriteRegistryTree(HKEY root, const RegistryTree& tree) noexcept {
    for (const RegistryKey& key : tree) {
        const HRESULT hr = WriteKey(root, key);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT RemoveRegistryTree(HKEY root, const RegistryTree& tree) noexcept {
    return RemoveTree(root, tree, /*bestEffort=*/false);
}

HRESULT RegisterRegistryTree(HKEY root, const RegistryTree& tree) noexcept {
    const HRESULT hr = WriteRegistryTree(root, tree);
    // The rollback goes on past keys it cannot remove (such as the one that could
    // not be written) so that as little as possible stays behind.
    if (FAILED(hr)) RemoveTree(root, tree, /*bestEffort=*/true);
    return hr;
}

}  // namespace dtmf::module
