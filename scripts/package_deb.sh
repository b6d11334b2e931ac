#!/usr/bin/env bash
# Builds the Debian packages dtmf2, libdtmf-dev and python3-dtmf into OUT_DIR, from a fresh build in BUILD_DIR.
#   scripts/package_deb.sh OUT_DIR [BUILD_DIR]      (BUILD_DIR default: build/deb)
# Two runs from one commit give the same bytes, wherever their build folders lie: the time
# stamps come from SOURCE_DATE_EPOCH (when unset: the last commit's time, or without a git
# checkout the newest source file's), and the compiler maps the folders' paths away.
# Needs the packages of `scripts/setup.sh packaging`.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:?usage: package_deb.sh OUT_DIR [BUILD_DIR]}"
build="${2:-$root/build/deb}"
mkdir -p "$out" "$build"
out="$(cd "$out" && pwd)"
build="$(cd "$build" && pwd)"

if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct)"
    else
        SOURCE_DATE_EPOCH="$(find "$root" \( -path "$root/build" -o -path "$root/dist" \) -prune -o -type f -printf '%T@\n' |
            sort -n | tail -1 | cut -d. -f1)"
    fi
fi
export SOURCE_DATE_EPOCH

# Debian's hardening flags without -g: the packages carry no debug information.
cxxflags="$(dpkg-buildflags --get CXXFLAGS | sed -E 's/(^| )-g( |$)/ /') $(dpkg-buildflags --get CPPFLAGS)"
# The source and build folders are mapped to fixed names.
cxxflags+=" -ffile-prefix-map=$root=/usr/src/dtmf2 -ffile-prefix-map=$build=/usr/src/dtmf2-build"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

find "$build" -mindepth 1 -delete
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DDTMF_BUILD_BENCHMARKS=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >"$build/configure.log"
cmake --build "$build" -j "${DTMF_JOBS:-8}" >"$build/build.log"
(cd "$build" && cpack -G DEB -B "$build/cpack" >"$build/cpack.log")
mkdir -p "$out"
rm -f "$out"/dtmf2_*.deb "$out"/libdtmf-dev_*.deb "$out"/python3-dtmf_*.deb
cp "$build"/cpack/*.deb "$out/"
ls "$out"/*.deb
