#!/usr/bin/env bash
# A longer fuzzing campaign than CI's minute: every target with the options CI gives it (a
# per-input timeout, so that a hang is a finding; the codec libraries' chatter kept out of the
# logs), each on a core of its own at a low priority, then the executions, coverage and corpus
# of each. A finding is saved under the build folder as crash-*, timeout-*, oom-* or leak-*.
# Each target runs in slices of at most ten minutes on the corpus it grows: libsndfile leaks the
# Vorbis state of every Ogg file it fails to open (suppressed for the leak checker), which in a
# single long run adds up to the RSS limit.
#   bash fuzz/campaign.sh [SECONDS PER TARGET (default 1800)] [FUZZ BUILD FOLDER (default build/fuzz)]
set -uo pipefail

seconds="${1:-1800}"
build="${2:-build/fuzz}"
slice=600
cores=$(nproc)
declare -A seeds=([fuzz_audio_input]="$build/audio_seeds")
declare -A extra=([fuzz_audio_input]="-malloc_limit_mb=256")

run() {
    local name="$1" core="$2" corpus="$3" left="$seconds" status=0 part log="$build/campaign-$1.log"
    mkdir -p "$corpus"
    : >"$log"
    while [[ "$left" -gt 0 && "$status" -eq 0 ]]; do
        part=$((left < slice ? left : slice))
        # shellcheck disable=SC2086 # the seed folder and extra options are words or nothing
        taskset -c "$((core % cores))" nice -n 10 "$build/fuzz/$name" -max_total_time="$part" -timeout=5 \
            -rss_limit_mb=4096 -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$build/" \
            ${extra[$name]:-} "$corpus" ${seeds[$name]:-} >>"$log" 2>&1
        status=$?
        left=$((left - part))
    done
    echo "$name: exit $status"
}

run fuzz_recognizer 0 "$build/corpus" &
run fuzz_audio_input 1 "$build/audio_corpus" &
run fuzz_split_decoding 2 "$build/split_corpus" &
wait

for name in fuzz_recognizer fuzz_audio_input fuzz_split_decoding; do
    log="$build/campaign-$name.log"
    executions=$(awk '/^stat::number_of_executed_units/ { sum += $2 } END { print sum + 0 }' "$log")
    echo "$name: $executions executions, last slice $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 |
        grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [^ ]+'), peak RSS $(grep -E '^stat::peak_rss_mb' "$log" |
        sort -k2 -n | tail -1 | awk '{ print $2 }') MB"
    echo "  log: $(wc -l <"$log") lines, $(du -h "$log" | cut -f1)"
done
ls "$build"/crash-* "$build"/timeout-* "$build"/oom-* "$build"/leak-* 2>/dev/null && exit 1
exit 0
