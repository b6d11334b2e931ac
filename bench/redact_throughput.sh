#!/usr/bin/env bash
# Throughput of `dtmf2 redact` on one core beside `dtmf2 decode` on the same recording, in one
# run: seconds of audio per second of wall time, and their ratio. Also the largest resident
# memory of redaction for a recording and one ten times as long (it must not grow with length).
#   bench/redact_throughput.sh [DTMF2]       (default: build/native/cli/dtmf2)
#   DTMF2_BENCH_MINUTES  length of the recording (default 10)
#   DTMF2_BENCH_RATE     its sample rate (default 8000)
#   DTMF2_BENCH_CORE     the core both run on (default 2)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="${1:-$root/build/native/cli/dtmf2}"
minutes="${DTMF2_BENCH_MINUTES:-10}"
rate="${DTMF2_BENCH_RATE:-8000}"
core="${DTMF2_BENCH_CORE:-2}"

if [[ ! -x "$tool" ]]; then
    echo "redact_throughput: no dtmf2 at $tool; build it first" >&2
    exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$root/bench/busy_recording.sh"
busy_recording "$tool" $((minutes * 60)) "$rate" "$work/long.wav"
busy_recording "$tool" $((minutes * 6)) "$rate" "$work/short.wav"
seconds=$((minutes * 60))

# timed COMMAND...: wall seconds of one run on the chosen core.
timed() {
    local start end
    start=$(date +%s.%N)
    taskset -c "$core" "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { print e - s }'
}

decode=$(timed "$tool" decode -j 1 "$work/long.wav")
redact=$(timed "$tool" redact -j 1 "$work/long.wav" -o "$work/redacted.wav")
echo "on core $core, $minutes min at $rate Hz mono:"
awk -v a="$seconds" -v d="$decode" -v r="$redact" 'BEGIN {
    printf "  decode  %7.0fx real time\n  redact  %7.0fx real time (%.2f of decode)\n", a / d, a / r, d / r
}'
for f in short long; do
    rss=$( { /usr/bin/time -f "%M" "$tool" redact -j 1 "$work/$f.wav" -o "$work/r.wav" >/dev/null; } 2>&1 | tail -1)
    echo "  largest resident memory, $f recording: $rss kB"
done
