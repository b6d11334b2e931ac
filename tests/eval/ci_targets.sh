#!/usr/bin/env bash
# Runs the CI set of the evaluation suite and fails when dtmf2's default detector misses a target.
#   ci_targets.sh PYTHON SUITE DTMF2 OUT
set -euo pipefail
python="$1" suite="$2" dtmf2="$3" out="$4"

export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
exec "$python" "$suite" --set ci --check --table --jobs 4 --dtmf2 "$dtmf2" --out "$out"
