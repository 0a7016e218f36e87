#!/usr/bin/env bash
# Seeds for the fuzz targets: the example converted by KAVU's own writers into every
# format they write, small files of the other rows made by sox from a generated tone,
# and with a third argument (build/tests/kavu_fuzz_seeds) the test fixtures' files of
# the rows neither makes.
# usage: make_seeds.sh KAVU_CONVERT OUT_DIR [KAVU_FUZZ_SEEDS]
set -u
convert=$1
out=$2
fixtures=${3:-}
mkdir -p "$out"
here=$(cd "$(dirname "$0")/../.." && pwd)
example="$here/examples/loop.wav"
[ -f "$example" ] && cp "$example" "$out/loop.wav"
for ext in txt wav au aif iff pat raw sbk sf2 sds snd wfb wfp; do
    "$convert" "$example" "$out/seed.$ext" >/dev/null 2>&1 || rm -f "$out/seed.$ext"
done
if command -v sox >/dev/null; then
    for spec in "au:" "aiff:" "aifc:-t aifc" "8svx:" "voc:" "avr:" "sf:" "smp:" "sndt:" \
                "sndr:" "txw:" "ul:" "cdr:" "wav:-e ima-adpcm" "wav:-e ms-adpcm" "wav:-e mu-law" \
                "voc:-b 16" "voc:-c 2 -b 8 -e unsigned" "aifc:-t aifc -e floating-point -b 32" \
                "au:-e floating-point -b 64" "wav:-c 2 -e ima-adpcm"; do
        ext=${spec%%:*}
        opts=${spec#*:}
        name="sox-$(echo "$ext$opts" | tr -c 'a-z0-9' '_').$ext"
        # shellcheck disable=SC2086
        sox -n -r 8000 -c 1 $opts "$out/$name" synth 0.02 sine 440 >/dev/null 2>&1 || rm -f "$out/$name"
    done
fi
# Compressed AIFC and typed VOC blocks that only ffmpeg writes.
if command -v ffmpeg >/dev/null && command -v sox >/dev/null; then
    sox -n -r 8000 -c 2 "$out/ff-source.wav" synth 0.02 sine 440 >/dev/null 2>&1
    for codec in pcm_s16le pcm_mulaw pcm_alaw pcm_f64be pcm_u8; do
        ffmpeg -v error -y -i "$out/ff-source.wav" -c:a "$codec" -f aiff "$out/ffmpeg-$codec.aifc" >/dev/null 2>&1 ||
            rm -f "$out/ffmpeg-$codec.aifc"
        ffmpeg -v error -y -i "$out/ff-source.wav" -c:a "$codec" "$out/ffmpeg-$codec.voc" >/dev/null 2>&1 ||
            rm -f "$out/ffmpeg-$codec.voc"
    done
    rm -f "$out/ff-source.wav"
fi
if [ -n "$fixtures" ] && [ -x "$fixtures" ]; then
    "$fixtures" "$out" || echo "make_seeds: $fixtures failed" >&2
fi
exit 0
