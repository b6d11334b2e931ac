#!/usr/bin/env bash
# Two or more builds of dtmf2 side by side on the inputs the decoder reads block by block in
# one piece (standard input, pipes, formats that do not seek exactly): each round runs every
# case with each build in turn, pinned with taskset, so that the machine's load falls on the
# builds alike; every build's keys must be the first's.
#   bash bench/block_input_speed.sh NAME=DTMF2 NAME=DTMF2...
#   bash bench/block_input_speed.sh old=../before/build/native/cli/dtmf2 new=build/native/cli/dtmf2
# Prints, for every case and build, the median wall time and the median (range) over the
# rounds of its time divided by the first build's in the same round: below 1 is faster. To see
# what the block reader's read-ahead gains, pass a build whose BlockReader never starts its
# thread beside one that does: at -j 1 neither reads ahead, at -j 2 the difference is its own.
# The cases, each in the default mode and with --literal, at -j 1 on one core and -j 2 on two:
#   wav-stdin   the WAV on the page cache as standard input (live blocks: 20 ms, --literal 100 ms)
#   ogg-file    an Ogg Vorbis file, mp3-file an MP3 file: libsndfile decodes their samples as it
#               reads them, the dearest reading there is (10 s blocks)
#   slow-fifo   the WAV through a named FIFO, slow-stdin through standard input, written at a
#               limited rate (a slow disk or network) by a writer that paces itself
# Settings (environment):
#   BLOCK_SPEED_MINUTES  length of the recording at 8000 Hz (default 30)
#   BLOCK_SPEED_ROUNDS   rounds (default 5)
#   BLOCK_SPEED_CORES    the two cores runs are pinned to, the first alone for -j 1 (default 4,5)
#   BLOCK_SPEED_RATE     the slow writer's bytes per second (default: the rate at which the first
#                        build decodes the WAV by name at -j 1, measured first, so that reading
#                        and decoding take about as long, where overlapping them gains most)
#   BLOCK_SPEED_CASES    the inputs, separated by spaces (default: all five above)
# Needs sox and ffmpeg with lame (scripts/setup.sh eval) for the Ogg and MP3 files.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
minutes="${BLOCK_SPEED_MINUTES:-30}"
rounds="${BLOCK_SPEED_ROUNDS:-5}"
cores="${BLOCK_SPEED_CORES:-4,5}"
pipe_rate="${BLOCK_SPEED_RATE:-}"
inputs="${BLOCK_SPEED_CASES:-wav-stdin ogg-file mp3-file slow-fifo slow-stdin}"
one_core="${cores%%,*}"
builds=("$@")
if [[ ${#builds[@]} -lt 1 || "${builds[0]}" != *=* ]]; then
    echo "usage: $0 NAME=DTMF2..." >&2
    exit 2
fi
for program in sox ffmpeg; do
    command -v "$program" >/dev/null || { echo "block_input_speed: needs $program (bash scripts/setup.sh eval)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/bench/busy_recording.sh"
first="${builds[0]#*=}"
busy_recording "$first" $((minutes * 60)) 8000 "$work/long.wav"
sox -q "$work/long.wav" "$work/long.ogg"
ffmpeg -loglevel error -i "$work/long.wav" -c:a libmp3lame -b:a 64k "$work/long.mp3"
mkfifo "$work/fifo"

# Copies standard input to standard output at $pipe_rate bytes a second, in 4 KiB writes.
slow_writer='
import os, sys, time
rate = float(sys.argv[1]); sent = 0; start = time.monotonic()
while True:
    data = os.read(0, 4096)
    if not data: break
    os.write(1, data); sent += len(data)
    ahead = sent / rate - (time.monotonic() - start)
    if ahead > 0: time.sleep(ahead)
'

# run BINARY INPUT JOBS MODE: decodes the input once; its keys go to $work/keys.
run() {
    local binary="$1" input="$2" jobs="$3" mode="$4" pin="$one_core" options=()
    [[ "$jobs" -gt 1 ]] && pin="$cores"
    [[ "$mode" == literal ]] && options=(--literal)
    local decode=(taskset -c "$pin" "$binary" decode -j "$jobs" "${options[@]}")
    case "$input" in
        wav-file) "${decode[@]}" "$work/long.wav" ;;
        wav-stdin) "${decode[@]}" - <"$work/long.wav" ;;
        ogg-file) "${decode[@]}" "$work/long.ogg" ;;
        mp3-file) "${decode[@]}" "$work/long.mp3" ;;
        slow-fifo)
            /usr/bin/python3 -c "$slow_writer" "$pipe_rate" <"$work/long.wav" >"$work/fifo" &
            "${decode[@]}" "$work/fifo"
            wait ;;
        slow-stdin) /usr/bin/python3 -c "$slow_writer" "$pipe_rate" <"$work/long.wav" | "${decode[@]}" - ;;
    esac >"$work/keys"
}

if [[ -z "$pipe_rate" ]]; then
    start=$(date +%s.%N)
    run "$first" wav-file 1 default
    end=$(date +%s.%N)
    pipe_rate=$(awk -v b="$(stat -c %s "$work/long.wav")" -v s="$start" -v e="$end" 'BEGIN { printf "%.0f", b / (e - s) }')
fi

cases=()
for input in $inputs; do
    for mode in default literal; do
        for jobs in 1 2; do cases+=("$input:$mode:$jobs"); done
    done
done

results="$work/results"
for ((round = 1; round <= rounds; ++round)); do
    for entry in "${cases[@]}"; do
        IFS=: read -r input mode jobs <<<"$entry"
        for build in "${builds[@]}"; do
            name="${build%%=*}"
            start=$(date +%s.%N)
            run "${build#*=}" "$input" "$jobs" "$mode"
            end=$(date +%s.%N)
            if [[ "$build" == "${builds[0]}" ]]; then
                cp "$work/keys" "$work/keys.first"
            elif ! cmp -s "$work/keys" "$work/keys.first"; then
                echo "block_input_speed: $name gave other keys than ${builds[0]%%=*} on $entry" >&2
                exit 1
            fi
            awk -v r="$round" -v c="$entry" -v n="$name" -v s="$start" -v e="$end" \
                'BEGIN { printf "%s %s %s %.3f\n", r, c, n, e - s }' >>"$results"
        done
    done
done

echo "dtmf2 decode, $minutes min at 8000 Hz, slow writer at $pipe_rate bytes/s, $rounds rounds:"
echo "median wall time, and median (range) of the time over ${builds[0]%%=*}'s in the same round"
awk -v first="${builds[0]%%=*}" '
    { t[$1 " " $2 " " $3] = $4; cases[$2] = 1; names[$3] = 1; if ($1 > rounds) rounds = $1 }
    function median(list,    n, v, i, j, x) {
        n = split(list, v, " ")
        for (i = 2; i <= n; ++i) { x = v[i]; for (j = i - 1; j >= 1 && v[j] + 0 > x + 0; --j) v[j + 1] = v[j]; v[j + 1] = x }
        lo = v[1]; hi = v[n]
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END {
        for (c in cases) for (n in names) {
            times = ""; ratios = ""
            for (r = 1; r <= rounds; ++r) {
                times = times " " t[r " " c " " n]
                ratios = ratios " " t[r " " c " " n] / t[r " " c " " first]
            }
            mt = median(times); mr = median(ratios)
            printf "%-22s %-10s %8.3f s  %.3f (%.3f-%.3f)\n", c, n, mt, mr, lo, hi
        }
    }' "$results" | sort
