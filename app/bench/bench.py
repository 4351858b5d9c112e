"""Times each stage and step of a job, in seconds and in k-d passes. Run it through scripts/bench.

With --scale it clusters cosmic-ray events of rising size instead, then 20 cosmic rays among more and more blips, and
prints how each cost grows with the points."""

import argparse
import copy
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[2]
BIN = ROOT / "build/release/bin"

# The log names a stage by the mark that ends it, and the mark after the dump is that of the live tensors.
STAGE_NAMES = {"output live clusters to tensors": "point graphs, numeric dump, live tensors"}
BUILDING = "start, read, build and write the trees"

# The scale benchmark's events, and the few small ones that CI clusters to see that it runs.
SCALE_COSMICS = [20, 50, 100, 200]
QUICK_COSMICS = [5, 10, 20]
# The blips among the cosmic rays of the blip events.
BLIP_COSMICS = 20
SCALE_BLIPS = [2000, 10000, 30000]
QUICK_BLIPS = [100, 200, 400]


class RunFailed(Exception):
    """A korvex process that ended badly or was stopped at the time limit."""

    def __init__(self, log, seconds, memory, timed_out):
        super().__init__(log)
        self.log, self.seconds, self.memory, self.timed_out = log, seconds, memory, timed_out

    def verdict(self):
        return "stopped" if self.timed_out else "failed"

    def summary(self):
        if self.timed_out:
            return f"stopped after {self.seconds:.0f} s, at {self.memory:,.0f} MB"
        # At debug level the message is followed by a stack trace.
        lines = self.log.strip().splitlines() or ["no message"]
        message = next((line for line in reversed(lines) if line.startswith("korvex: ")), lines[-1])
        return f"failed after {self.seconds:.0f} s: {message}"


def run_job(job, event, folder, *options, limit=None):
    """Returns the seconds, the peak memory in MB and the log of one korvex process; stops it after `limit` s."""
    (folder / "job.json").write_text(json.dumps(job))
    with open(folder / "log", "w+") as log:
        begin = time.perf_counter()
        process = subprocess.Popen([BIN / "korvex", folder / "job.json", event, "--out", folder, *options],
                                   stdout=subprocess.DEVNULL, stderr=log)
        timer = threading.Timer(limit, process.kill) if limit else None
        if timer:
            timer.start()
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - begin
        if timer:
            timer.cancel()
        log.seek(0)
        text = log.read()
    memory = usage.ru_maxrss / 1024
    if status != 0:
        raise RunFailed(text, seconds, memory, timed_out=limit is not None and seconds >= limit)
    return seconds, memory, text


def kd_pass(tree_file):
    """Returns the seconds of one pass over the live points of a tree file, and their number."""
    with np.load(tree_file) as trees:
        columns = [trees[name] for axis in "xyz" for name in trees if name.endswith("/live/data/3d/" + axis)]
    if not columns:
        sys.exit(f"{tree_file.name}: there are no points to time")
    points = np.column_stack(columns)
    timed = subprocess.run(BIN / "korvex-kd-pass", input=points.tobytes(), stdout=subprocess.PIPE, check=True)
    return float(timed.stdout), len(points)


def live_clusters(tree_file):
    """The clusters of a tree file: the children of the root of each live tree."""
    with np.load(tree_file) as trees:
        return sum(int((trees[name] == 0).sum()) for name in trees if name.endswith("/live/parents"))


def laps(job, event, folder, limit=None):
    """Returns (label, seconds) for each stage of the clustering node."""
    job = copy.deepcopy(job)
    for component in job["components"]:
        if component["type"] == "MultiAlgBlobClustering":
            component["config"]["perf"] = True
    log = run_job(job, event, folder, "--log-level", "debug", limit=limit)[2]
    return [(STAGE_NAMES.get(label, label), float(seconds))
            for seconds, label in re.findall(r"\(\+([\d.]+) s\) (.*)", log)[1:]]


def is_step(label):
    return label.startswith("clustering_")


@dataclass
class Figures:
    """What one event costs, each figure the best of its runs; None where no run got that far."""
    points: int = None
    one_pass: float = None
    building: float = None
    initial_clusters: int = None
    stages: list = field(default_factory=list)
    whole: float = None
    memory: float = None
    final_clusters: int = None
    failure: RunFailed = None

    def steps(self):
        return sum(seconds for label, seconds in self.stages if is_step(label)) if self.stages else None


def measure(job, event, folder, repeat, limit=None):
    """Every figure is the best of `repeat` runs, since other work on the machine only ever adds to it. A run that
    fails or passes the time limit ends the measurement, and the figures so far are kept."""
    figures = Figures()
    trees_only = dict(job, chain=job["chain"][:1])
    tree_file = folder / f"{event.stem}.trees.npz"
    try:
        figures.building = min(run_job(trees_only, event, folder, limit=limit)[0] for _ in range(repeat))
        figures.initial_clusters = live_clusters(tree_file)
        figures.one_pass, figures.points = min(kd_pass(tree_file) for _ in range(repeat))
        figures.stages = [min(runs) for runs in zip(*[laps(job, event, folder, limit) for _ in range(repeat)])]
        figures.whole, figures.memory, _ = min(run_job(job, event, folder, limit=limit) for _ in range(repeat))
        figures.final_clusters = live_clusters(tree_file)
    except RunFailed as failure:
        figures.failure = failure
    return figures


def report(job, event, folder, repeat):
    figures = measure(job, event, folder, repeat)
    if figures.failure:
        sys.exit(figures.failure.log)
    one_pass = figures.one_pass
    print(f"\n{event.name}: {figures.points} points")
    print(f"  {'':44}{'seconds':>9}{'passes':>9}")
    for label, seconds in [("k-d pass", one_pass), (BUILDING, figures.building),
                           *figures.stages, ("THE STEPS ALONE", figures.steps()),
                           ("THE WHOLE PROCESS", figures.whole)]:
        print(f"  {label:44}{seconds:9.3f}{seconds / one_pass:9.1f}")
    print(f"  peak memory {figures.memory:.0f} MB")


def make_event(job_file, folder, cosmics, name, blips=0):
    """Makes one event of `cosmics` cosmic rays among `blips` blips, seed 1, as folder/name.npz."""
    subprocess.run([BIN / "korvex-make-events", job_file, "--cosmics", str(cosmics), "--blips", str(blips),
                    "--seed", "1", "--out", folder], stdout=subprocess.DEVNULL, check=True)
    return (folder / "event-1.npz").rename(folder / f"{name}.npz")


def make_events(job_file, folder):
    for name, cosmics in [("quiet", 20), ("busy", 100)]:
        yield make_event(job_file, folder, cosmics, name)


def growth(points, costs):
    """k in cost ~ points^k: the least-squares slope of log(cost) against log(points), over the events that have
    both; None where fewer than two sizes do."""
    pairs = [(n, cost) for n, cost in zip(points, costs) if n and cost and cost > 0]
    if len({n for n, _ in pairs}) < 2:
        return None
    x, y = np.log(pairs).T
    return float(np.polyfit(x, y, 1)[0])


def scale_rows(rows):
    """The rows of the scale table: a label, the figure shown for each event, its format, and the costs that k is
    taken on (None where k says nothing). Passes are seconds over the k-d pass of the same event, but k is taken on
    the seconds themselves, so that it says how the cost grows. The stages of the clustering node that are no step
    are left out: the whole process holds them."""
    def in_passes(label, seconds):
        return label, [s / f.one_pass if s is not None else None for s, f in zip(seconds, rows)], "{:.1f}", seconds

    yield "points", [f.points for f in rows], "{:,}", None
    yield "initial clusters", [f.initial_clusters for f in rows], "{:,}", None
    yield "clusters after the steps", [f.final_clusters for f in rows], "{:,}", None
    one_pass = [f.one_pass for f in rows]
    yield "k-d pass, ms", [s * 1000 if s is not None else None for s in one_pass], "{:.0f}", one_pass
    stages = next((f.stages for f in rows if f.stages), [])
    for i, (label, _) in enumerate(stages):
        if is_step(label):
            yield in_passes(f"`{label}`", [f.stages[i][1] if f.stages else None for f in rows])
    yield in_passes("the steps", [f.steps() for f in rows])
    whole = [f.whole for f in rows]
    yield "the whole process", [f.failure.verdict() if f.failure else s / f.one_pass for s, f in zip(whole, rows)], \
        "{:.1f}", whole
    memory = [f.memory for f in rows]
    yield "peak memory, MB", memory, "{:,.0f}", memory
    yield "peak memory, KB a point", [m * 1024 / f.points if m else None for m, f in zip(memory, rows)], "{:.2f}", None


def print_scale(names, rows, sizes=None, size_name="points"):
    """A Markdown table, the events in columns under their names and then k, taken against `sizes` (by default the
    points), and a line for each event that was not measured to the end."""
    sizes = sizes or [f.points for f in rows]
    table = [["", *names, "k"]]
    for label, values, form, costs in scale_rows(rows):
        k = growth(sizes, costs) if costs else None
        table.append([label, *[v if isinstance(v, str) else form.format(v) if v is not None else "-" for v in values],
                      f"{k:.2f}" if k is not None else ""])
    widths = [max(len(row[i]) for row in table) for i in range(len(table[0]))]
    lines = ["| " + " | ".join(cell.ljust(width) if i == 0 else cell.rjust(width)
                               for i, (cell, width) in enumerate(zip(row, widths))) + " |" for row in table]
    lines.insert(1, "|" + "|".join("-" * (width + 2) for width in widths) + "|")
    print("\n".join(lines))
    print("\nThe steps and the whole process are in k-d passes of the same event. k is the slope of log(seconds), or\n"
          f"of log(MB), against log({size_name}), by least squares over the events.")
    for name, figures in zip(names, rows):
        if figures.failure:
            print(f"\n{name}: {figures.failure.summary()}")


def scale_table(job_file, job, folder, events, repeat, limit, by_blips=False):
    """Measures and prints events given as (name, cosmic rays, blips), with k against the points or, `by_blips`,
    against the blips; returns whether each was measured to the end."""
    rows = []
    for name, cosmics, blips in events:
        begin = time.perf_counter()
        event = make_event(job_file, folder, cosmics, f"cosmics-{cosmics}-blips-{blips}", blips)
        rows.append(measure(job, event, folder, repeat, limit))
        print(f"{name}: measured in {time.perf_counter() - begin:.0f} s", file=sys.stderr, flush=True)
    names = [name for name, _, _ in events]
    if by_blips:
        print_scale(names, rows, [blips for _, _, blips in events], "blips")
    else:
        print_scale(names, rows)
    return not any(figures.failure for figures in rows)


def scale(job_file, job, folder, cosmics, blips, repeat, limit):
    """The table of the cosmic-ray events, then that of the blip events, whose k is taken against the blips since
    they add more clusters than points. Returns whether every event was measured to the end."""
    rays = scale_table(job_file, job, folder, [(f"{n} cosmic rays", n, 0) for n in cosmics], repeat, limit)
    if not blips:
        return rays
    print()
    among = [(f"{BLIP_COSMICS} rays, {n:,} blips", BLIP_COSMICS, n) for n in blips]
    return scale_table(job_file, job, folder, among, repeat, limit, by_blips=True) and rays


def positive(text):
    if int(text) < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a positive number")
    return int(text)


def main():
    parser = argparse.ArgumentParser(prog="scripts/bench", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("events", nargs="*", type=Path, metavar="EVENT.npz")
    parser.add_argument("--job", type=Path, default=ROOT / "examples/job.json")
    parser.add_argument("--repeat", type=positive, metavar="N",
                        help="runs of each kind, of which the best counts (default 3)")
    parser.add_argument("--scale", action="store_true", help="cluster cosmic-ray events of rising size")
    full, quick, blips, quick_blips = (" ".join(map(str, counts)) for counts in
                                       (SCALE_COSMICS, QUICK_COSMICS, SCALE_BLIPS, QUICK_BLIPS))
    parser.add_argument("--cosmics", type=positive, nargs="+", metavar="N",
                        help=f"with --scale, the cosmic rays of each event (default {full}; where CI is set, {quick},"
                             " each run once)")
    parser.add_argument("--blips", type=int, nargs="*", metavar="N",
                        help=f"with --scale, the blips among {BLIP_COSMICS} cosmic rays of each blip event (default "
                             f"{blips}; where CI is set, {quick_blips}); none leaves the blip events out")
    parser.add_argument("--time-limit", type=float, metavar="SECONDS",
                        help="with --scale, stop a run after this long and report its event as such (default 600)")
    args = parser.parse_args()
    if args.scale and args.events:
        parser.error("the scale benchmark makes its own events")
    if not args.scale and (args.cosmics or args.blips is not None or args.time_limit):
        parser.error("--cosmics, --blips and --time-limit go with --scale")
    if args.blips and min(args.blips) < 1:
        parser.error("the blips of an event must be a positive number")

    job = json.loads(args.job.read_text())
    quick = args.scale and bool(os.environ.get("CI"))
    repeat = args.repeat or (1 if quick else 3)
    with tempfile.TemporaryDirectory() as name:
        if args.scale:
            cosmics = args.cosmics or (QUICK_COSMICS if quick else SCALE_COSMICS)
            blips = args.blips if args.blips is not None else QUICK_BLIPS if quick else SCALE_BLIPS
            sys.exit(0 if scale(args.job, job, Path(name), cosmics, blips, repeat, args.time_limit or 600) else 1)
        for event in args.events or make_events(args.job, Path(name)):
            report(job, event, Path(name), repeat)


if __name__ == "__main__":
    main()
