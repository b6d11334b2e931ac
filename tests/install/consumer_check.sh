#!/usr/bin/env bash
# Builds the consumer project against an installed engine, once through find_package and once
# through pkg-config, runs both and checks that they decode the keys they made.
#   consumer_check.sh PREFIX WORK_DIR [CXX]
# PREFIX holds the installed files (bin/, include/, lib*/); WORK_DIR is emptied and used.
set -euo pipefail

prefix="$(cd "$1" && pwd)" work="$2" cxx="${3:-c++}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
keys="159#0*"
rm -rf "$work"
mkdir -p "$work"

fail() { echo "consumer_check: $*" >&2; exit 1; }

# Only the public headers may be installed: the engine's internal ones stay in the source tree.
for header in "$here"/../../engine/internal/dtmf/*.h; do
    [[ ! -e "$prefix/include/dtmf/$(basename "$header")" ]] || fail "internal header installed: $(basename "$header")"
done

cmake -S "$here/consumer" -B "$work/cmake" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "find_package configure failed"; }
cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "find_package build failed"; }

pc_file="$(find "$prefix" -name dtmf.pc -path '*/pkgconfig/*' | head -1)"
[[ -n "$pc_file" ]] || fail "no dtmf.pc under $prefix"
# shellcheck disable=SC2046  # the flags are meant to split
"$cxx" -std=c++17 -o "$work/consumer_pc" "$here/consumer/consumer.cpp" \
    $(PKG_CONFIG_PATH="$(dirname "$pc_file")" PKG_CONFIG_LIBDIR="" pkg-config --cflags --libs dtmf) ||
    fail "pkg-config build failed"

by_cmake="$("$work/cmake/consumer" "$keys")"
by_pc="$("$work/consumer_pc" "$keys")"
printf 'find_package:\n%s\npkg-config:\n%s\n' "$by_cmake" "$by_pc"
[[ "$by_cmake" == "$by_pc" ]] || fail "the two builds disagree"
# One line per decoder: the recogniser's, then the detector's.
while read -r line; do
    decoded="$(sed -E 's/[@:][0-9]+//g; s/ //g' <<<"$line")"
    [[ "$decoded" == "$keys" ]] || fail "decoded '$decoded', expected '$keys'"
done <<<"$by_cmake"
[[ "$(wc -l <<<"$by_cmake")" -eq 2 ]] || fail "expected the output of both decoders"
