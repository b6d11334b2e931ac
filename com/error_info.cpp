/*
 * Builds a COM error object, attaches it to the calling thread and hands the failure code back, so
 * that a caller can refuse and return in one statement.
 */
#include "error_info.h"

#include <oleauto.h>

#include "com_ptr.h"

namespace dtmf::com {

HRESULT RefuseWith(HRESULT failure, REFIID iid, const wchar_t* source,
                   const std::wstring& description) noexcept {
    ComPtr<ICreateErrorInfo> created;
    if (FAILED(CreateErrorInfo(created.put()))) {
        return failure;
    }
    created->SetGUID(iid);
    created->SetSource(const_cast<LPOLESTR>(source));
    created->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(created->QueryInterface(IID_IErrorInfo, info.put_void()))) {
        // The thread keeps its own reference, so info may release its one on return.
        SetErrorInfo(0, info.get());
    }
    return failure;
}

}  // namespace dtmf::com
