#!/usr/bin/env bash
# The -j N speed-ups of two or more dtmf2 builds side by side: one long recording in each mode,
# and many files in the default mode.
#   bash bench/dtmf2_builds_jobs.sh NAME=DTMF2...
#   bash bench/dtmf2_builds_jobs.sh before=../old/build/native/cli/dtmf2 after=build/native/cli/dtmf2
# Every round runs each build in turn, for each -j, on the same input, so that load on a shared
# machine falls on all builds alike. A speed-up is a build's wall time at -j 1 over its time at
# -j N in the same round; the summary gives the median and the range over the rounds, and each
# build's -j 1 time as a ratio to the first build's. The keys of every run must be byte for byte
# those of the first build at -j 1.
# Settings (environment):
#   DTMF2_BENCH_MINUTES       length of the long recording (default 120)
#   DTMF2_BENCH_RATE          sample rate of the recordings (default 8000)
#   DTMF2_BENCH_FILES         files of the many-files case (default 24; 0 leaves it out)
#   DTMF2_BENCH_FILE_MINUTES  length of each of them (default 10)
#   DTMF2_BENCH_JOBS          the values of -j besides 1 (default: 4 8)
#   DTMF2_BENCH_ROUNDS        rounds (default 3)
#   DTMF2_BENCH_CORES         cores the runs are pinned to with taskset (default: 0-7)
#   DTMF2_BENCH_MODES         decode options of each mode on the long recording, separated by
#                             commas, "default" for none (default: "default,--literal --quality 1,
#                             --literal --quality 4")
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
minutes="${DTMF2_BENCH_MINUTES:-120}"
rate="${DTMF2_BENCH_RATE:-8000}"
file_count="${DTMF2_BENCH_FILES:-24}"
file_minutes="${DTMF2_BENCH_FILE_MINUTES:-10}"
jobs_list="${DTMF2_BENCH_JOBS:-4 8}"
rounds="${DTMF2_BENCH_ROUNDS:-3}"
cores="${DTMF2_BENCH_CORES:-0-7}"
IFS=',' read -r -a modes <<<"${DTMF2_BENCH_MODES:-default,--literal --quality 1,--literal --quality 4}"

names=()
tools=()
for arg in "$@"; do
    if [[ "$arg" != *=* ]]; then
        echo "usage: $0 NAME=DTMF2..." >&2
        exit 2
    fi
    names+=("${arg%%=*}")
    tools+=("${arg#*=}")
done
if [[ ${#names[@]} -lt 1 ]]; then
    echo "usage: $0 NAME=DTMF2..." >&2
    exit 2
fi
for tool in "${tools[@]}"; do
    if [[ ! -x "$tool" ]]; then
        echo "dtmf2_builds_jobs: no dtmf2 at $tool" >&2
        exit 1
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$root/bench/busy_recording.sh"
busy_recording "${tools[0]}" $((minutes * 60)) "$rate" "$work/long.wav"
files=()
if ((file_count > 0)); then
    busy_recording "${tools[0]}" $((file_minutes * 60)) "$rate" "$work/short.wav"
    for ((i = 0; i < file_count; ++i)); do
        ln "$work/short.wav" "$work/file$i.wav"
        files+=("$work/file$i.wav")
    done
fi

# wall CASE BUILD JOBS OPTIONS... -- FILES...: prints the wall seconds of one decode and checks
# its keys against the first build's at -j 1 of the case.
wall() {
    local case="$1" build="$2" jobs="$3" start end keys reference
    shift 3
    local options=()
    while [[ "$1" != -- ]]; do
        options+=("$1")
        shift
    done
    shift
    keys="$work/keys.$case.$build.$jobs"
    reference="$work/keys.$case.0.1"
    start=$(date +%s.%N)
    if ! taskset -c "$cores" "${tools[$build]}" decode -j "$jobs" --format csv "${options[@]}" "$@" >"$keys" \
        2>"$work/errors"; then
        echo "dtmf2_builds_jobs: ${names[$build]} -j $jobs ($case) failed:" >&2
        cat "$work/errors" >&2
        exit 1
    fi
    end=$(date +%s.%N)
    if [[ -f "$reference" ]] && ! cmp -s "$reference" "$keys"; then
        echo "dtmf2_builds_jobs: ${names[$build]} -j $jobs ($case) gave other keys than ${names[0]} -j 1" >&2
        exit 1
    fi
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }'
}

# median_range VALUES...: "median (lowest-highest)".
median_range() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'
}

# measure CASE LABEL OPTIONS... -- FILES...: the rounds and the summary of one case.
measure() {
    local case="$1" label="$2"
    shift 2
    declare -A ratios=() ones=()
    local round build jobs one t
    for ((round = 1; round <= rounds; ++round)); do
        for build in "${!tools[@]}"; do
            one=$(wall "$case" "$build" 1 "$@")
            ones[$build]+="$one "
            for jobs in $jobs_list; do
                t=$(wall "$case" "$build" "$jobs" "$@")
                ratios[$build.$jobs]+="$(awk -v a="$one" -v b="$t" 'BEGIN { printf "%.4f", a / b }') "
            done
        done
    done
    echo "$label"
    local first=(${ones[0]})
    for build in "${!tools[@]}"; do
        local line mine=(${ones[$build]}) relative=()
        for ((round = 0; round < rounds; ++round)); do
            relative+=("$(awk -v a="${mine[$round]}" -v b="${first[$round]}" 'BEGIN { printf "%.4f", a / b }')")
        done
        line="$(printf '  %-8s -j 1 %s s, %sx the time of %s' "${names[$build]}" \
            "$(median_range ${ones[$build]})" "$(median_range "${relative[@]}")" "${names[0]}")"
        for jobs in $jobs_list; do
            # shellcheck disable=SC2086
            line+=";  -j $jobs $(median_range ${ratios[$build.$jobs]})x"
        done
        echo "$line"
    done
}

echo "dtmf2 decode -j N, ${names[*]} side by side: median (range) of $rounds rounds, pinned to cores $cores"
for ((m = 0; m < ${#modes[@]}; ++m)); do
    options=()
    [[ "${modes[$m]}" != default ]] && read -r -a options <<<"${modes[$m]}"
    measure "long$m" "one recording of $minutes min at $rate Hz, ${modes[$m]}:" "${options[@]}" -- "$work/long.wav"
done
if ((file_count > 0)); then
    measure files "$file_count files of $file_minutes min at $rate Hz, default mode:" -- "${files[@]}"
fi
echo "keys: byte for byte the same in every build and at every -j"
