#!/usr/bin/env bash
# Decoding speed of raw standard input in each --encoding beside signed 16-bit little-endian, on
# one core: the same generated recording, written raw by sox in each encoding, is decoded from
# standard input in turn, several rounds; the median wall time of each encoding is printed with
# its ratio to s16's, and its keys must be s16's.
#   bench/raw_input_speed.sh [CORE]       (default core 2)
#   RAW_SPEED_MINUTES  length of the recording (default 10)
#   RAW_SPEED_ROUNDS   rounds (default 5)
# Needs sox (scripts/setup.sh evaluation) and build/native (or DTMF2=path of another dtmf2).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
core="${1:-2}"
minutes="${RAW_SPEED_MINUTES:-10}"
rounds="${RAW_SPEED_ROUNDS:-5}"
dtmf2="${DTMF2:-$root/build/native/cli/dtmf2}"
[[ -x "$dtmf2" ]] || { echo "raw_input_speed: no $dtmf2; build it first" >&2; exit 1; }
command -v sox >/dev/null || { echo "raw_input_speed: needs sox (bash scripts/setup.sh evaluation)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/bench/busy_recording.sh"
busy_recording "$dtmf2" $((minutes * 60)) 8000 "$work/long.wav"

# encoding: sox's options for it
declare -A sox_options=([s16]="-e signed -b 16 -L" [s24]="-e signed -b 24 -L" [s32]="-e signed -b 32 -L"
    [u8]="-e unsigned -b 8" [f32]="-e floating-point -b 32 -L" [alaw]="-e a-law -b 8" [ulaw]="-e u-law -b 8")
encodings=(s16 s24 s32 u8 f32 alaw ulaw)
for encoding in "${encodings[@]}"; do
    read -r -a options <<<"${sox_options[$encoding]}"
    sox -q "$work/long.wav" -t raw "${options[@]}" "$work/long.$encoding"
done

declare -A times
for ((round = 0; round < rounds; ++round)); do
    for encoding in "${encodings[@]}"; do
        start=$(date +%s.%N)
        taskset -c "$core" "$dtmf2" decode -j 1 --encoding "$encoding" - <"$work/long.$encoding" \
            >"$work/keys.$encoding" 2>/dev/null
        end=$(date +%s.%N)
        times[$encoding]+="$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }') "
    done
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
base="$(median <<<"${times[s16]}")"
echo "raw standard input, $minutes min at 8000 Hz mono, core $core, median of $rounds rounds"
for encoding in "${encodings[@]}"; do
    m="$(median <<<"${times[$encoding]}")"
    same="$(cmp -s "$work/keys.s16" "$work/keys.$encoding" && echo "same keys" || echo "OTHER KEYS")"
    awk -v e="$encoding" -v m="$m" -v b="$base" -v s="$same" -v sec=$((minutes * 60)) \
        'BEGIN { printf "%-5s %.3f s (%.0fx real time), %.3f of s16'"'"'s time, %s\n", e, m, sec / m, m / b, s }'
done
