"""The benchmark's printed tables: figures, ratios and the targets they are held against."""

import os
import platform
import subprocess
import sys
import time

import inputs

NAME_WIDTH = 38
LABEL_WIDTH = 22
VERSIONS = {"sox": ["sox", "--version"], "ffmpeg": ["ffmpeg", "-version"],
            "sndfile-convert": ["dpkg-query", "-W", "-f", "sndfile-programs ${Version}", "sndfile-programs"]}


def progress(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", file=sys.stderr, flush=True)


def version_of(argv):
    try:
        out = subprocess.run(argv, capture_output=True, text=True, timeout=10)
    except OSError:
        return "?"
    lines = (out.stdout or out.stderr).strip().splitlines()
    return lines[0].strip() if lines else "?"


def header(args, kavu, peers, cores, with_memory, space):
    print(f"kavu-convert benchmark, {time.strftime('%Y-%m-%d %H:%M')}, {platform.node()}: {cores} cores, "
          f"{os.sysconf('SC_PHYS_PAGES') * os.sysconf('SC_PAGE_SIZE') / (1 << 30):.0f} GiB")
    revision = version_of(["git", "-C", os.path.dirname(os.path.abspath(__file__)), "describe", "--always", "--dirty"])
    print(f"kavu-convert: {kavu} ({version_of([kavu, '--version'])}; tree at {revision})")
    for peer in peers:
        print(f"{peer}: {version_of(VERSIONS[peer]).removeprefix(peer + ':').strip()}")
    absent = [p for p in ("sox", "sndfile-convert", "ffmpeg") if p not in peers]
    if absent:
        print("not installed, so not compared: " + ", ".join(absent))
    print(f"{args.runs} counted runs of each command after one warm-up, taken in turn; "
          f"a command taking over 20 s runs once; bound {args.bound:.0f} s a run")
    if not with_memory:
        print("/usr/bin/time is missing: no peak memory")
    print(space)
    print()


def seconds(value):
    return f"{value:.3f}" if value < 10 else f"{value:.1f}"


def figures(result):
    """median, min-max and peak of a result, or what stopped it."""
    if result.failure:
        return f"failed ({result.failure})"
    if result.stopped_after:
        return f"stopped after {result.stopped_after:.0f} s"
    if not result.walls:
        return "not run"
    spread = f"{seconds(min(result.walls))} - {seconds(max(result.walls))}"
    peak = f"{result.peak_mib:8.1f}" if result.peak_mib is not None else "       -"
    runs = "" if len(result.walls) > 1 else "  (1 run)"
    return f"{seconds(result.median):>8}  {spread:>17}  {peak}{runs}"


def print_rows(title, groups, absent=()):
    """One row a command: its figures; absent holds (label, text) of commands not run."""
    print(title)
    print(f"{'':{NAME_WIDTH}} {'command':{LABEL_WIDTH}} {'median s':>8}  {'min - max s':>17}  {'peak MiB':>8}")
    for name, results in groups:
        for i, result in enumerate(results):
            print(f"{name if i == 0 else '':{NAME_WIDTH}} {result.command.label:{LABEL_WIDTH}} {figures(result)}")
    for label, text in absent:
        print(f"{'':{NAME_WIDTH}} {label:{LABEL_WIDTH}} {text}")
    print()


def by_role(results, role):
    return [r for r in results if r.command.role == role]


def conversion_ratios(results):
    """(kavu, fastest peer or None, kavu/peer, kavu/cp, kavu/dd) of one conversion's results."""
    kavu = by_role(results, "kavu")[0]
    peers = [r for r in by_role(results, "peer") if r.ok]
    fastest = min(peers, key=lambda r: r.median) if peers else None
    if not kavu.ok:
        return kavu, fastest, None, None, None
    floors = [by_role(results, role) for role in ("cp", "dd")]
    over = [kavu.median / f[0].median if f and f[0].ok else None for f in floors]
    return kavu, fastest, kavu.median / fastest.median if fastest else None, *over


def output_notes(name, results):
    """A peer whose output differs much in size from kavu-convert's wrote another format."""
    mine = by_role(results, "kavu")[0].output_bytes
    notes = []
    for r in by_role(results, "peer"):
        if mine and r.output_bytes and abs(r.output_bytes - mine) > mine / 100:
            notes.append(f"{name}: {r.command.label} wrote {r.output_bytes:,} bytes, kavu-convert {mine:,}")
    return notes


def ratio(value):
    return f"{value:.2f}" if value is not None else "-"


def print_ratios(conversions):
    print("Ratios of median times")
    print(f"{'':{NAME_WIDTH}} {'kavu s':>8}  {'fastest peer':<16} {'its s':>7}  {'kavu/peer':>9}  {'kavu/cp':>7}"
          f"  {'kavu/dd':>7}")
    notes = []
    for name, results in conversions:
        kavu, fastest, over_peer, over_cp, over_dd = conversion_ratios(results)
        mine = seconds(kavu.median) if kavu.ok else "failed"
        peer = (fastest.command.label, seconds(fastest.median)) if fastest else ("none", "-")
        print(f"{name:{NAME_WIDTH}} {mine:>8}  {peer[0]:<16} {peer[1]:>7}  {ratio(over_peer):>9}  {ratio(over_cp):>7}"
              f"  {ratio(over_dd):>7}")
        notes += output_notes(name, results)
    for note in notes:
        print("  note: " + note)
    print()


def batch_speedups(results, jobs):
    """{n: (over the loop, over xargs -P n)} for each --batch -j n that ran."""
    by_label = {r.command.label: r for r in results}
    loop = by_label.get("shell loop")
    speedups = {}
    for n in jobs:
        batch, xargs = by_label.get(f"--batch -j {n}"), by_label.get(f"xargs -P {n}")
        if batch and batch.ok:
            speedups[n] = (loop.median / batch.median if loop and loop.ok else None,
                           xargs.median / batch.median if xargs and xargs.ok else None)
    return speedups


def print_batch(batch, count):
    """The many-files table, each command's time a file, and --batch's speed-ups."""
    jobs, with_batch, results = batch
    absent = [] if with_batch else [(f"--batch -j {n}", "not available (no --batch option)") for n in jobs]
    print_rows("Many small files", [(f"{count:,} small WAVs to WAV", results)], absent)
    for r in results:
        if r.ok:
            print(f"  {r.command.label}: {r.median / count * 1000:.2f} ms a file")
        if r.ok and r.output_files != count:
            print(f"  note: {r.command.label} wrote {r.output_files} files of {count}")
    speedups = batch_speedups(results, jobs) if with_batch else {}
    for n, (over_loop, over_xargs) in speedups.items():
        print(f"  --batch -j {n}: {ratio(over_loop)} x faster than the shell loop, "
              f"{ratio(over_xargs)} x faster than xargs -P {n}")
    print()
    return speedups


def verdict(met):
    return "met" if met else "not met"


def measured(pairs):
    """The (name, value) pairs that have a value."""
    return [(name, value) for name, value in pairs if value is not None]


def conversion_targets(conversions):
    peer_text = "every conversion a peer does: <= 0.5 x fastest peer"
    gib_text = "<= 1.1 x cp on 1 GiB"
    memory_text = "peak memory < 16 MiB, any plain conversion"
    rows = []
    against_peer = measured((name, conversion_ratios(r)[2]) for name, r in conversions)
    if against_peer:
        worst = max(against_peer, key=lambda item: item[1])
        within = sum(1 for _, v in against_peer if v <= 0.5)
        rows.append((peer_text, f"worst {worst[1]:.2f} ({worst[0]}), {within} of {len(against_peer)} within",
                     verdict(within == len(against_peer))))
    else:
        rows.append((peer_text, "no peer ran", "not measured"))
    on_gib = measured((name, conversion_ratios(r)[3]) for name, r in conversions if "1 GiB" in name)
    if on_gib:
        worst = max(on_gib, key=lambda item: item[1])
        rows.append((gib_text, f"worst {worst[1]:.2f} ({worst[0]})", verdict(worst[1] <= 1.1)))
    else:
        rows.append((gib_text, "no 1 GiB row ran", "not measured"))
    peaks = measured((name, by_role(r, "kavu")[0].peak_mib) for name, r in conversions)
    if peaks:
        worst = max(peaks, key=lambda item: item[1])
        rows.append((memory_text, f"largest {worst[1]:.1f} MiB ({worst[0]})", verdict(worst[1] < 16)))
    else:
        rows.append((memory_text, "no peak memory", "not measured"))
    return rows


def list_targets(items):
    rows = []
    listing = {r.command.label: r for r in items[0][1]}
    for label, bound in (("--list", 0.3), ("--list --json", 1.0)):
        r = listing[label]
        text = f"{label} of the {inputs.BANK_RECORDS:,}-record bank < {bound} s"
        rows.append((text, f"{seconds(r.median)} s", verdict(r.median < bound)) if r.ok else
                    (text, figures(r), "not met"))
    peaks = [r.peak_mib for r in listing.values() if r.ok and r.peak_mib is not None]
    memory_text = "--list and --list --json < 64 MiB"
    rows.append((memory_text, f"largest {max(peaks):.1f} MiB", verdict(max(peaks) < 64)) if peaks else
                (memory_text, "no peak memory", "not measured"))
    return rows


def batch_target(batch, speedups):
    text = "--batch -j 15 >= 10 x faster than the shell loop"
    if not batch[1]:
        return (text, "not available (no --batch option)", "not measured")
    over_loop = speedups.get(15, (None, None))[0]
    if over_loop is None:
        return (text, "failed", "not met")
    return (text, f"{over_loop:.1f} x", verdict(over_loop >= 10))


def print_targets(rows):
    print("Targets")
    text_width = max(len(row[0]) for row in rows) + 2
    measured_width = max(len(row[1]) for row in rows) + 2
    for text, measured, judged in rows:
        print(f"  {text:{text_width}}{measured:{measured_width}}{judged}")
    print()


def print_all(conversions, items, batch, count, load_before, load_after):
    print_rows("Conversions (every output 16-bit PCM)", conversions)
    print_ratios(conversions)
    print_rows("Items of a module and a bank", items)
    speedups = print_batch(batch, count)
    print_targets(conversion_targets(conversions) + list_targets(items) + [batch_target(batch, speedups)])
    print("load average (1, 5, 15 min): before " + ", ".join(f"{v:.2f}" for v in load_before)
          + "; after " + ", ".join(f"{v:.2f}" for v in load_after))
