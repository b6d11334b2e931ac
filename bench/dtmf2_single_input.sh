#!/usr/bin/env bash
# Speed-up of `dtmf2 decode -j N` on one long recording over -j 1, in each mode and Quality.
#   bench/dtmf2_single_input.sh [DTMF2]     (default: build/native/cli/dtmf2)
# Every round decodes the recording once with each -j of JOBS, one after the other, and gives
# each wall time as a ratio to the round's -j 1, so that load on a shared machine falls on the
# figures of one round alike; the summary gives the median and the range over the rounds. The
# keys of every run are checked against those of -j 1.
# Settings (environment):
#   DTMF2_BENCH_MINUTES  length of the recording (default 120)
#   DTMF2_BENCH_RATE     its sample rate (default 8000)
#   DTMF2_BENCH_JOBS     the values of -j besides 1 (default: 2 4 8)
#   DTMF2_BENCH_ROUNDS   rounds (default 3)
#   DTMF2_BENCH_CORES    cores the runs are pinned to with taskset (default: 0-7)
#   DTMF2_BENCH_MODES    decode options of each mode, separated by commas
#                        (default: "--quality 1,--quality 4,--literal --quality 1,--literal --quality 4")
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="${1:-$root/build/native/cli/dtmf2}"
minutes="${DTMF2_BENCH_MINUTES:-120}"
rate="${DTMF2_BENCH_RATE:-8000}"
jobs_list="${DTMF2_BENCH_JOBS:-2 4 8}"
rounds="${DTMF2_BENCH_ROUNDS:-3}"
cores="${DTMF2_BENCH_CORES:-0-7}"
IFS=',' read -r -a modes <<<"${DTMF2_BENCH_MODES:---quality 1,--quality 4,--literal --quality 1,--literal --quality 4}"

if [[ ! -x "$tool" ]]; then
    echo "dtmf2_single_input: no dtmf2 at $tool; build it first (cmake --build --preset native --target dtmf2)" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$root/bench/busy_recording.sh"
busy_recording "$tool" $((minutes * 60)) "$rate" "$work/long.wav"

# wall JOBS OPTIONS...: prints the wall seconds of one decode; its keys go to $work/keys.JOBS.
wall() {
    local jobs="$1" start end
    shift
    start=$(date +%s.%N)
    taskset -c "$cores" "$tool" decode -j "$jobs" --format csv "$@" "$work/long.wav" >"$work/keys.$jobs"
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}

echo "dtmf2 decode -j N on one recording: $minutes min at $rate Hz mono, pinned to cores $cores"
for mode in "${modes[@]}"; do
    read -r -a options <<<"$mode"
    declare -A ratios=()
    for ((round = 1; round <= rounds; ++round)); do
        one=$(wall 1 "${options[@]}")
        line="round $round: -j 1 $(awk -v m="$minutes" -v w="$one" 'BEGIN { printf "%.2f s (%.0fx real time)", w, m * 60 / w }')"
        for jobs in $jobs_list; do
            t=$(wall "$jobs" "${options[@]}")
            if ! cmp -s "$work/keys.1" "$work/keys.$jobs"; then
                echo "dtmf2_single_input: -j $jobs $mode gave other keys than -j 1" >&2
                exit 1
            fi
            r=$(awk -v a="$one" -v b="$t" 'BEGIN { printf "%.2f", a / b }')
            ratios[$jobs]+="$r "
            line+=", -j $jobs ${r}x"
        done
        echo "  $mode: $line"
    done
    summary="  $mode: speed-up over -j 1, median (range) of $rounds rounds:"
    for jobs in $jobs_list; do
        summary+=$(echo "${ratios[$jobs]}" | tr ' ' '\n' | sed '/^$/d' | sort -g | awk -v j="$jobs" '
            { v[NR] = $1 } END { printf "  -j %s %.2fx (%.2f-%.2f)", j, v[int((NR + 1) / 2)], v[1], v[NR] }')
    done
    echo "$summary"
    unset ratios
done
