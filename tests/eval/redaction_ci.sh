#!/usr/bin/env bash
# Redacts the CI set of the evaluation suite as files and through the live filter, and fails when
# any detector (dtmf2's default, the recogniser at Quality 4, dtmf_rx) still finds a key or a
# frame outside the reported spans changed.
#   redaction_ci.sh PYTHON CHECK DTMF2 OUT PEER
# Until the verifying detector is dtmf2's default (it brings --literal), valid keys the recogniser
# alone misses cannot be redacted: the test is then skipped (77).
set -euo pipefail
python="$1" check="$2" dtmf2="$3" out="$4" peer="$5"

if ! "$dtmf2" decode --help | grep -q -- '--literal'; then
    echo "skipped: dtmf2 decode has no verifying default detector yet (no --literal)"
    exit 77
fi
exec "$python" "$check" --set ci --check --jobs 4 --dtmf2 "$dtmf2" --out "$out" --peer "$peer"
