#!/usr/bin/env bash
# Peak memory of kavu-convert --list and --list --json on a generated bank of many
# records (65,535 wavesamples by default). Prints kilobytes; it judges nothing.
#   bench/list_memory.sh [build/kavu-convert] [records]
set -euo pipefail
convert=${1:-build/kavu-convert}
records=${2:-65535}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v python3 >/dev/null || { echo "python3 is needed to make the bank" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed to measure" >&2; exit 2; }

# A SoundFont 1 bank: one name and one sample header per record, 8 points of data each.
python3 - "$work/bank.sbk" "$records" <<'PY'
import struct, sys
path, n = sys.argv[1], int(sys.argv[2])
points = 8
def chunk(tag, body):
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack("<I", len(body)) + body + pad
def lst(kind, *chunks):
    return chunk(b"LIST", kind + b"".join(chunks))
names = b"".join(("wave %d" % i).encode().ljust(20, b"\0") for i in range(n))
smpl = b"\0\1" * (points * n)
shdr = b"".join(struct.pack("<IIII", i * points, (i + 1) * points, i * points, (i + 1) * points - 1)
                for i in range(n))
eop = b"EOP".ljust(20, b"\0") + struct.pack("<HHHIII", 0, 0, 0, 0, 0, 0)
eoi = b"EOI".ljust(20, b"\0") + struct.pack("<H", 0)
bank = chunk(b"RIFF", b"sfbk"
             + lst(b"INFO", chunk(b"ifil", struct.pack("<HH", 1, 0)), chunk(b"INAM", b"many records\0\0"))
             + lst(b"sdta", chunk(b"snam", names), chunk(b"smpl", smpl))
             + lst(b"pdta", chunk(b"phdr", eop), chunk(b"pbag", b"\0" * 4), chunk(b"pgen", b"\0" * 4),
                   chunk(b"inst", eoi), chunk(b"ibag", b"\0" * 4), chunk(b"igen", b"\0" * 4),
                   chunk(b"shdr", shdr)))
open(path, "wb").write(bank)
PY

peak() {  # peak resident memory of a command, in KB
    /usr/bin/time -f "%M" -o "$work/peak" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    cat "$work/peak"
}
waves=$("$convert" --list "$work/bank.sbk" | grep -c ' wavesample ')
echo "bank: $records records generated, $waves wavesamples read ($(stat -c %s "$work/bank.sbk") bytes)"
for mode in "--list" "--list --json"; do
    # shellcheck disable=SC2086
    kb=$(peak "$convert" $mode "$work/bank.sbk")
    printf '%-16s %8d KB peak  %6d bytes a wavesample\n' "$mode" "$kb" "$((kb * 1024 / (waves > 0 ? waves : 1)))"
done
