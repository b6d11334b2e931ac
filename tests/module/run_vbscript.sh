#!/bin/sh
# Registers the DLL with Wine's regsvr32, runs a VBScript client with Wine's cscript
# and unregisters again. Wine's script host exits 0 even after a runtime error, so
# the script's closing line "N passed, 0 failed" is required as well as exit code 0.
#   run_vbscript.sh WINE_RUN DLL SCRIPT_WINDOWS_PATH [64]
set -u
wine_run=$1
dll=$2
script=$3
if [ "${4:-}" = 64 ]; then
    export DTMF_WINE64=1
fi

"$wine_run" regsvr32 /s "$dll" || { echo "regsvr32 failed"; exit 1; }
output=$("$wine_run" cscript //nologo "$script" 2>&1)
status=$?
"$wine_run" regsvr32 /s /u "$dll"
printf '%s\n' "$output" | tr -d '\r'
if [ "$status" -ne 0 ]; then
    echo "cscript exited with $status"
    exit 1
fi
printf '%s\n' "$output" | tr -d '\r' | grep -Eq '^[1-9][0-9]* passed, 0 failed$' || {
    echo "no closing line reporting success"
    exit 1
}
