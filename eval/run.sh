#!/usr/bin/env bash
# The whole characterisation: installs what it needs, builds dtmf2 and the peer, runs the full
# evaluation suite with every detector, and writes docs/detection.md and its plots. The full suite
# holds the phone set of real channels; that set alone, with its table:
#   python3 eval/suite.py --set phone -d default -d dtmf_rx -d multimon --table
#   bash eval/run.sh            the full suite (about 290 minutes of audio; a few minutes on 8 cores)
#   bash eval/run.sh --quick    half the presses, a shorter corpus; the page is written all the same
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
quick=()
set_folder=build/eval/full
if [[ "${1:-}" == --quick ]]; then
    quick=(--quick)
    set_folder=build/eval/full-quick
fi

bash scripts/setup.sh eval
cmake --preset native >/dev/null
cmake --build --preset native -j 8 --target dtmf2 spandsp_dtmf >/dev/null

# The first python3 on the path may lack Debian's numpy and matplotlib.
python=""
for candidate in /usr/bin/python3 "$(command -v python3 || true)"; do
    if [[ -x "$candidate" ]] && "$candidate" -c "import numpy, matplotlib" 2>/dev/null; then
        python="$candidate"
        break
    fi
done
if [[ -z "$python" ]]; then
    echo "run.sh: no python3 with numpy and matplotlib (bash scripts/setup.sh eval installs them)" >&2
    exit 1
fi

detectors=(-d default -d literal -d dtmf_rx -d multimon)

rm -f "$set_folder"/results-*.json
"$python" eval/suite.py --set full "${quick[@]}" "${detectors[@]}" --jobs 8
"$python" eval/report.py --results "$set_folder"
