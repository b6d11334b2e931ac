// Creating recognisers and reaching their parts, for the tests.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <doctest.h>

#include "TolvanDTMFRecognizer2_h.h"
#include "com_ptr.h"
#include "recognizer_factory.h"
#include "recording_sink.h"

namespace dtmf::com::test {

// The object's count, observed without changing it.
inline ULONG RefCount(IUnknown* object) {
    // Release returns the count after undoing the AddRef, which is the count before this call. The
    // caller must hold a reference, or this Release would be the last.
    object->AddRef();
    return object->Release();
}

inline ComPtr<IDTMFRecognizer2> NewRecognizer() {
    ComPtr<IDTMFRecognizer2> recognizer;
    REQUIRE(CreateDTMFRecognizer2(nullptr, IID_IDTMFRecognizer2, recognizer.put_void()) == S_OK);
    REQUIRE(recognizer);
    return recognizer;
}

// The container reference is dropped on return, leaving the caller with the connection point
// alone.
inline ComPtr<IConnectionPoint> EventsPoint(IUnknown* object) {
    ComPtr<IConnectionPointContainer> container;
    REQUIRE(object->QueryInterface(IID_IConnectionPointContainer, container.put_void()) == S_OK);
    ComPtr<IConnectionPoint> point;
    REQUIRE(container->FindConnectionPoint(DIID__IDTMFRecognizer2Events, point.put()) == S_OK);
    return point;
}

// The sink has to outlive the connection, since its count never keeps it alive.
inline DWORD AdviseSink(IConnectionPoint* point, RecordingSink& sink) {
    DWORD cookie = 0;
    REQUIRE(point->Advise(&sink, &cookie) == S_OK);
    return cookie;
}

// COM promises equal pointers for one object only when both come from a query for IID_IUnknown.
inline bool SameObject(IUnknown* a, IUnknown* b) { return a == b; }

}  // namespace dtmf::com::test
