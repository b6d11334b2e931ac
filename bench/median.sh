# Sourced by the scripts that time several rounds: median "T1 T2 ..." prints the middle value.
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
