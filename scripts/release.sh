#!/usr/bin/env bash
# Writes every release artifact into dist/ and prints their names and SHA-256 checksums
# (also kept in dist/SHA256SUMS):
#   dtmf2_<version>_<arch>.deb         the tool, its manual page and bash completion
#   libdtmf-dev_<version>_<arch>.deb   the engine and key detector for C++ (CMake, pkg-config)
#   python3-dtmf_<version>_<arch>.deb  the Python module dtmf and its batch decoding on Dask
#   the Windows zip of scripts/windows_zip.sh, when that script is present
#   DTMF_SKIP_WINDOWS=1  the Debian packages alone, without the Windows toolchain (Wine, mingw-w64)
# Installs the Debian packages it needs, as the other scripts do. All artifacts are stamped
# with one SOURCE_DATE_EPOCH (default: the last commit's time), so a second run on the same
# commit writes the same bytes.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
windows=false
[[ -f scripts/windows_zip.sh && "${DTMF_SKIP_WINDOWS:-0}" != 1 ]] && windows=true
scope=packaging
"$windows" && scope=all
bash scripts/setup.sh "$scope"

if [[ -z "${SOURCE_DATE_EPOCH:-}" ]] && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
    export SOURCE_DATE_EPOCH
fi

rm -rf dist
mkdir -p dist build
echo "release: Debian packages" >&2
if ! bash scripts/package_deb.sh dist build/release-deb >build/release-deb.log 2>&1; then
    tail -30 build/release-deb.log >&2
    echo "release: the Debian packages failed (log: build/release-deb.log)" >&2
    exit 1
fi
if "$windows"; then
    echo "release: Windows zip" >&2
    bash scripts/windows_zip.sh >/dev/null
fi

(cd dist && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs sha256sum >SHA256SUMS)
cat dist/SHA256SUMS
