"""Inputs of the benchmark: signals made with sox, and a module and a bank written from
their layouts here, since no tool at hand writes them."""

import os
import shutil
import struct
import subprocess

RATE = 44100
FRAME_BYTES = 4  # 16-bit stereo
MIB = 1 << 20
GIB = 1 << 30

MODULE_INSTRUMENTS = 128  # the most an XM module holds...
MODULE_SAMPLES_EACH = 16  # ...each with the most samples its note map tells apart
MODULE_FRAMES = 1000  # 16-bit frames of each module sample
BANK_RECORDS = 65535
BANK_POINTS = 8  # sample points of each bank record
SMALL_COUNT = 1000
SMALL_FRAMES = RATE // 4  # a quarter of a second

# The encodings derived from the 100 MiB master: file name -> sox output options.
ENCODINGS = {
    "wav24.wav": ["-b", "24"],
    "float.wav": ["-e", "floating-point", "-b", "32"],
    "ima.wav": ["-e", "ima-adpcm"],
    "ms.wav": ["-e", "ms-adpcm"],
    "mulaw.wav": ["-e", "mu-law"],
    "mulaw.au": ["-e", "mu-law"],
}


def sox(*args):
    subprocess.run(["sox", "-V1", *args], check=True)


def synth(path, frames, channels=2):
    """16-bit PCM of two sines a little below full scale, frames long."""
    sox("-n", "-r", str(RATE), "-c", str(channels), "-b", "16", path,
        "synth", f"{frames}s", "sine", "220", "sine", "331", "gain", "-3")


def bytes_needed(with_gib):
    """Free space the inputs and the largest outputs at one time take, roughly."""
    inputs = 100 * MIB * (1 + 1.5 + 2 + 0.26 * 2 + 0.5 * 2) + SMALL_COUNT * SMALL_FRAMES * 4 * 2
    largest = (GIB if with_gib else 100 * MIB) * 3  # the input, kavu's output, a peer's or cp's
    return int(inputs + largest + 512 * MIB)  # and the bank's items, a block each


def make_signals(work, with_gib):
    """Returns {name: path} of the 16-bit masters and their encodings."""
    paths = {"wav16-100M": os.path.join(work, "wav16-100M.wav")}
    synth(paths["wav16-100M"], 100 * MIB // FRAME_BYTES)
    if with_gib:
        paths["wav16-1G"] = os.path.join(work, "wav16-1G.wav")
        synth(paths["wav16-1G"], GIB // FRAME_BYTES)
    for name, options in ENCODINGS.items():
        paths[name] = os.path.join(work, name)
        sox(paths["wav16-100M"], *options, paths[name])
    return paths


def make_small_wavs(folder):
    """SMALL_COUNT short 16-bit stereo WAVs; returns their paths."""
    os.makedirs(folder)
    first = os.path.join(folder, "small-0000.wav")
    synth(first, SMALL_FRAMES)
    paths = [first]
    for i in range(1, SMALL_COUNT):
        paths.append(os.path.join(folder, f"small-{i:04d}.wav"))
        shutil.copyfile(first, paths[-1])
    return paths


def riff_chunk(tag, body):
    pad = b"\0" if len(body) % 2 else b""
    return tag + struct.pack("<I", len(body)) + body + pad


def riff_list(kind, *chunks):
    return riff_chunk(b"LIST", kind + b"".join(chunks))


def write_bank(path, records=BANK_RECORDS, points=BANK_POINTS):
    """A SoundFont 1 bank: one name and one sample header per record, no presets."""
    names = b"".join(f"wave {i}".encode().ljust(20, b"\0") for i in range(records))
    data = b"\0\1" * (points * records)
    headers = b"".join(
        struct.pack("<IIII", i * points, (i + 1) * points, i * points, (i + 1) * points - 1)
        for i in range(records))
    end_of_presets = b"EOP".ljust(20, b"\0") + struct.pack("<HHHIII", 0, 0, 0, 0, 0, 0)
    end_of_instruments = b"EOI".ljust(20, b"\0") + struct.pack("<H", 0)
    empty_bag = b"\0" * 4
    info = riff_list(b"INFO", riff_chunk(b"ifil", struct.pack("<HH", 1, 0)),
                     riff_chunk(b"INAM", b"many records\0\0"))
    sdta = riff_list(b"sdta", riff_chunk(b"snam", names), riff_chunk(b"smpl", data))
    pdta = riff_list(b"pdta", riff_chunk(b"phdr", end_of_presets), riff_chunk(b"pbag", empty_bag),
                     riff_chunk(b"pgen", empty_bag), riff_chunk(b"inst", end_of_instruments),
                     riff_chunk(b"ibag", empty_bag), riff_chunk(b"igen", empty_bag),
                     riff_chunk(b"shdr", headers))
    with open(path, "wb") as out:
        out.write(riff_chunk(b"RIFF", b"sfbk" + info + sdta + pdta))


def xm_sample_data(period):
    """Delta-coded 16-bit frames of a triangle wave of the given period."""
    previous, out = 0, bytearray()
    for i in range(MODULE_FRAMES):
        phase = i % period
        value = (phase * 2 * 16000 // period) - 16000 if phase < period // 2 else \
            16000 - ((phase - period // 2) * 2 * 16000 // period)
        out += struct.pack("<h", ((value - previous + 32768) & 0xFFFF) - 32768)
        previous = value
    return bytes(out)


def xm_sample_header(instrument, index):
    loop_start, loop_length = 0, MODULE_FRAMES * 2  # in bytes for 16-bit samples
    volume, finetune, kind, pan, relative_note = 64, 0, 0x11, 128, 0  # forward loop, 16-bit
    name = f"i{instrument} s{index}".encode().ljust(22, b"\0")
    return struct.pack("<IIIBbBBbB", MODULE_FRAMES * 2, loop_start, loop_length, volume,
                       finetune, kind, pan, relative_note, 0) + name


def xm_instrument(index, sample_data):
    """An instrument header (243 bytes), its sample headers and their data."""
    note_map = bytes(note * MODULE_SAMPLES_EACH // 96 for note in range(96))
    head = struct.pack("<I22sBH", 243, f"instrument {index}".encode(), 0, MODULE_SAMPLES_EACH)
    rest = struct.pack("<I", 40) + note_map + bytes(48 + 48 + 14) + struct.pack("<HH", 0, 0)
    samples = b"".join(xm_sample_header(index, s) for s in range(MODULE_SAMPLES_EACH))
    return head + rest + samples + b"".join(sample_data)


def write_module(path):
    """An XM module of one empty pattern and MODULE_INSTRUMENTS x MODULE_SAMPLES_EACH samples."""
    head = b"Extended Module: " + b"many samples".ljust(20, b"\0") + b"\x1a" + \
        b"bench".ljust(20, b"\0") + struct.pack("<H", 0x0104)
    orders = bytes(256)
    song = struct.pack("<IHHHHHHHH", 276, 1, 0, 4, 1, MODULE_INSTRUMENTS, 1, 6, 125) + orders
    pattern = struct.pack("<IBHH", 9, 0, 64, 0)  # 64 empty rows
    sample_data = [xm_sample_data(20 + 7 * s) for s in range(MODULE_SAMPLES_EACH)]
    with open(path, "wb") as out:
        out.write(head + song + pattern)
        for i in range(MODULE_INSTRUMENTS):
            out.write(xm_instrument(i, sample_data))
