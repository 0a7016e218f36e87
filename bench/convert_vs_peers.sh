#!/usr/bin/env bash
# Times whole conversions by kavu-convert against sox, sndfile-convert and cp of the same
# bytes (the I/O floor) on a generated signal. Prints seconds and ratios; it judges nothing.
#   bench/convert_vs_peers.sh [build/kavu-convert] [seconds of audio]
set -euo pipefail
convert=${1:-build/kavu-convert}
seconds=${2:-600}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v sox >/dev/null || { echo "sox is needed to make the signal" >&2; exit 2; }
sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth "$seconds" sine 220 sine 331 2>/dev/null
echo "signal: ${seconds}s of 16-bit stereo at 44100 Hz ($(stat -c %s "$work/in.wav") bytes), best of $runs"

best() {  # best wall time of a command, in seconds
    local best=""
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        best=$(echo "$end - $start" | bc -l | awk -v b="$best" '{ if (b == "" || $1 < b) print $1; else print b }')
    done
    echo "$best"
}

floor=$(best cp "$work/in.wav" "$work/copy.wav")
printf '%-34s %8.3f s\n' "cp (I/O floor)" "$floor"
row() {
    local name=$1; shift
    local t; t=$(best "$@")
    printf '%-34s %8.3f s  %6.1f x cp\n' "$name" "$t" "$(echo "$t / $floor" | bc -l)"
}
row "kavu-convert wav -> wav" "$convert" "$work/in.wav" "$work/k.wav"
row "kavu-convert wav -> aif" "$convert" "$work/in.wav" "$work/k.aif"
row "sox wav -> wav" sox "$work/in.wav" "$work/s.wav"
row "sox wav -> aif" sox "$work/in.wav" "$work/s.aif"
if command -v sndfile-convert >/dev/null; then
    row "sndfile-convert wav -> wav" sndfile-convert "$work/in.wav" "$work/f.wav"
    row "sndfile-convert wav -> aif" sndfile-convert "$work/in.wav" "$work/f.aif"
fi
