#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Usage: scripts/setup.sh [native|all|eval]
#   native: engine, dtmf2, tests (with the CI set of the evaluation suite); all: also Windows + Wine;
#   eval: native and what the full evaluation suite and its report need (speech, music, the peer)
set -euo pipefail

scope="${1:-all}"
native=(g++ make cmake pkg-config doctest-dev libsndfile1-dev libbenchmark-dev clang libclang-rt-14-dev clang-format
    python3-numpy espeak-ng pybind11-dev python3-pybind11 python3-dev python3-distributed python3-pytest)
windows=(wine wine32:i386 wine64 libwine-dev g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
    zip unzip)
evaluation=(python3-matplotlib sox libspandsp-dev multimon-ng festival festvox-kallpc16k festvox-kdlpc16k
    festvox-us-slt-hts festvox-itapc16k festvox-italp16k festvox-ru festvox-suopuhe-lj festvox-suopuhe-mv
    festvox-czech-dita festvox-ca-ona-hts)

wanted=("${native[@]}")
if [[ "$scope" == all ]]; then
    wanted+=("${windows[@]}")
elif [[ "$scope" == eval ]]; then
    wanted+=("${evaluation[@]}")
fi

missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup: installing ${missing[*]}" >&2
if [[ $(id -u) -ne 0 ]]; then
    echo "setup: missing packages; run as root, or install them with:" >&2
    echo "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
fi
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >&2
apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
