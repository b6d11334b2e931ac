#!/usr/bin/env bash
# Builds everything and runs every test: native, the Debian packages, sanitizers, the engine
# and detector without vector code, fuzzing (bounded), and the 32- and 64-bit Windows component
# under Wine and its release zip. Ends with
# one summary line, also when the set-up fails. Works in an unpacked source tree as well as in
# a git checkout.
#   DTMF_SKIP_WINDOWS=1  skip the Windows builds
#   DTMF_FUZZ_SECONDS=N  fuzzing time (default 60; 0 skips it)
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="$(nproc)"
scope=all
[[ "${DTMF_SKIP_WINDOWS:-0}" == 1 ]] && scope=packaging
if ! bash scripts/setup.sh "$scope"; then
    echo "FAILED: setup: the Debian packages the tests need are missing (see above)"
    echo "0 passed, 1 failed"
    exit 1
fi
# Every build here stamps the same time, so that builds of one commit can be compared.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)"
fi
export SOURCE_DATE_EPOCH

passed=0
failed=0
failures=()

# Adds the counts of a ctest log to the totals.
count_ctest() {
    local name="$1" log="$2" line total bad
    line="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)"
    if [[ -z "$line" ]]; then
        failed=$((failed + 1)); failures+=("$name: no test ran"); return
    fi
    bad="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
    total="$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")"
    passed=$((passed + total - bad)); failed=$((failed + bad))
    [[ "$bad" -ne 0 ]] && failures+=("$name: $bad failed")
}

# build_and_test NAME: configure, build and run the CTest suite of one preset.
build_and_test() {
    local preset="$1" log="build/$1-ctest.log"
    echo "=== $preset: configure and build"
    if ! cmake --preset "$preset" >"build/$preset-configure.log" 2>&1; then
        cat "build/$preset-configure.log"; failed=$((failed + 1)); failures+=("$preset: configure failed"); return
    fi
    if ! cmake --build --preset "$preset" -j "$jobs" >"build/$preset-build.log" 2>&1; then
        tail -50 "build/$preset-build.log"; failed=$((failed + 1)); failures+=("$preset: build failed"); return
    fi
    echo "=== $preset: tests"
    ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log"
    count_ctest "$preset" "$log"
}

# Windows suites run in a fresh prefix with a persistent Wine server, so that Wine's
# background processes do not hold every test's output pipe open.
windows_suite() {
    local preset="$1" arch="$2" prefix="$root/build/$1/wineprefix"
    rm -rf "$prefix" "$prefix.lock"
    mkdir -p "$prefix"
    export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    (
        unset DISPLAY
        wine wineboot -i </dev/null >/dev/null 2>&1
        wineserver -w
        touch "$prefix/.dtmf-booted"
        wineserver -p </dev/null >/dev/null 2>&1
        wine wineboot </dev/null >/dev/null 2>&1
    )
    build_and_test "$preset"
    wineserver -k </dev/null >/dev/null 2>&1 || true
    unset WINEPREFIX WINEARCH
}

# The C++ sources: the tracked ones in a git checkout, else every one outside the build folders.
cxx_sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files '*.cpp' '*.h'
    else
        find . \( -path ./build -o -path ./dist \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print
    fi
}

# The Debian packages, built twice in different folders: the same bytes, then installed and
# used in a throwaway root.
package_stage() {
    local log=build/package.log deb status=0
    echo "=== package: Debian packages, built twice"
    rm -f "$log"
    if ! { bash scripts/package_deb.sh build/deb-a/out build/deb-a/build &&
        bash scripts/package_deb.sh build/deb-b/out build/deb-b/build; } >>"$log" 2>&1; then
        tail -30 "$log"; failed=$((failed + 1)); failures+=("package: build failed"); return
    fi
    for deb in build/deb-a/out/*.deb; do
        cmp "$deb" "build/deb-b/out/$(basename "$deb")" >>"$log" 2>&1 || status=1
    done
    if [[ "$status" -eq 0 ]]; then
        passed=$((passed + 1))
    else
        tail -5 "$log"; failed=$((failed + 1)); failures+=("package: two builds differ")
    fi
    if bash tests/package/deb_check.sh build/deb-a/out build/deb-check >>"$log" 2>&1; then
        tail -1 "$log"; passed=$((passed + 1))
    else
        tail -30 "$log"; failed=$((failed + 1)); failures+=("package: install check failed")
    fi
}

# The Windows release zip: packing it twice gives identical bytes, its DLLs are
# identical to the ones the suites built and tested in other trees, and it works
# under Wine as a user meets it.
windows_zip() {
    local zip log=build/windows-zip.log line
    echo "=== windows zip: build, compare, test from the zip"
    if ! zip="$(bash scripts/windows_zip.sh 2>"$log")"; then
        tail -40 "$log"; failed=$((failed + 1)); failures+=("windows zip: build failed"); return
    fi
    cp "$zip" build/windows-zip-first.zip
    if bash scripts/windows_zip.sh >/dev/null 2>>"$log" && cmp -s build/windows-zip-first.zip "$zip"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1)); failures+=("windows zip: a second packing differs")
    fi
    for preset in win32 win64; do
        if cmp "build/$preset/module/TolvanDTMFRecognizer2.dll" "build/release-$preset/module/TolvanDTMFRecognizer2.dll"; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1)); failures+=("windows zip: the $preset DLL differs between two builds")
        fi
    done
    # Bounded: a Wine program that hangs must not hold up the whole run.
    timeout -k 10 300 bash scripts/windows/test_release_zip.sh "$zip" build/zip-test 2>&1 | tee build/zip-test.log
    line="$(grep -E '^[0-9]+ passed, [0-9]+ failed$' build/zip-test.log | tail -1)"
    if [[ -z "$line" ]]; then
        failed=$((failed + 1)); failures+=("windows zip: the test did not finish"); return
    fi
    passed=$((passed + ${line%% *})); line="${line#*, }"; failed=$((failed + ${line%% *}))
    [[ "${line%% *}" -ne 0 ]] && failures+=("windows zip: ${line%% *} failed")
}

mkdir -p build
echo "=== style: clang-format"
if cxx_sources | xargs clang-format --dry-run --Werror >build/format.log 2>&1; then
    passed=$((passed + 1))
else
    head -40 build/format.log; failed=$((failed + 1)); failures+=("style: clang-format differences")
fi
build_and_test native
package_stage
build_and_test asan
# The plain code that processors without the vector paths run must give the same bits.
build_and_test scalar

# fuzz_run NAME CORPUS [SEED DIR] [OPTIONS...]: one fuzz target for the set time; a finding fails it.
# An input that runs 5 s is a finding (a hang); standard error is closed to keep the codec
# libraries' chatter out of the log (libFuzzer and the sanitizers keep a copy of it for themselves).
fuzz_run() {
    local name="$1" corpus="$2" log="build/fuzz-$1.log"
    shift 2
    mkdir -p "$corpus"
    if "build/fuzz/fuzz/$name" -max_total_time="$fuzz_seconds" -timeout=5 -close_fd_mask=2 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix=build/fuzz/ "$corpus" "$@" >"$log" 2>&1; then
        echo "$name: $(grep -E '^(stat::number_of_executed_units|Done)' "$log" | tr '\n' ' ')"
        passed=$((passed + 1))
    else
        tail -60 "$log"; failed=$((failed + 1)); failures+=("fuzz: $name finding")
    fi
}

fuzz_seconds="${DTMF_FUZZ_SECONDS:-60}"
if [[ "$fuzz_seconds" -gt 0 && -f fuzz/CMakeLists.txt ]]; then
    echo "=== fuzz: ${fuzz_seconds} s per target"
    if cmake --preset fuzz >build/fuzz-configure.log 2>&1 && cmake --build --preset fuzz -j "$jobs" >build/fuzz-build.log 2>&1; then
        fuzz_run fuzz_recognizer build/fuzz/corpus
        fuzz_run fuzz_split_decoding build/fuzz/split_corpus
        # A file's header must not decide the memory taken: one allocation above 256 MB is a finding.
        fuzz_run fuzz_audio_input build/fuzz/audio_corpus build/fuzz/audio_seeds -malloc_limit_mb=256
        fuzz_run fuzz_capture build/fuzz/capture_corpus
    else
        tail -50 build/fuzz-build.log; failed=$((failed + 1)); failures+=("fuzz: build failed")
    fi
fi

if [[ "$scope" == all ]]; then
    windows_suite win32 win32
    windows_suite win64 win64
    windows_zip
fi

for f in "${failures[@]}"; do echo "FAILED: $f"; done
echo "$passed passed, $failed failed"
[[ "$failed" -eq 0 ]]
