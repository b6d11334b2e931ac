#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Usage: scripts/setup.sh [native|packaging|all|eval]
#   native     engine, dtmf2 and its manual page, the Python module, their tests (with the CI set of
#              the evaluation suite), benchmarks, fuzzing
#   packaging  also what builds and checks the Debian packages
#   all        also the Windows cross-compilers and Wine (the default)
#   eval       native and what the full evaluation suite and its report need (speech, music, the peer)
# Only the 32-bit Wine needs the i386 architecture; it is added only when that package is missing.
set -euo pipefail

scope="${1:-all}"
native=(g++ make cmake pkg-config doctest-dev libsndfile1-dev libbenchmark-dev clang libclang-rt-14-dev clang-format
    python3-numpy espeak-ng pybind11-dev python3-pybind11 python3-dev python3-distributed python3-pytest
    python3-venv python3-pip python3-pandas python3-matplotlib
    libspandsp-dev multimon-ng help2man groff-base time
    libpcap-dev libgsm1-dev libbcg729-dev libopus-dev libopencore-amrnb-dev tshark)
packaging=(dpkg-dev file lintian)
windows=(wine wine32:i386 wine64 libwine-dev g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
    zip unzip mono-mcs)
evaluation=(python3-matplotlib sox time libspandsp-dev multimon-ng festival festvox-kallpc16k festvox-kdlpc16k
    festvox-us-slt-hts festvox-itapc16k festvox-italp16k festvox-ru festvox-suopuhe-lj festvox-suopuhe-mv
    festvox-czech-dita festvox-ca-ona-hts
    libsox-fmt-all ffmpeg lame speex libbcg729-dev warzone2100-music fillets-ng-data-nl)

wanted=("${native[@]}")
case "$scope" in
    native) ;;
    packaging) wanted+=("${packaging[@]}") ;;
    all) wanted+=("${packaging[@]}" "${windows[@]}") ;;
    eval) wanted+=("${evaluation[@]}") ;;
    *) echo "setup: unknown scope '$scope' (native, packaging, all or eval)" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

add_i386=false
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    add_i386=true
fi

if [[ $(id -u) -ne 0 ]]; then
    # A fresh Debian has no sudo; then the commands are for a root shell (su -).
    as_root=""
    command -v sudo >/dev/null 2>&1 && as_root="sudo "
    commands=()
    "$add_i386" && commands+=("${as_root}dpkg --add-architecture i386")
    commands+=("${as_root}apt-get update" "${as_root}apt-get install -y --no-install-recommends ${missing[*]}")
    echo "setup: missing Debian packages: ${missing[*]}" >&2
    if [[ -n "$as_root" ]]; then
        echo "setup: nothing was installed (not root); install them with:" >&2
    else
        echo "setup: nothing was installed (not root, no sudo); as root (su -), run:" >&2
    fi
    joined="${commands[0]}"
    for command in "${commands[@]:1}"; do joined+=" && $command"; done
    echo "  $joined" >&2
    exit 1
fi

echo "setup: installing ${missing[*]}" >&2
"$add_i386" && dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >&2
apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
