#!/usr/bin/env bash
# CPU time of dtmf2's default detector against spandsp's dtmf_rx, side by side on one core, on
# the recordings a call centre stores: half an hour of keys over speech at 8000 Hz mono, an hour of speech, an
# hour of silence, and the keys-and-speech recording at 44100 Hz stereo (against dtmf_rx on its
# 8000 Hz mono copy, the peer's own rate). Each command runs several rounds in turn; the median
# user + system time of each is printed with its ratio to dtmf_rx's. Then -j 8 against -j 1 on
# two hours of keys and speech (wall time, the machine's cores).
#   bench/peer_cpu.sh [CORE]            (default core 2)
#   PEER_CPU_ROUNDS   rounds (default 5)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
core="${1:-2}"
rounds="${PEER_CPU_ROUNDS:-5}"
dtmf2="$root/build/native/cli/dtmf2"
peer="$root/build/native/bench/spandsp_dtmf"
for tool in "$dtmf2" "$peer" /usr/bin/time sox espeak-ng; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "peer_cpu: no $tool (build dtmf2 and spandsp_dtmf; bash scripts/setup.sh eval installs the rest)" >&2
        exit 1
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Ten minutes of speech: a few minutes of espeak-ng's voices, repeated.
text="The quick brown fox jumps over the lazy dog while the agent reads the card number back."
for voice in en en-us de fr es; do
    espeak-ng -v "$voice" -s 160 -w "$work/voice-$voice.wav" "$(printf '%s ' $text $text $text $text $text $text)"
done
sox "$work"/voice-*.wav -r 8000 -c 1 -b 16 "$work/voices.wav"
sox "$work/voices.wav" "$work/speech10.wav" repeat - trim 0 600
sox "$work/speech10.wav" "$work/speech60.wav" repeat 5
sox -n -r 8000 -c 1 -b 16 "$work/silence60.wav" trim 0 3600
# Keys over the speech: sixteen keys every ten seconds, 6 dB above it, nothing clipped.
"$dtmf2" generate "$(printf '0123456789*#ABCD%.0s' $(seq 60))" --rate 8000 --tone 80 --pause 545 -o "$work/keys.wav"
sox -m -v 0.5 "$work/speech10.wav" -v 1 "$work/keys.wav" "$work/mixed10.wav" trim 0 600
# Half an hour of it, so that the CPU times lie well above the timer's 10 ms.
sox "$work/mixed10.wav" "$work/mixed30.wav" repeat 2
sox "$work/mixed30.wav" -r 44100 -c 2 "$work/mixed30-44k.wav"
sox "$work/mixed10.wav" "$work/mixed120.wav" repeat 11

names=(keys-speech keys-speech-rx speech-hour speech-hour-rx silence-hour silence-hour-rx stereo-44k stereo-44k-rx)
commands=("$dtmf2 decode -j 1 $work/mixed30.wav" "$peer $work/mixed30.wav"
    "$dtmf2 decode -j 1 $work/speech60.wav" "$peer $work/speech60.wav"
    "$dtmf2 decode -j 1 $work/silence60.wav" "$peer $work/silence60.wav"
    "$dtmf2 decode -j 1 $work/mixed30-44k.wav" "$peer $work/mixed30.wav")

declare -A times
for ((r = 0; r < rounds; ++r)); do
    for i in "${!names[@]}"; do
        /usr/bin/time -f "%U %S" -o "$work/cpu" taskset -c "$core" ${commands[$i]} >/dev/null
        times[${names[$i]}]+="$(awk '{ print $1 + $2 }' "$work/cpu") "
    done
done

source "$root/bench/median.sh"
echo "peer_cpu: core $core, median CPU time of $rounds rounds"
for name in keys-speech speech-hour silence-hour stereo-44k; do
    ours="$(median "${times[$name]}")"
    theirs="$(median "${times[$name-rx]}")"
    awk -v n="$name" -v a="$ours" -v b="$theirs" 'BEGIN {
        printf "  %-13s dtmf2 %6.2f s, dtmf_rx %6.2f s: %5.2f x dtmf_rx\n", n, a, b, (b > 0 ? a / b : 0)
    }'
done

wall() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); awk -v s="$s" -v e="$e" 'BEGIN { print e - s }'; }
one="$(wall "$dtmf2" decode -j 1 "$work/mixed120.wav")"
eight="$(wall "$dtmf2" decode -j 8 "$work/mixed120.wav")"
awk -v a="$one" -v b="$eight" 'BEGIN { printf "  two hours, -j 8 against -j 1: %.1f s and %.1f s wall, %.2f x\n", a, b, a / b }'
