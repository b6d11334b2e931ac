#!/usr/bin/env bash
# The README's table of set-up scopes names exactly the packages scripts/setup.sh installs for
# each of the native, packaging and all scopes, so that what a reader installs by hand is what
# the scripts need.
#   readme_packages_check.sh SOURCE_DIR
set -euo pipefail

root="$1"
# The words of one array of setup.sh: NAME=( ... ) across lines.
setup_list() {
    awk -v name="$1=(" 'index($0, name) == 1 { on = 1 } on { print; if (index($0, ")")) exit }' "$root/scripts/setup.sh" |
        sed -e "s/^$1=(//" -e 's/)$//' | tr -s ' \n' '\n' | sed '/^$/d' | sort
}
# The packages in the backquotes of the README row of one scope, less the scope names it builds on.
readme_list() {
    grep -E "^\| \`$1\` \|" "$root/README.md" | awk -F'|' '{ print $4 }' | grep -oE '`[^`]+`' | tr -d '`' |
        tr -s ' ' '\n' | grep -vxE 'native|packaging' | sed '/^$/d' | sort
}

status=0
for pair in native:native packaging:packaging all:windows; do
    scope="${pair%%:*}"
    array="${pair##*:}"
    if ! differences="$(diff <(setup_list "$array") <(readme_list "$scope"))"; then
        echo "readme_packages_check: the README's '$scope' row differs from setup.sh's $array list (< setup.sh, > README):"
        echo "$differences"
        status=1
    fi
done
exit "$status"
