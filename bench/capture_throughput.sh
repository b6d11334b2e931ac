#!/usr/bin/env bash
# dtmf2 decode on a packet capture against the same audio as WAV files, and the capture
# reader's memory at two capture lengths.
#   bench/capture_throughput.sh [BUILD DIR]     (default: build/native)
# The capture holds CALLS concurrent calls of G.711 µ-law with keys in their audio and as
# telephone events (written by make_capture); the WAV path decodes the first call's audio, as
# the capture carries it, once per call with -j 1. Every round times both one after the other on
# one core, so that load on a shared machine falls on both alike; the summary gives the median
# ratio (capture time over WAV time) and the capture's speed in stream-hours per hour, with the
# range over the rounds. The keys of both are checked to be the same. Peak memory (GNU time's
# maximum resident set) is taken for the capture and for one twice as long: a reader that holds
# streams, not captures, takes the same for both.
# Settings (environment):
#   CAPTURE_BENCH_CALLS    concurrent calls (default 100)
#   CAPTURE_BENCH_SECONDS  length of each call (default 60)
#   CAPTURE_BENCH_ROUNDS   rounds (default 3)
#   CAPTURE_BENCH_CORE     the core the runs are pinned to (default 2)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/native}"
tool="$build/cli/dtmf2"
maker="$build/tests/capture/make_capture"
calls="${CAPTURE_BENCH_CALLS:-100}"
seconds="${CAPTURE_BENCH_SECONDS:-60}"
rounds="${CAPTURE_BENCH_ROUNDS:-3}"
core="${CAPTURE_BENCH_CORE:-2}"
for program in "$tool" "$maker"; do
    if [[ ! -x "$program" ]]; then
        echo "capture_throughput: no $program; build dtmf2 and make_capture first" >&2
        exit 1
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/bench/median.sh"

"$maker" "$work/calls.pcap" --calls "$calls" --seconds "$seconds" --wav "$work/call.wav"
"$maker" "$work/long.pcap" --calls "$calls" --seconds $((seconds * 2))
wavs=()
for ((i = 0; i < calls; i++)); do
    ln -s "$work/call.wav" "$work/call$i.wav"
    wavs+=("$work/call$i.wav")
done

# The keys of each stream, and of each WAV, one line each, must be the same.
taskset -c "$core" "$tool" decode "$work/calls.pcap" | grep -v ' events: ' | sed 's/.*: //' >"$work/capture.keys"
taskset -c "$core" "$tool" decode -j 1 "${wavs[@]}" | sed 's/.*: //' >"$work/wav.keys"
if ! cmp -s "$work/capture.keys" "$work/wav.keys"; then
    echo "capture_throughput: the capture's keys differ from the WAV files'" >&2
    diff "$work/capture.keys" "$work/wav.keys" | head >&2
    exit 1
fi

elapsed() {
    local start end
    start=$(date +%s.%N)
    taskset -c "$core" "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

ratios=""
speeds=""
for ((round = 1; round <= rounds; round++)); do
    capture=$(elapsed "$tool" decode "$work/calls.pcap")
    wav=$(elapsed "$tool" decode -j 1 "${wavs[@]}")
    ratio=$(echo "$capture / $wav" | bc -l)
    speed=$(echo "$calls * $seconds / $capture" | bc -l)
    printf 'round %d: capture %.2f s, WAV %.2f s, ratio %.3f, %.0f stream-hours per hour\n' \
        "$round" "$capture" "$wav" "$ratio" "$speed"
    ratios+=" $ratio"
    speeds+=" $speed"
done

peak() { /usr/bin/time -f %M taskset -c "$core" "$tool" decode "$1" 2>&1 >/dev/null | tail -1; }
short_kb=$(peak "$work/calls.pcap")
long_kb=$(peak "$work/long.pcap")

range() { tr ' ' '\n' <<<"$1" | grep . | sort -g | sed -n '1p;$p' | xargs printf "${2:-%.3f..%.3f}"; }
printf '%d calls of %d s, core %s, %d rounds\n' "$calls" "$seconds" "$core" "$rounds"
printf 'capture over WAV: median %.3f (range %s)\n' "$(median "$ratios")" "$(range "$ratios")"
printf 'capture speed: median %.0f x real time per stream (range %s)\n' "$(median "$speeds")" "$(range "$speeds" '%.0f..%.0f')"
printf 'peak memory: %d kB for %d s calls, %d kB for %d s calls\n' "$short_kb" "$seconds" "$long_kb" $((seconds * 2))
