"""Whole-command timing: wall time around the process, peak memory from /usr/bin/time."""

import os
import shutil
import signal
import statistics
import subprocess
import threading
import time
from dataclasses import dataclass, field

TIME = "/usr/bin/time"
# A command whose first run takes longer than this is not repeated: its first run counts.
LONG_RUN_SECONDS = 20.0


@dataclass
class Command:
    label: str
    argv: list
    output: str = None  # removed before each run: a file, or a folder made anew
    output_is_folder: bool = False
    keep_output: bool = False  # left after the runs (another command reads it)
    role: str = ""  # what the tables make of it: "kavu", "peer", "cp", "dd"


@dataclass
class Result:
    command: Command
    walls: list = field(default_factory=list)
    peaks_kb: list = field(default_factory=list)
    failure: str = None
    stopped_after: float = None  # the bound that ended a run, in seconds
    output_bytes: int = None  # of the first run's output
    output_files: int = None

    @property
    def ok(self):
        return self.failure is None and self.stopped_after is None and self.walls

    @property
    def median(self):
        return statistics.median(self.walls)

    @property
    def peak_mib(self):
        return max(self.peaks_kb) / 1024 if self.peaks_kb else None


def memory_available():
    return os.access(TIME, os.X_OK)


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def measure_output(result):
    path = result.command.output
    if not path or not os.path.exists(path):
        return
    if os.path.isdir(path):
        names = os.listdir(path)
        result.output_files = len(names)
        result.output_bytes = sum(os.path.getsize(os.path.join(path, n)) for n in names)
    else:
        result.output_files, result.output_bytes = 1, os.path.getsize(path)


def stop(process, result, bound):
    """Ends a run past its bound: the group holds this run's processes only."""
    result.stopped_after = bound
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def run_once(result, work, bound):
    """One run of the command; adds its wall time and peak memory, or marks its failure."""
    command = result.command
    if command.output:
        remove(command.output)
        if command.output_is_folder:
            os.makedirs(command.output)
    # Each run starts with no dirty pages waiting: otherwise the kernel's write-back of the
    # previous command's gigabyte throttles whichever command comes next.
    os.sync()
    argv = command.argv
    errors_path, peak_path = os.path.join(work, "stderr.txt"), None
    if memory_available():
        peak_path = os.path.join(work, "peak.txt")
        argv = [TIME, "-f", "%M", "-o", peak_path, *argv]
    with open(errors_path, "wb") as errors:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=errors, start_new_session=True)
        # A blocking wait: Popen.wait with a timeout polls, and its sleeps would be timed.
        timer = threading.Timer(bound, stop, (process, result, bound))
        timer.start()
        try:
            code = process.wait()
        except BaseException:  # Ctrl-C: the run is in a session of its own and did not see it
            stop(process, result, 0)
            process.wait()
            raise
        finally:
            timer.cancel()
        wall = time.perf_counter() - start
    if result.stopped_after:
        code = None
    if peak_path and os.path.exists(peak_path):
        with open(peak_path) as lines:  # an exit status line may come first
            last = (lines.read().strip().splitlines() or [""])[-1]
        os.remove(peak_path)
        if last.isdigit():
            result.peaks_kb.append(int(last))
    if code is None:
        return
    if code != 0:
        with open(errors_path, errors="replace") as text:
            first = text.readline().strip()
        result.failure = f"exit {code}" + (f": {first[:100]}" if first else "")
        return
    result.walls.append(wall)


def measure(commands, runs, work, bound):
    """Runs each command once unseen (a warm-up that also checks it works), then all of them
    in turn, runs times: A B C A B C..., so that a drift of the machine's speed falls on each
    alike. An output is removed after each run unless the command keeps it. Returns one
    Result a command."""
    results = [Result(c) for c in commands]
    repeat = []
    for result in results:
        run_once(result, work, bound)
        measure_output(result)
        tidy(result)
        repeat.append(result.ok and result.walls[0] < LONG_RUN_SECONDS)
        if repeat[-1]:
            result.walls.clear()  # the warm-up does not count
    for _ in range(runs):
        for result, again in zip(results, repeat):
            if again and result.failure is None and result.stopped_after is None:
                run_once(result, work, bound)
                tidy(result)
    for result in results:
        if result.command.output:
            remove(result.command.output)
    return results


def tidy(result):
    if result.command.output and not result.command.keep_output:
        remove(result.command.output)
