#!/usr/bin/env bash
# Tests the Windows release zip as a user meets it, in fresh Wine prefixes. In a
# 64-bit one: unpacks it into a folder whose path has spaces, parentheses and
# letters beyond ASCII; registers it with its register.cmd (from a 32-bit command
# prompt, which reaches the 64-bit regsvr32 only through Sysnative); runs its
# VBScript and JScript examples with the 32- and 64-bit cscript; builds its C++
# client for both bitnesses from the bundled header alone and runs it; compiles its
# C# example against what tlbimp would make of the bundled type library; runs the key
# detector's examples and holds the presses its C++ example hears in 20 ms blocks to
# what dtmf2 decode prints for the same two stereo calls; unregisters
# with unregister.cmd (from a 64-bit command prompt) and checks that the classes
# part of the registry is exactly as before; and that register.cmd reports a build
# it cannot register. In a 32-bit one: that only the 32-bit build is registered,
# and asking for the 64-bit one is reported. Ends with one line "N passed, N failed".
#   test_release_zip.sh ZIP WORK_FOLDER
#   DTMF2=PATH  the native dtmf2 to compare with (default: the native build's)
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
zip="$(realpath "$1")"
work="$2"
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine maps file names through the locale's character set.
export LC_ALL=C.UTF-8
unset DISPLAY
wine64=/usr/lib/wine/wine64
dtmf2="${DTMF2:-$here/../../build/native/cli/dtmf2}"

passed=0
failed=0
# check WHAT COMMAND...: one check; the command's output is shown when it fails.
check() {
    local what="$1" output
    shift
    if output="$("$@" 2>&1)"; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
        printf '%s\n' "$output" | tr -d '\r' | sed 's/^/    /'
    fi
}
finish() {
    wineserver -k </dev/null >/dev/null 2>&1
    echo "$passed passed, $failed failed"
    [[ "$failed" -eq 0 ]]
    exit
}

# use_prefix FOLDER win32|win64: boots a fresh prefix, with a persistent server so
# that each Wine start does not wait for the last one's exit, and unpacks the zip
# into it; sets bundle to the unpacked folder.
use_prefix() {
    wineserver -k </dev/null >/dev/null 2>&1
    export WINEPREFIX="$1" WINEARCH="$2"
    wine wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    wineserver -p </dev/null >/dev/null 2>&1
    wine wineboot </dev/null >/dev/null 2>&1
    local parent="$WINEPREFIX/drive_c/$folder_name"
    mkdir -p "$parent"
    check "the zip unpacks ($2)" unzip -q "$zip" -d "$parent"
    bundle="$(find "$parent" -mindepth 1 -maxdepth 1 -type d | head -1)"
    [[ -d "$bundle" ]] || finish
}

# Wine's script hosts register their own type libraries when first run; they run
# once before the registry is taken, so that only the bundle's entries can differ.
warm_up_script_hosts() {
    printf 'WScript.Echo 1\n' >"$WINEPREFIX/drive_c/warm-up.vbs"
    printf 'WScript.Echo(1);\n' >"$WINEPREFIX/drive_c/warm-up.js"
    local host script
    for host in "$@"; do
        for script in 'C:\warm-up.vbs' 'C:\warm-up.js'; do
            "$host" cscript //nologo "$script" </dev/null >/dev/null 2>&1
        done
    done
}

folder_name="Tolvan Prüfung (ÅÄÖ) 音"
use_prefix "$work/wineprefix" win64

# Runs a command with the bundle as current folder (Wine maps it to C:\...).
in_bundle() { (cd "$bundle" && "$@"); }

# expect_output EXPECTED COMMAND...: the command succeeds and prints exactly EXPECTED.
expect_output() {
    local expected="$1" output status
    shift
    output="$("$@" 2>&1)"
    status=$?
    output="$(printf '%s\n' "$output" | tr -d '\r')"
    if [[ "$status" -ne 0 || "$output" != "$expected" ]]; then
        printf 'exit code %s, output:\n%s\nexpected:\n%s\n' "$status" "$output" "$expected"
        return 1
    fi
}

# The classes part of the registry, both views in a 64-bit prefix (the 32-bit one
# is Wow6432Node), exported by the regedit of the prefix's own bitness.
export_classes() {
    local regedit=wine
    [[ "$WINEARCH" == win64 ]] && regedit="$wine64"
    "$regedit" regedit /E "$(winepath -w "$1")" 'HKEY_LOCAL_MACHINE\Software\Classes' && [[ -s "$1" ]]
}
readonly class_key='HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{DE95572A-DAF5-49D9-9AC0-4788B23D978F}'
readonly class_key32='HKEY_LOCAL_MACHINE\Software\Classes\Wow6432Node\CLSID\{DE95572A-DAF5-49D9-9AC0-4788B23D978F}'
# The DLL path an export records for a class key's in-process server.
server_path() {
    iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r' |
        KEY="[$2\\InprocServer32]" awk '$0 == ENVIRON["KEY"] { found = 1; next }
                                        found && /^@=/ { print; exit }
                                        /^$/ { found = 0 }' |
        sed -e 's/^@="//' -e 's/"$//' -e 's/\\\\/\\/g'
}
# Each bitness's class key names its own build by its full path.
registered_in_both_views() {
    local snapshot="$work/registered.reg" folder="C:\\$folder_name\\${bundle##*/}" path32 path64
    export_classes "$snapshot" || return 1
    path32="$(server_path "$snapshot" "$class_key32")"
    path64="$(server_path "$snapshot" "$class_key")"
    printf '32-bit view: %s\n64-bit view: %s\n' "$path32" "$path64"
    [[ "$path32" == "$folder\\x86\\TolvanDTMFRecognizer2.dll" && "$path64" == "$folder\\x64\\TolvanDTMFRecognizer2.dll" ]]
}
same_registry() {
    cmp -s "$1" "$2" && return 0
    diff <(iconv -f UTF-16 -t UTF-8 "$1") <(iconv -f UTF-16 -t UTF-8 "$2") | head -40
    return 1
}

warm_up_script_hosts wine "$wine64"
check "the registry can be exported before registering" export_classes "$work/before.reg"

check "register.cmd registers both builds (32-bit command prompt)" \
    in_bundle wine cmd /c register.cmd
check "each registry view names its build by its full path" registered_in_both_views

script_output="Format: 8000 Hz, 1 channel(s)
Threshold: 30 dB, quality: 4
Recognition started and stopped."
for script in recognize.vbs recognize.js; do
    check "examples\\$script with the 32-bit cscript" \
        expect_output "$script_output" in_bundle wine cscript //nologo "examples\\$script"
    check "examples\\$script with the 64-bit cscript" \
        expect_output "$script_output" in_bundle "$wine64" cscript //nologo "examples\\$script"
done

# The client is built from the bundle's files only: no include path of this project.
build_client() {
    local target="$1"
    "$target-w64-mingw32-gcc-posix" -c -I"$bundle/include" "$bundle/include/TolvanDTMFRecognizer2_i.c" \
        -o "$work/guids-$target.o" &&
        "$target-w64-mingw32-g++-posix" -std=c++17 -Wall -Wextra -Werror -I"$bundle/include" \
            "$bundle/examples/client.cpp" "$work/guids-$target.o" -lole32 -loleaut32 -luuid -static \
            -o "$work/client-$target.exe"
}
for target in i686 x86_64; do
    check "examples\\client.cpp builds for $target from the bundled header" build_client "$target"
    check "the $target client hears every key" expect_output "Keys: 0123456789*#ABCD" wine "$work/client-$target.exe"
done

detector_script_output="Max twist: 8 dB, min duration: 40 ms
Reports come at most 198 ms after a press ends.
Refused: MaxTwist: 50 is not a number from 0 to 40 dB
Max twist is still 8 dB."
for script in detect_keys.vbs detect_keys.js; do
    check "examples\\$script with the 32-bit cscript" \
        expect_output "$detector_script_output" in_bundle wine cscript //nologo "examples\\$script"
    check "examples\\$script with the 64-bit cscript" \
        expect_output "$detector_script_output" in_bundle "$wine64" cscript //nologo "examples\\$script"
done

# Two calls: at 8000 Hz with the keys on the second channel only, and at 44.1 kHz with
# keys on both channels, at different levels and overlapping in time.
make_calls() {
    local calls="$work/calls"
    mkdir -p "$calls" &&
        "$dtmf2" generate '19*#' --rate 8000 -o "$calls/right8k.wav" &&
        python3 "$here/key_detector_calls.py" stereo "$calls/call-8k.wav" - "$calls/right8k.wav" &&
        "$dtmf2" generate 2580 --rate 44100 -o "$calls/left44k.wav" &&
        "$dtmf2" generate A7C --rate 44100 --tone 150 --pause 130 --level -20 -o "$calls/right44k.wav" &&
        python3 "$here/key_detector_calls.py" stereo "$calls/call-44k.wav" "$calls/left44k.wav" "$calls/right44k.wav"
}
build_detector_client() {
    "$1-w64-mingw32-g++-posix" -std=c++17 -Wall -Wextra -Werror -I"$bundle/include" \
        "$bundle/examples/detect_keys.cpp" "$work/guids-$1.o" -lole32 -loleaut32 -luuid -static \
        -o "$work/detect_keys-$1.exe"
}
# same_presses TARGET CALL: the example's presses are dtmf2 decode's.
same_presses() {
    local call="$work/calls/$2.wav"
    "$dtmf2" decode --format csv "$call" >"$work/calls/$2.csv" &&
        wine "$work/detect_keys-$1.exe" "$(winepath -w "$call")" | tr -d '\r' >"$work/calls/$2-$1.txt" &&
        python3 "$here/key_detector_calls.py" compare "$work/calls/$2.csv" "$work/calls/$2-$1.txt"
}
check "dtmf2 makes the stereo calls" make_calls
for target in i686 x86_64; do
    check "examples\\detect_keys.cpp builds for $target from the bundled header" build_detector_client "$target"
    for call in call-8k call-44k; do
        check "the $target key detector client hears what dtmf2 decode prints ($call)" same_presses "$target" "$call"
    done
done

# The C# example is compiled, not run (Wine has no .NET here), against declarations that the
# system's type library reader gives from the bundled type library alone, as tlbimp makes them.
make_declarations() {
    x86_64-w64-mingw32-g++-posix -std=c++17 -Wall -Wextra -Werror -municode "$here/interop_declarations.cpp" \
        -loleaut32 -lole32 -luuid -static -o "$work/interop_declarations.exe" &&
        wine "$work/interop_declarations.exe" "$(winepath -w "$bundle/x64/TolvanDTMFRecognizer2.tlb")" \
            >"$work/Interop.cs" &&
        mcs -nologo -warnaserror+ -target:library -out:"$work/Interop.TolvanDTMFRECOGNIZER2Lib.dll" "$work/Interop.cs"
}
build_csharp() {
    mcs -nologo -warnaserror+ -r:"$work/Interop.TolvanDTMFRECOGNIZER2Lib.dll" -out:"$work/Program.exe" \
        "$bundle/examples/Program.cs"
}
check "the bundled type library gives the C# declarations" make_declarations
check "examples\\Program.cs compiles against them" build_csharp
build_csharp_detector() {
    mcs -nologo -warnaserror+ -r:"$work/Interop.TolvanDTMFRECOGNIZER2Lib.dll" -out:"$work/DetectKeys.exe" \
        "$bundle/examples/DetectKeys.cs"
}
check "examples\\DetectKeys.cs compiles against them" build_csharp_detector

check "unregister.cmd unregisters both builds (64-bit command prompt)" \
    in_bundle "$wine64" cmd /c unregister.cmd

# A build regsvr32 cannot load, and one that is missing, are reported and fail.
broken="$WINEPREFIX/drive_c/broken bundle"
mkdir -p "$broken/x86"
cp "$bundle/register.cmd" "$broken/"
echo "not a DLL" >"$broken/x86/TolvanDTMFRecognizer2.dll"
reports_failure() {
    local output status
    output="$(cd "$broken" && wine cmd /c register.cmd 2>&1)"
    status=$?
    printf '%s\n' "$output" | tr -d '\r'
    [[ "$status" -eq 1 ]] &&
        grep -q "Could not register the 32-bit build, .*: regsvr32 exit code [1-9]" <<<"$output" &&
        grep -q "Could not register the 64-bit build: .* is missing" <<<"$output"
}
check "register.cmd reports builds it cannot register, with exit code 1" reports_failure
refuses_unknown_argument() {
    in_bundle wine cmd /c register.cmd x128
    [[ $? -eq 2 ]]
}
check "register.cmd refuses an unknown argument with exit code 2" refuses_unknown_argument

registry_restored() { export_classes "$work/after.reg" && same_registry "$work/before.reg" "$work/after.reg"; }
check "the classes registry is as before registering" registry_restored

# 32-bit Windows has no 64-bit regsvr32 at all.
use_prefix "$work/wineprefix32" win32
warm_up_script_hosts wine
check "the registry can be exported before registering (win32)" export_classes "$work/before.reg"
registers_32_bit_only() {
    local output status
    output="$(in_bundle wine cmd /c register.cmd 2>&1)"
    status=$?
    printf '%s\n' "$output" | tr -d '\r'
    [[ "$status" -eq 0 ]] && grep -q "^Registered the 32-bit build: " <<<"$output" && ! grep -q 64-bit <<<"$output"
}
check "on 32-bit Windows register.cmd registers the 32-bit build only" registers_32_bit_only
check "on 32-bit Windows examples\\recognize.vbs runs" \
    expect_output "$script_output" in_bundle wine cscript //nologo 'examples\recognize.vbs'
reports_no_64_bit() {
    local output status
    output="$(in_bundle wine cmd /c register.cmd x64 2>&1)"
    status=$?
    printf '%s\n' "$output" | tr -d '\r'
    [[ "$status" -eq 1 ]] && grep -q "Could not register the 64-bit build: this is 32-bit Windows." <<<"$output"
}
check "on 32-bit Windows register.cmd x64 is reported, with exit code 1" reports_no_64_bit
check "on 32-bit Windows unregister.cmd succeeds" in_bundle wine cmd /c unregister.cmd
check "the classes registry is as before registering (win32)" registry_restored
finish
