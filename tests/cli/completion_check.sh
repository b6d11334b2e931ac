#!/usr/bin/env bash
# The bash completion offers exactly the commands dtmf2 --help lists, and for each command
# exactly the options its --help lists.
#   completion_check.sh DTMF2 COMPLETION_FILE
set -euo pipefail

dtmf2="$1"
# shellcheck source=/dev/null
source "$2"

# What the completion offers for the words given, sorted, one a line.
offered() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _dtmf2
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

# The options in a help text's option column: "  -j, --jobs N ..." gives -j and --jobs.
listed() {
    grep -oE '^  (-[a-zA-Z0-9], )?--[a-z][a-z-]*' | tr -d ' ' | tr ',' '\n' | sort -u
}

# The commands in the overview's command column.
commands() {
    sed -n '/^Commands:/,/^$/p' | grep -oE '^  [a-z]+' | tr -d ' ' | sort
}

status=0
mapfile -t all_commands < <("$dtmf2" --help | commands)
[[ ${#all_commands[@]} -ge 3 ]] || { echo "completion_check: no commands found in --help" >&2; exit 1; }
for command in "${all_commands[@]}"; do
    [[ "$command" == help ]] && continue
    if ! diff <("$dtmf2" "$command" --help | listed) <(offered dtmf2 "$command" -); then
        echo "completion_check: the options of '$command' differ (< help, > completion)" >&2
        status=1
    fi
done
if ! diff <(printf '%s\n' "${all_commands[@]}") <(offered dtmf2 "" | grep -v '^-'); then
    echo "completion_check: the commands differ" >&2
    status=1
fi
[[ "$(offered dtmf2 decode --format "")" == "$(printf '%s\n' csv json text)" ]] || { echo "completion_check: --format values" >&2; status=1; }
exit "$status"
