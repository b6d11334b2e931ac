#!/usr/bin/env bash
# Installs the Debian packages with dpkg into a throwaway root and uses them as a user would:
# dtmf2 --version, the bundled sample decoded, the manual page (rendering cleanly) and
# completion in place, the consumer project built against the installed engine, the Python
# module importing and decoding the sample as dtmf2 does; then removes them again and lints them.
#   deb_check.sh DEB_DIR WORK_DIR
# The root's package database lists the host's own entries for the packages' direct
# dependencies, so dpkg checks those as it would on a real system; programs in the root run
# with the host's libraries. It needs no superuser: dpkg works on the private root as the user
# who runs the check (who then owns its files), so that a developer without root passes it too.
set -euo pipefail

debs_dir="$(cd "$1" && pwd)" work="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_root="$(cd "$here/../.." && pwd)"
fail() { echo "deb_check: $*" >&2; exit 1; }

mapfile -t debs < <(find "$debs_dir" -maxdepth 1 -name '*.deb' | sort)
[[ ${#debs[@]} -eq 3 ]] || fail "expected the three packages in $debs_dir, found ${#debs[@]}"
tool_deb="$(printf '%s\n' "${debs[@]}" | grep '/dtmf2_')" || fail "no dtmf2 package"
version="$(dpkg-deb -f "$tool_deb" Version)"

rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
root="$work/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/available"
: >"$admin/status"
for deb in "${debs[@]}"; do
    dpkg-deb -f "$deb" Depends
done | tr ',' '\n' | sed -E 's/\(.*\)//; s/\|.*//; s/ //g' | grep -v '^$' | sort -u | while read -r dependency; do
    for instance in "$dependency:$(dpkg --print-architecture)" "$dependency"; do
        if dpkg-query -s "$instance" >>"$admin/status" 2>/dev/null; then
            echo >>"$admin/status"
            : >"$admin/info/$instance.list"
            break
        fi
    done
done

# As root --force-not-root changes nothing; as a user it lets dpkg work in the private root.
dpkg_root=(dpkg --force-not-root --root="$root" --log=/dev/null --no-triggers)
"${dpkg_root[@]}" -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
dpkg --root="$root" -s dtmf2 libdtmf-dev python3-dtmf | grep -q '^Status: install ok installed' || fail "not installed"

[[ "$("$root/usr/bin/dtmf2" --version)" == "dtmf2 $version" ]] || fail "dtmf2 --version does not say $version"
decoded="$("$root/usr/bin/dtmf2" decode "$source_root/samples/dtmf-sample.wav")"
[[ "$decoded" == "0123456789*#ABCD" ]] || fail "the sample decoded as '$decoded'"
zcat "$root/usr/share/man/man1/dtmf2.1.gz" | grep -qF -- '\-\-threshold' || fail "the manual page lacks the options"
bash "$source_root/tests/install/man_page_check.sh" "$root/usr/share/man/man1/dtmf2.1.gz" "$root/usr/bin/dtmf2"
[[ -f "$root/usr/share/bash-completion/completions/dtmf2" ]] || fail "no bash completion"
bash "$source_root/tests/install/consumer_check.sh" "$root/usr" "$work/consumer"
# The host's interpreter, pointed at the root's site directory (and no other copy of the module).
# It writes no byte code there: that would be this check's own file, left behind by the removal.
decoded="$(cd "$work" && PYTHONPATH="$root/usr/lib/python3/dist-packages" PYTHONNOUSERSITE=1 PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 -c \
    'import sys, dtmf; assert dtmf.__file__.startswith(sys.argv[2]), dtmf.__file__; print(dtmf.decode(sys.argv[1]).keys)' \
    "$source_root/samples/dtmf-sample.wav" "$root/")" || fail "the Python module does not import"
[[ "$decoded" == "0123456789*#ABCD" ]] || fail "the Python module decoded the sample as '$decoded'"

"${dpkg_root[@]}" --purge dtmf2 libdtmf-dev python3-dtmf >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge failed"; }
left="$(find "$root" -path "$admin" -prune -o -type f -print)"
[[ -z "$left" ]] || fail "removal left files: $left"

lintian --fail-on error --tag-display-limit 0 "${debs[@]}" || fail "lintian reports errors"
echo "deb_check: $(basename -a "${debs[@]}" | tr '\n' ' ')installed, used, removed and linted"
