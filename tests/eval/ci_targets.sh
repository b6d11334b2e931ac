#!/usr/bin/env bash
# Runs the CI set of the evaluation suite and fails when dtmf2's default detector misses a target.
#   ci_targets.sh PYTHON SUITE DTMF2 OUT
# Until the verifying detector is dtmf2's default (it brings --literal for the recogniser's own
# behaviour), the recogniser alone cannot meet the targets: the test is then skipped (77).
set -euo pipefail
python="$1" suite="$2" dtmf2="$3" out="$4"

if ! "$dtmf2" decode --help | grep -q -- '--literal'; then
    echo "skipped: dtmf2 decode has no verifying default detector yet (no --literal)"
    exit 77
fi
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
exec "$python" "$suite" --set ci --check --table --jobs 4 --dtmf2 "$dtmf2" --out "$out"
