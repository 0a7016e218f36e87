#!/usr/bin/env python3
"""Long fuzz runs: keeps a number of fuzz processes busy until every target has run a
given number of executions in total, counting earlier runs logged in the same folder.

    tests/fuzz/campaign.py --build build-fuzz --work fuzz-work --goal 10000000

Each chunk runs one target for --chunk seconds on that target's corpus
(WORK/corpus/TARGET, seeded from --seeds folders on its first chunk); its log goes to
WORK/runs/TARGET.N.log and what it finds to WORK/art/TARGET/. The next free process goes
to the target that can reach the goal soonest at the rate of its last run, so that a
campaign cut short by --hours leaves as many targets done as it can; a target not yet
measured goes first. A chunk that needs fewer executions than a full one would run is
held to them (-runs). Fuzz processes of the build already running when the script starts
(from a stopped controller, say) take up workers until they end. A finding stops that
target. WORK/status.txt
shows the totals while it runs; the last lines printed are the totals at the end.
Executions run where their logs are not at hand (another machine) can be counted in
with --baseline, a file of "TARGET EXECUTIONS" lines.
"""
import argparse
import glob
import os
import re
import subprocess
import sys
import time
from dataclasses import dataclass

FINDING = re.compile(r"ERROR: |runtime error|deadly signal|Test unit written")


def executions(log):
    """Executions a run made: its final statistic, or its last status line."""
    text = open(log, errors="replace").read()
    final = re.findall(r"stat::number_of_executed_units: (\d+)", text)
    if final:
        return int(final[-1])
    status = re.findall(r"^#(\d+)", text, re.M)
    return int(status[-1]) if status else 0


def rate(log):
    """Executions per second a run last reported."""
    rates = re.findall(r"exec/s: (\d+)", open(log, errors="replace").read())
    return int(rates[-1]) if rates else 0


def read_baseline(path):
    counts = {}
    if path:
        for line in open(path):
            fields = line.split()
            if len(fields) >= 2 and fields[1].isdigit():
                counts[fields[0]] = counts.get(fields[0], 0) + int(fields[1])
    return counts


def found(log):
    return bool(FINDING.search(open(log, errors="replace").read()))


@dataclass
class Chunk:
    proc: subprocess.Popen
    target: str
    log: str
    expected: int  # executions it should run


class Campaign:
    def __init__(self, args):
        self.args = args
        self.bin = os.path.join(args.build, "tests", "fuzz")
        self.targets = sorted(os.path.basename(p) for p in glob.glob(os.path.join(self.bin, "fuzz_*"))
                              if os.access(p, os.X_OK))
        if not self.targets:
            sys.exit(f"no fuzz targets in {self.bin}: build with -DKAVU_FUZZ=ON first")
        self.work = args.work
        for sub in ("runs", "corpus", "art"):
            os.makedirs(os.path.join(self.work, sub), exist_ok=True)
        self.baseline = read_baseline(args.baseline)
        self.running = []  # Chunk
        self.strays = []  # pids of this build's fuzz processes started before this script
        self.rates = {}
        for t in self.targets:
            logs = self.logs(t)
            if logs:
                self.rates[t] = rate(max(logs, key=os.path.getmtime))
        self.stopped = set()
        self.strays = self.find_strays()

    def find_strays(self):
        pids = []
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    program = cmdline.read().split(b"\0")[0].decode(errors="replace")
            except OSError:
                continue
            if os.path.dirname(os.path.abspath(program)) == os.path.abspath(self.bin):
                pids.append(int(entry))
        return pids

    def busy_workers(self):
        self.strays = [pid for pid in self.strays if os.path.exists(f"/proc/{pid}")]
        return len(self.running) + len(self.strays)

    def logs(self, target):
        return glob.glob(os.path.join(self.work, "runs", f"{target}.*.log"))

    def totals(self):
        return {t: self.baseline.get(t, 0) + sum(executions(log) for log in self.logs(t))
                for t in self.targets}

    def start(self, target, runs):
        log = os.path.join(self.work, "runs", f"{target}.{len(self.logs(target))}.log")
        corpus = os.path.join(self.work, "corpus", target)
        art = os.path.join(self.work, "art", target) + "/"
        fresh = not os.path.isdir(corpus)
        os.makedirs(corpus, exist_ok=True)
        os.makedirs(art, exist_ok=True)
        max_len = self.args.import_max_len if target.startswith("fuzz_import_") else self.args.max_len
        cmd = [os.path.join(self.bin, target), f"-max_total_time={self.args.chunk}",
               f"-max_len={max_len}", "-malloc_limit_mb=256", "-rss_limit_mb=2048", "-timeout=2",
               "-print_final_stats=1", f"-artifact_prefix={art}", corpus]
        if runs:
            cmd.insert(1, f"-runs={runs}")
        if self.args.dict:
            cmd.insert(1, f"-dict={self.args.dict}")
        if fresh:
            cmd += [s for s in self.args.seeds if os.path.isdir(s)]
        out = open(log, "w")
        expected = runs or self.rates.get(target, 0) * self.args.chunk
        self.running.append(Chunk(subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT),
                                  target, log, expected))

    def reap(self):
        for chunk in list(self.running):
            target, log = chunk.target, chunk.log
            if chunk.proc.poll() is None:
                continue
            self.running.remove(chunk)
            self.rates[target] = rate(log)
            if found(log):
                self.stopped.add(target)
                print(f"finding in {target}: see {log}", flush=True)

    def write_status(self, totals):
        busy = [c.target for c in self.running]
        with open(os.path.join(self.work, "status.txt"), "w") as status:
            for t in self.targets:
                note = " stopped by a finding" if t in self.stopped else ""
                note += f" running x{busy.count(t)}" if t in busy else ""
                status.write(f"{t:28s} {totals[t]:12d}{note}\n")

    def executions_left(self, target, totals):
        """Executions the target needs beyond what its running chunks are expected to run."""
        coming = sum(max(0, c.expected - executions(c.log)) for c in self.running if c.target == target)
        return self.args.goal - totals[target] - coming

    def time_left(self, target, totals):
        """Seconds of one process the target still needs beyond its running chunks;
        None once those chunks will do (or, unmeasured, until its first one ends)."""
        measured = self.rates.get(target)
        if not measured:
            return None if any(c.target == target for c in self.running) else -1.0
        left = self.executions_left(target, totals)
        return left / measured if left > 0 else None

    def run(self):
        deadline = time.time() + self.args.hours * 3600 if self.args.hours else None
        while True:
            self.reap()
            totals = self.totals()
            self.write_status(totals)
            wanted = [t for t in self.targets if t not in self.stopped and totals[t] < self.args.goal]
            if deadline and time.time() > deadline:
                wanted = []
            if not wanted and not self.busy_workers():
                break
            while self.busy_workers() < self.args.workers:
                left = {t: self.time_left(t, totals) for t in wanted}
                ready = [t for t in wanted if left[t] is not None]
                if not ready:
                    break
                target = min(ready, key=lambda t: left[t])
                runs = self.executions_left(target, totals) if target in self.rates else 0
                full = self.rates.get(target, 0) * self.args.chunk
                self.start(target, runs if 0 < runs < full else 0)
            time.sleep(5)
        for t, n in self.totals().items():
            print(f"{t:28s} {n:12d}{'  stopped by a finding' if t in self.stopped else ''}")
        return 1 if self.stopped else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build-fuzz", help="the fuzz build folder")
    parser.add_argument("--work", default="fuzz-work", help="corpora, logs and findings")
    parser.add_argument("--goal", type=int, default=10_000_000, help="executions per target")
    parser.add_argument("--workers", type=int, default=max(1, (os.cpu_count() or 2) - 1))
    parser.add_argument("--chunk", type=int, default=300, help="seconds a process runs")
    parser.add_argument("--hours", type=float, default=0, help="start no chunk after this")
    parser.add_argument("--max-len", type=int, default=65536, help="longest decoder input")
    parser.add_argument("--import-max-len", type=int, default=65536, help="longest import input")
    parser.add_argument("--dict", default=os.path.join(os.path.dirname(__file__), "kavu.dict"))
    parser.add_argument("--seeds", nargs="*", default=[], help="seed folders for new corpora")
    parser.add_argument("--baseline", help="file of 'TARGET EXECUTIONS' lines run elsewhere")
    sys.exit(Campaign(parser.parse_args()).run())


if __name__ == "__main__":
    main()
