# Sourced by the throughput scripts: the recording they all decode, the busiest a keypad gets.

# One key with its pause is 200 ms, so five keys per second of recording.
busy_keys_per_second=5

# busy_keys COUNT: prints COUNT keys, the sixteen in turn.
busy_keys() {
    local count="$1" keys=""
    while (( ${#keys} < count )); do keys+="0123456789*#ABCD"; done
    echo "${keys:0:count}"
}

# busy_recording DTMF2 SECONDS RATE FILE: writes a recording of SECONDS full of keys, in noise
# 20 dB below them.
busy_recording() {
    local tool="$1" seconds="$2" rate="$3" file="$4"
    "$tool" generate "$(busy_keys $((seconds * busy_keys_per_second)))" --rate "$rate" --snr 20 -o "$file"
}
