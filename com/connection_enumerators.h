// The two enumerators of the connection-point protocol: the container's list of
// connection points and a connection point's list of connections.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "com_ptr.h"
#include "snapshot_enumerator.h"

namespace dtmf::com {

struct ConnectionPointItems {
    using Interface = IEnumConnectionPoints;
    using Item = IConnectionPoint*;
    using Owned = ComPtr<IConnectionPoint>;
    static const IID& Iid() noexcept { return IID_IEnumConnectionPoints; }
    static void CopyOut(const Owned& from, Item* to) noexcept { from.copy_to(to); }
};

// One connection as the snapshot keeps it: the sink referenced and its cookie.
struct HeldConnection {
    ComPtr<IUnknown> sink;
    DWORD cookie = 0;
};

struct ConnectionItems {
    using Interface = IEnumConnections;
    using Item = CONNECTDATA;
    using Owned = HeldConnection;
    static const IID& Iid() noexcept { return IID_IEnumConnections; }
    static void CopyOut(const Owned& from, Item* to) noexcept {
        from.sink.copy_to(&to->pUnk);
        to->dwCookie = from.cookie;
    }
};

using ConnectionPointEnumerator = SnapshotEnumerator<ConnectionPointItems>;
using ConnectionEnumerator = SnapshotEnumerator<ConnectionItems>;

}  // namespace dtmf::com
