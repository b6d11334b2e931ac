#!/usr/bin/env bash
# The bash completion offers exactly the options each command's --help lists, and the
# commands themselves.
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
    grep -oE '^  (-[a-zA-Z], )?--[a-z]+' | tr -d ' ' | tr ',' '\n' | sort -u
}

status=0
for command in decode generate; do
    if ! diff <("$dtmf2" "$command" --help | listed) <(offered dtmf2 "$command" -); then
        echo "completion_check: the options of '$command' differ (< help, > completion)" >&2
        status=1
    fi
done
if ! diff <(printf '%s\n' decode generate help | sort) <(offered dtmf2 "" | grep -v '^-'); then
    echo "completion_check: the commands differ" >&2
    status=1
fi
[[ "$(offered dtmf2 decode --format "")" == "$(printf '%s\n' csv json text)" ]] || { echo "completion_check: --format values" >&2; status=1; }
exit "$status"
