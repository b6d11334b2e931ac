#!/usr/bin/env bash
# Checks dtmf2's manual page: groff renders it without a warning, no heading carries a stray
# quote (help2man quotes each heading whole, so a quote inside one ends it early), and its NAME
# line names every command that dtmf2 --help lists.
#   man_page_check.sh PAGE.1.gz DTMF2
set -euo pipefail

page="$1" dtmf2="$2"
fail() { echo "man_page_check: $*" >&2; exit 1; }
source="$(zcat "$page")" || fail "cannot read $page"

warnings="$(groff -Tutf8 -ww -man -z <<<"$source" 2>&1)"
[[ -z "$warnings" ]] || fail "groff warns: $warnings"

while read -r heading; do
    text="${heading#.S[HS] }"
    text="${text#\"}"
    text="${text%\"}"
    [[ "$text" != *'"'* ]] || fail "a heading with a stray quote: $heading"
done < <(grep -E '^\.S[HS] ' <<<"$source")

name="$(sed -n '/^\.SH NAME$/{n;p;q}' <<<"$source")"
[[ -n "$name" ]] || fail "no NAME section"
# The commands: the first word of each line of the overview's "Commands:" list, but help.
mapfile -t commands < <("$dtmf2" --help | sed -n '/^Commands:$/,/^$/p' | sed -nE 's/^  ([a-z]+) .*/\1/p' | grep -vx help)
[[ ${#commands[@]} -ge 3 ]] || fail "dtmf2 --help lists ${#commands[@]} commands"
for command in "${commands[@]}"; do
    [[ "$name" == *"$command"* ]] || fail "the NAME line does not name $command: $name"
done
echo "man_page_check: $(grep -cE '^\.S[HS] ' <<<"$source") headings, NAME: $name"
