#!/usr/bin/env python3
"""Benchmark of kavu-convert: whole commands timed side by side with sox, sndfile-convert,
ffmpeg and cp on inputs it generates, printed as a table with ratios and the targets each
figure is held against. It judges, but it is no test: it exits 0 unless it cannot run.

    bench/run.py [--quick] [--kavu PATH] [--work DIR] [--runs N]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import inputs
import report
from timing import Command, measure, memory_available

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = ("sox", "sndfile-convert", "ffmpeg")

# name, input, output extension, output samples: 16-bit PCM, or the source's width (24-bit
# PCM, float) where kavu-convert keeps it in the target.
CONVERSIONS = [
    ("wav16 -> wav, 100 MiB", "wav16-100M", "wav", "16"),
    ("wav16 -> aif, 100 MiB", "wav16-100M", "aif", "16"),
    ("wav16 -> au, 100 MiB", "wav16-100M", "au", "16"),
    ("wav16 -> wav, 1 GiB", "wav16-1G", "wav", "16"),
    ("wav16 -> aif, 1 GiB", "wav16-1G", "aif", "16"),
    ("wav24 -> wav24", "wav24.wav", "wav", "24"),
    ("float -> float wav", "float.wav", "wav", "float"),
    ("IMA ADPCM -> wav16", "ima.wav", "wav", "16"),
    ("MS ADPCM -> wav16", "ms.wav", "wav", "16"),
    ("mu-law wav -> wav16", "mulaw.wav", "wav", "16"),
    ("mu-law au -> wav16", "mulaw.au", "wav", "16"),
]
FFMPEG_CODECS = {("wav", "16"): "pcm_s16le", ("aif", "16"): "pcm_s16be", ("au", "16"): "pcm_s16be",
                 ("wav", "24"): "pcm_s24le", ("wav", "float"): "pcm_f32le"}
SOX_SAMPLES = {"16": ["-b", "16", "-e", "signed-integer"], "24": ["-b", "24", "-e", "signed-integer"],
               "float": ["-b", "32", "-e", "floating-point"]}
SNDFILE_SAMPLES = {"16": "-pcm16", "24": "-pcm24", "float": "-float32"}


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="2 runs of each command, shorter bounds")
    parser.add_argument("--kavu", default=os.path.join(HERE, "..", "build", "kavu-convert"),
                        help="the kavu-convert to time (default: build/kavu-convert)")
    parser.add_argument("--work", default=os.environ.get("TMPDIR", "/tmp"),
                        help="where the work folder is made (default: $TMPDIR or /tmp)")
    parser.add_argument("--runs", type=int, help="counted runs of each command (default 5, --quick 2)")
    args = parser.parse_args()
    args.runs = args.runs or (2 if args.quick else 5)
    if args.runs < 1:
        parser.error("--runs takes a count from 1")
    # A run still going after the bound is stopped and reported as such.
    args.bound = 120.0 if args.quick else 900.0
    return args


def peer_argv(tool, source, target, ext, samples):
    if tool == "sox":  # -D: no dither (every row keeps the source's width or has no more)
        return [tool, "-V1", "-D", source] + SOX_SAMPLES[samples] + [target]
    if tool == "sndfile-convert":
        return [tool, SNDFILE_SAMPLES[samples], source, target]
    return [tool, "-nostdin", "-v", "error", "-y", "-i", source, "-map_metadata", "-1",
            "-fflags", "+bitexact", "-c:a", FFMPEG_CODECS[(ext, samples)], target]


def conversion_group(kavu, peers, source, ext, samples, out):
    """kavu-convert, each peer and cp of kavu-convert's output, on one conversion."""
    mine = os.path.join(out, f"kavu.{ext}")
    commands = [Command("kavu-convert", [kavu, source, mine], mine, keep_output=True, role="kavu")]
    for tool in peers:
        target = os.path.join(out, f"{tool}.{ext}")
        commands.append(Command(tool, peer_argv(tool, source, target, ext, samples), target, role="peer"))
    # cp copies inside the kernel (copy_file_range); dd is the floor of a read and write loop.
    copy = os.path.join(out, f"cp.{ext}")
    commands.append(Command("cp of kavu's output", ["cp", mine, copy], copy, role="cp"))
    copy = os.path.join(out, f"dd.{ext}")
    commands.append(Command("dd bs=1M of it", ["dd", f"if={mine}", f"of={copy}", "bs=1M", "status=none"], copy,
                            role="dd"))
    return commands


def run_conversions(args, kavu, peers, paths, work):
    rows = []
    for name, key, ext, samples in CONVERSIONS:
        if key not in paths:
            continue
        report.progress(f"timing {name}")
        results = measure(conversion_group(kavu, peers, paths[key], ext, samples, work), args.runs, work,
                          args.bound)
        rows.append((name, results))
    return rows


def run_items(args, kavu, bank, module, work):
    """--list of the bank, --all of the module and of the bank."""
    out = os.path.join(work, "items")
    groups = [
        ("--list of the bank", [Command("--list", [kavu, "--list", bank]),
                                Command("--list --json", [kavu, "--list", "--json", bank])]),
        (f"--all of the module ({inputs.MODULE_INSTRUMENTS * inputs.MODULE_SAMPLES_EACH:,} samples)",
         [Command("--all", [kavu, "--all", out, module], out, output_is_folder=True)]),
        (f"--all of the bank ({inputs.BANK_RECORDS:,} records)",
         [Command("--all", [kavu, "--all", out, bank], out, output_is_folder=True)]),
    ]
    rows = []
    for name, commands in groups:
        report.progress(f"timing {name}")
        rows.append((name, measure(commands, args.runs, work, args.bound)))
    return rows


def batch_supported(kavu, small, work):
    """False when this kavu-convert refuses --batch as an unknown option."""
    out = os.path.join(work, "batch-probe")
    os.makedirs(out)
    probe = subprocess.run([kavu, "--batch", out, "--format", "wav", small], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    shutil.rmtree(out)
    return not (probe.returncode == 2 and b"unknown option" in probe.stderr.lower())


def batch_commands(kavu, smalls, work, jobs, with_batch):
    loop_out = os.path.join(work, "loop")
    loop = 'k=$1; o=$2; shift 2; for f; do "$k" "$f" "$o/${f##*/}"; done'
    commands = [Command("shell loop", ["sh", "-c", loop, "sh", kavu, loop_out, *smalls], loop_out,
                        output_is_folder=True)]
    for n in jobs:
        out = os.path.join(work, f"xargs-{n}")
        pairs = os.path.join(work, f"pairs-{n}")
        with open(pairs, "w") as listing:
            listing.writelines(f"{s}\0{os.path.join(out, os.path.basename(s))}\0" for s in smalls)
        commands.append(Command(f"xargs -P {n}", ["xargs", "-0", "-P", str(n), "-n", "2", "-a", pairs, kavu],
                                out, output_is_folder=True))
    if with_batch:
        for n in jobs:
            out = os.path.join(work, f"batch-{n}")
            commands.append(Command(f"--batch -j {n}", [kavu, "--batch", out, "--format", "wav", "-j", str(n),
                                                        *smalls], out, output_is_folder=True))
    return commands


def run_batch(args, kavu, smalls, work, cores):
    jobs = sorted({cores, 15})
    with_batch = batch_supported(kavu, smalls[0], work)
    report.progress(f"timing {len(smalls):,} small WAVs" + ("" if with_batch else " (no --batch)"))
    results = measure(batch_commands(kavu, smalls, work, jobs, with_batch), args.runs, work, args.bound)
    return jobs, with_batch, results


def make_inputs(work, with_gib):
    report.progress("making the inputs")
    started = time.perf_counter()
    paths = inputs.make_signals(work, with_gib)
    paths["bank"] = os.path.join(work, "bank.sbk")
    inputs.write_bank(paths["bank"])
    paths["module"] = os.path.join(work, "module.xm")
    inputs.write_module(paths["module"])
    smalls = inputs.make_small_wavs(os.path.join(work, "small"))
    report.progress(f"inputs made in {time.perf_counter() - started:.0f} s")
    return paths, smalls


def space_plan(parent):
    """(whether the 1 GiB rows fit or None when not even the rest does, a line saying so)."""
    free, full, rest = shutil.disk_usage(parent).free, inputs.bytes_needed(True), inputs.bytes_needed(False)
    line = f"free space in {parent}: {free / inputs.GIB:.1f} GiB, the run needs {full / inputs.GIB:.1f} GiB"
    if free >= full:
        return True, line
    if free >= rest:
        return False, line + f": the 1 GiB rows are left out (the rest needs {rest / inputs.GIB:.1f} GiB)"
    return None, line + f", {rest / inputs.GIB:.1f} GiB without the 1 GiB rows: too little to run"


def missing_tools(kavu):
    missing = [] if shutil.which("sox") else ["sox"]
    if not os.access(kavu, os.X_OK):
        missing.append(kavu)
    return missing


def main():
    args = parse_args()
    sys.stdout.reconfigure(line_buffering=True)  # the table and the progress lines in order
    kavu = os.path.abspath(args.kavu)
    missing = missing_tools(kavu)
    if missing:
        print("cannot run: missing " + ", ".join(missing), file=sys.stderr)
        return 1
    with_gib, space = space_plan(args.work)
    if with_gib is None:
        print("cannot run: " + space, file=sys.stderr)
        return 1
    peers = [p for p in PEERS if shutil.which(p)]
    cores = len(os.sched_getaffinity(0))
    report.header(args, kavu, peers, cores, memory_available(), space)
    work = tempfile.mkdtemp(prefix="kavu-bench-", dir=args.work)
    try:
        load_before = os.getloadavg()
        paths, smalls = make_inputs(work, with_gib)
        conversions = run_conversions(args, kavu, peers, paths, work)
        items = run_items(args, kavu, paths["bank"], paths["module"], work)
        batch = run_batch(args, kavu, smalls, work, cores)
        report.print_all(conversions, items, batch, len(smalls), load_before, os.getloadavg())
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
