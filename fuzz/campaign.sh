#!/usr/bin/env bash
# A longer fuzzing campaign than CI's minute: every target with the options CI gives it (a
# per-input timeout, so that a hang is a finding; the codec libraries' chatter kept out of the
# logs), each on a core of its own at a low priority, then the executions, coverage and corpus
# of each. A finding is saved under the build folder as crash-*, timeout-*, oom-* or leak-*.
#   bash fuzz/campaign.sh [SECONDS PER TARGET (default 1800)] [FUZZ BUILD FOLDER (default build/fuzz)]
set -uo pipefail

seconds="${1:-1800}"
build="${2:-build/fuzz}"
common=(-max_total_time="$seconds" -timeout=5 -rss_limit_mb=4096 -close_fd_mask=2 -print_final_stats=1
    -artifact_prefix="$build/")
cores=$(nproc)

run() {
    local name="$1" core="$2" corpus="$3"
    shift 3
    mkdir -p "$corpus"
    taskset -c "$((core % cores))" nice -n 10 "$build/fuzz/$name" "${common[@]}" "$@" "$corpus" \
        ${seeds[$name]:-} >"$build/campaign-$name.log" 2>&1
    echo "$name: exit $?"
}

declare -A seeds=([fuzz_audio_input]="$build/audio_seeds")
run fuzz_recognizer 0 "$build/corpus" &
run fuzz_audio_input 1 "$build/audio_corpus" -malloc_limit_mb=256 &
run fuzz_split_decoding 2 "$build/split_corpus" &
wait

for name in fuzz_recognizer fuzz_audio_input fuzz_split_decoding; do
    log="$build/campaign-$name.log"
    echo "$name: $(grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$log" |
        tr -s ' \n' ' ') $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [^ ]+')"
    echo "  log: $(wc -l <"$log") lines, $(du -h "$log" | cut -f1)"
done
ls "$build"/crash-* "$build"/timeout-* "$build"/oom-* "$build"/leak-* 2>/dev/null && exit 1
exit 0
