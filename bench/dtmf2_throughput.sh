#!/usr/bin/env bash
# Throughput of `dtmf2 decode`: seconds of audio decoded per second of wall time.
#   bench/dtmf2_throughput.sh [DTMF2]     (default: build/native/cli/dtmf2)
# Two measurements, each with the keys checked:
#   files   COPIES copies of a generated recording decoded with -j N for each N of JOBS: the
#           scaling over many files, as a share of N times the -j 1 figure;
#   single  one copy decoded with -j N for each N of JOBS: split decoding's pieces side by side.
# Settings (environment):
#   DTMF2_BENCH_MINUTES  length of the recording (default 10)
#   DTMF2_BENCH_RATE     its sample rate (default 8000)
#   DTMF2_BENCH_COPIES   copies decoded by the files measurement (default: the number of cores)
#   DTMF2_BENCH_JOBS     the values of -j (default: 1 2 4 8 and the number of cores)
#   DTMF2_BENCH_ARGS     further decode options, e.g. "--quality 4"
#   DTMF2_BENCH_WHAT     "files", "single" or "files single" (default)
# The machine should be otherwise idle: other work on it takes cores from the larger -j.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="${1:-$root/build/native/cli/dtmf2}"
minutes="${DTMF2_BENCH_MINUTES:-10}"
rate="${DTMF2_BENCH_RATE:-8000}"
cores="$(nproc)"
copies="${DTMF2_BENCH_COPIES:-$cores}"
jobs_list="${DTMF2_BENCH_JOBS:-1 2 4 8 $cores}"
what="${DTMF2_BENCH_WHAT:-files single}"
read -r -a extra <<<"${DTMF2_BENCH_ARGS:-}"

if [[ ! -x "$tool" ]]; then
    echo "dtmf2_throughput: no dtmf2 at $tool; build it first (cmake --build --preset native --target dtmf2)" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$root/bench/busy_recording.sh"
key_count=$((minutes * 60 * busy_keys_per_second))
busy_recording "$tool" $((minutes * 60)) "$rate" "$work/long.wav"
files=()
for ((i = 0; i < copies; ++i)); do
    ln "$work/long.wav" "$work/copy$i.wav"
    files+=("$work/copy$i.wav")
done

# run LABEL JOBS FILE...: decodes the files, checks the keys, prints the throughput; sets
# `rate_of_run` to the audio seconds per wall second.
rate_of_run=0
run() {
    local label="$1" jobs="$2" start end decoded audio
    shift 2
    audio=$(awk -v m="$minutes" -v c="$#" 'BEGIN { print m * 60 * c }')
    start=$(date +%s.%N)
    decoded="$("$tool" decode -j "$jobs" --format csv "${extra[@]}" "$@" | grep -c ",press,")"
    end=$(date +%s.%N)
    if (( decoded != key_count * $# )); then
        echo "dtmf2_throughput: -j $jobs decoded $decoded keys, expected $(( key_count * $# ))" >&2
    fi
    rate_of_run=$(awk -v a="$audio" -v s="$start" -v e="$end" 'BEGIN { print a / (e - s) }')
    awk -v l="$label" -v j="$jobs" -v a="$audio" -v s="$start" -v e="$end" 'BEGIN {
        w = e - s
        printf "%-6s -j %-3s %8.0f s of audio in %7.2f s wall: %7.0fx real time", l, j, a, w, a / w
    }'
}

# report JOBS ONE: the figure of the last run against JOBS times that of -j 1.
report() {
    awk -v j="$1" -v r="$rate_of_run" -v one="$2" 'BEGIN {
        printf "  %5.2fx of -j 1, %3.0f %% of linear\n", r / one, 100 * r / (one * j)
    }'
}

echo "dtmf2 decode throughput: $minutes min at $rate Hz mono ${extra[*]:-}, $cores cores"
for measurement in $what; do
    one=0
    for jobs in $jobs_list; do
        if [[ "$measurement" == files ]]; then
            run files "$jobs" "${files[@]}"
        else
            run single "$jobs" "${files[0]}"
        fi
        [[ "$jobs" == 1 ]] && one="$rate_of_run"
        if [[ "$one" != 0 ]]; then report "$jobs" "$one"; else echo; fi
    done
done
