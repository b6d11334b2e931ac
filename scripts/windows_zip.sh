#!/usr/bin/env bash
# Builds the 32- and 64-bit component from this checkout and packs the Windows
# release zip into dist/: the DLLs and type libraries in x86/ and x64/, the
# early-binding header and GUID definitions in include/, the examples, register.cmd
# and unregister.cmd, README.txt and the licence. Prints the zip's path.
#
# SOURCE_DATE_EPOCH (default: the time of the checked-out commit) stamps the type
# libraries and the zip's entries: two runs on one commit give identical bytes.
#   DTMF_JOBS=N         parallel build jobs (default 8)
#   DTMF_ZIP_BUILD=DIR  folder of the release trees and the staging (default build)
#   DTMF_ZIP_DIST=DIR   folder the zip is written to (default dist)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh all >&2

if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)"
fi
export SOURCE_DATE_EPOCH
jobs="${DTMF_JOBS:-8}"
out="${DTMF_ZIP_BUILD:-build}"
dist="${DTMF_ZIP_DIST:-dist}"

# build_dll NAME TOOLCHAIN: a release tree with the DLL only.
build_dll() {
    local tree="$out/release-$1"
    mkdir -p "$tree"
    echo "windows_zip: building $tree" >&2
    if ! { cmake -S . -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$2.cmake" \
               -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
           cmake --build "$tree" -j "$jobs" --target TolvanDTMFRecognizer2; } >"$tree.log" 2>&1; then
        tail -40 "$tree.log" >&2
        echo "windows_zip: building $tree failed (log: $tree.log)" >&2
        exit 1
    fi
}
build_dll win32 i686-w64-mingw32
build_dll win64 x86_64-w64-mingw32

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/release-win64/CMakeCache.txt")"
name="TolvanDTMFRecognizer2-$version-windows"
stage="$out/windows-zip/$name"
rm -rf "$out/windows-zip"
mkdir -p "$stage/x86" "$stage/x64" "$stage/include" "$stage/examples" "$dist"

for pair in x86:win32 x64:win64; do
    folder="${pair%%:*}" tree="$out/release-${pair#*:}"
    cp "$tree/module/TolvanDTMFRecognizer2.dll" "$tree/com/generated/TolvanDTMFRecognizer2.tlb" "$stage/$folder/"
done
# The declarations do not depend on the bitness; the 32-bit tree's must agree.
for file in TolvanDTMFRecognizer2_h.h TolvanDTMFRecognizer2_i.c; do
    if ! cmp -s "$out/release-win32/com/generated/$file" "$out/release-win64/com/generated/$file"; then
        echo "windows_zip: the 32- and 64-bit builds generated different $file" >&2
        exit 1
    fi
    cp "$out/release-win64/com/generated/$file" "$stage/include/"
done
cp packaging/windows/register.cmd packaging/windows/unregister.cmd "$stage/"
sed "s/@VERSION@/$version/g" packaging/windows/README.txt >"$stage/README.txt"
cp LICENSE "$stage/LICENSE.txt"
cp packaging/windows/examples/* "$stage/examples/"

# Windows line ends for every text file; fixed times and modes for every entry.
find "$stage" -type f ! -name '*.dll' ! -name '*.tlb' -exec sed -i 's/\r*$/\r/' {} +
chmod -R u=rwX,go=rX "$stage"
# Zip entries carry DOS times, which begin in 1980, and zip reads them as local times.
entry_time=$((SOURCE_DATE_EPOCH < 315532800 ? 315532800 : SOURCE_DATE_EPOCH))
find "$stage" -exec touch -h -d "@$entry_time" {} +

zip="$dist/$name.zip"
zip_path="$(cd "$dist" && pwd)/$name.zip"
rm -f "$zip_path"
(cd "$out/windows-zip" && find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -q -9 -@ "$zip_path")
echo "$zip"
