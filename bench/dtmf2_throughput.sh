#!/usr/bin/env bash
# Throughput of `dtmf2 decode`: seconds of audio decoded per second of wall time, on one core
# (-j 1) and on all cores, over several copies of a long generated recording.
#   bench/dtmf2_throughput.sh [DTMF2]     (default: build/native/cli/dtmf2)
#   DTMF2_BENCH_MINUTES  length of the recording (default 10)
#   DTMF2_BENCH_RATE     its sample rate (default 8000)
#   DTMF2_BENCH_COPIES   how many copies are decoded per run (default: the number of cores)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="${1:-$root/build/native/cli/dtmf2}"
minutes="${DTMF2_BENCH_MINUTES:-10}"
rate="${DTMF2_BENCH_RATE:-8000}"
cores="$(nproc)"
copies="${DTMF2_BENCH_COPIES:-$cores}"

if [[ ! -x "$tool" ]]; then
    echo "dtmf2_throughput: no dtmf2 at $tool; build it first (cmake --build --preset native --target dtmf2)" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One key with its pause is 200 ms, so five per second of recording.
keys_per_second=5
pattern="0123456789*#ABCD"
keys=""
while (( ${#keys} < minutes * 60 * keys_per_second )); do keys+="$pattern"; done
keys="${keys:0:$((minutes * 60 * keys_per_second))}"

"$tool" generate "$keys" --rate "$rate" --snr 20 -o "$work/long.wav"
files=()
for ((i = 0; i < copies; ++i)); do
    cp "$work/long.wav" "$work/copy$i.wav"
    files+=("$work/copy$i.wav")
done
audio_seconds=$(awk -v m="$minutes" -v c="$copies" 'BEGIN { print m * 60 * c }')

# run JOBS: decodes every copy, checks the keys, prints the throughput.
run() {
    local jobs="$1" start end decoded
    start=$(date +%s.%N)
    decoded="$("$tool" decode -j "$jobs" --format csv "${files[@]}" | tail -n +2 | wc -l)"
    end=$(date +%s.%N)
    if (( decoded != ${#keys} * copies )); then
        echo "dtmf2_throughput: -j $jobs decoded $decoded keys, expected $(( ${#keys} * copies ))" >&2
    fi
    awk -v j="$jobs" -v a="$audio_seconds" -v s="$start" -v e="$end" 'BEGIN {
        w = e - s
        printf "-j %-3s %8.1f s of audio in %6.2f s wall: %9.0f s of audio per s (%.0fx real time)\n", j, a, w, a / w, a / w
    }'
}

echo "dtmf2 decode throughput: $copies copies of $minutes min at $rate Hz mono, $cores cores"
run 1
run "$cores"
