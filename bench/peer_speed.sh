#!/usr/bin/env bash
# Decoding speed of dtmf2's default detector, of --literal and of spandsp's dtmf_rx, side by side
# on one core: each decodes the same generated recording in turn, several rounds, and the median
# real-time factor of each is printed with its ratio to the default detector's, and the largest
# resident memory of any round (GNU time).
#   bench/peer_speed.sh [CORE]            (default core 2)
#   PEER_SPEED_MINUTES  length of the recording (default 10)
#   PEER_SPEED_RATE     its rate (default 8000)
#   PEER_SPEED_ROUNDS   rounds (default 5)
# Needs the packages of scripts/setup.sh native (GNU time, spandsp), which it installs when run
# as root and otherwise names.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh" native
core="${1:-2}"
minutes="${PEER_SPEED_MINUTES:-10}"
rate="${PEER_SPEED_RATE:-8000}"
rounds="${PEER_SPEED_ROUNDS:-5}"
dtmf2="$root/build/native/cli/dtmf2"
peer="$root/build/native/bench/spandsp_dtmf"
for tool in "$dtmf2" "$peer"; do
    if [[ ! -x "$tool" ]]; then
        echo "peer_speed: no $tool; build it first (cmake --build --preset native --target dtmf2 spandsp_dtmf)" >&2
        exit 1
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/bench/busy_recording.sh"
busy_recording "$dtmf2" $((minutes * 60)) "$rate" "$work/long.wav"
seconds=$((minutes * 60))

names=(default literal dtmf_rx)
commands=("$dtmf2 decode -j 1 $work/long.wav" "$dtmf2 decode --literal -j 1 $work/long.wav" "$peer $work/long.wav")

declare -A times memory
for ((r = 0; r < rounds; ++r)); do
    for i in "${!names[@]}"; do
        start=$(date +%s.%N)
        /usr/bin/time -f %M -o "$work/rss" taskset -c "$core" ${commands[$i]} >/dev/null
        end=$(date +%s.%N)
        times[${names[$i]}]+="$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }') "
        memory[${names[$i]}]="$(sort -g <<<"${memory[${names[$i]}]:-0}
$(cat "$work/rss")" | tail -1)"
    done
done

source "$root/bench/median.sh"
reference="$(median "${times[default]}")"
echo "peer_speed: $minutes min at $rate Hz mono, core $core, median of $rounds rounds"
for name in "${names[@]}"; do
    wall="$(median "${times[$name]}")"
    awk -v n="$name" -v w="$wall" -v a="$seconds" -v ref="$reference" -v kb="${memory[$name]}" 'BEGIN {
        printf "  %-8s %7.3f s wall: %7.0fx real time, %5.2f x the default detector'"'"'s speed, %6.1f MB resident\n", n, w, a / w, ref / w, kb / 1024
    }'
done
