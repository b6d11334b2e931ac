#!/usr/bin/env bash
# The main job: builds the dtmf2 tool if needed and decodes the bundled sample
# recording, printing the keys it holds.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh native
if [[ ! -f build/native/CMakeCache.txt ]]; then
    cmake --preset native >/dev/null
fi
cmake --build --preset native --target dtmf2 -j "$(nproc)" >/dev/null
exec build/native/cli/dtmf2 decode --events samples/dtmf-sample.wav
