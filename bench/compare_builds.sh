#!/usr/bin/env bash
# Two or more builds of dtmf_bench side by side: the streaming cases of a filter, run by each
# build in turn for a number of rounds on one pinned core, so that the machine's load falls on
# all of them alike. Prints the median × real time of every case and build, and for a Fast case
# its ratio to the StepByStep case of the same build and rounds.
#   bash bench/compare_builds.sh [-c CORE] [-r ROUNDS] [-f FILTER] [-- BENCH_ARGS] NAME=BINARY...
#   bash bench/compare_builds.sh -c 9 -r 3 old=/tmp/old/dtmf_bench new=build/native/bench/dtmf_bench
set -euo pipefail

core=0
rounds=3
filter='PushBlock/(keys|tones)/(8000Hz_mono/block:(800|80000)|44100Hz_stereo/block:(8820|882000))/Q4/'
while getopts "c:r:f:" option; do
    case "$option" in
        c) core="$OPTARG" ;;
        r) rounds="$OPTARG" ;;
        f) filter="$OPTARG" ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
extra=()
builds=()
for arg in "$@"; do
    if [[ "$arg" == *=* ]]; then builds+=("$arg"); else extra+=("$arg"); fi
done
if [[ ${#builds[@]} -lt 1 ]]; then
    echo "usage: $0 [-c CORE] [-r ROUNDS] [-f FILTER] NAME=BINARY... [BENCH_ARGS]" >&2
    exit 2
fi

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
for ((round = 1; round <= rounds; ++round)); do
    for build in "${builds[@]}"; do
        name="${build%%=*}"
        binary="${build#*=}"
        taskset -c "$core" "$binary" --benchmark_filter="$filter" --benchmark_min_time=0.4 "${extra[@]}" 2>/dev/null |
            awk -v name="$name" '/^PushBlock/ { for (i = 4; i <= NF; ++i) if ($i ~ /^rtf=/) {
                v = $i; sub("rtf=", "", v); sub("/s", "", v)
                scale = v ~ /k$/ ? 1e3 : v ~ /M$/ ? 1e6 : 1; sub(/[kM]$/, "", v)
                print name, $1, v * scale } }' >>"$results"
    done
done

# Median per case and build; a Fast case also as a ratio to its StepByStep twin.
sort -k2,2 -k1,1 -k3,3g "$results" | awk '
    { key = $2 " " $1; values[key] = values[key] " " $3; count[key]++ }
    END {
        for (key in values) {
            n = split(substr(values[key], 2), v, " ")
            median[key] = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        for (key in median) {
            split(key, part, " ")
            if (part[1] !~ /\/Fast$/) continue
            twin = part[1]; sub(/\/Fast$/, "/StepByStep", twin)
            ratio = (twin " " part[2]) in median ? sprintf("%.1f", median[key] / median[twin " " part[2]]) : "-"
            printf "%-58s %-10s %8.0fx  %6s of step-by-step\n", part[1], part[2], median[key], ratio
        }
    }' | sort
