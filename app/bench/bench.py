"""Times each stage and step of a job, in seconds and in k-d passes. Run it through scripts/bench."""

import argparse
import copy
import json
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[2]
BIN = ROOT / "build/release/bin"

# The log names a stage by the mark that ends it, and the mark after the dump is that of the live tensors.
STAGE_NAMES = {"output live clusters to tensors": "point graphs, numeric dump, live tensors"}


def run_job(job, event, folder, *options):
    """Returns the seconds, the peak memory in MB and the log of one korvex process."""
    (folder / "job.json").write_text(json.dumps(job))
    with open(folder / "log", "w+") as log:
        begin = time.perf_counter()
        process = subprocess.Popen([BIN / "korvex", folder / "job.json", event, "--out", folder, *options],
                                   stdout=subprocess.DEVNULL, stderr=log)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - begin
        log.seek(0)
        text = log.read()
    if status != 0:
        sys.exit(text)
    return seconds, usage.ru_maxrss / 1024, text


def kd_pass(tree_file):
    """Returns the seconds of one pass over the live points of a tree file, and their number."""
    with np.load(tree_file) as trees:
        columns = [trees[name] for axis in "xyz" for name in trees if name.endswith("/live/data/3d/" + axis)]
    if not columns:
        sys.exit(f"{tree_file.name}: there are no points to time")
    points = np.column_stack(columns)
    timed = subprocess.run(BIN / "korvex-kd-pass", input=points.tobytes(), stdout=subprocess.PIPE, check=True)
    return float(timed.stdout), len(points)


def laps(job, event, folder):
    """Returns (label, seconds) for each stage of the clustering node."""
    job = copy.deepcopy(job)
    for component in job["components"]:
        if component["type"] == "MultiAlgBlobClustering":
            component["config"]["perf"] = True
    log = run_job(job, event, folder, "--log-level", "debug")[2]
    return [(STAGE_NAMES.get(label, label), float(seconds))
            for seconds, label in re.findall(r"\(\+([\d.]+) s\) (.*)", log)[1:]]


def report(job, event, folder, repeat):
    """Every figure is the best of `repeat` runs, since other work on the machine only ever adds to it."""
    trees_only = dict(job, chain=job["chain"][:1])
    building = min(run_job(trees_only, event, folder)[0] for _ in range(repeat))
    one_pass, npoints = min(kd_pass(folder / f"{event.stem}.trees.npz") for _ in range(repeat))
    stages = [min(runs) for runs in zip(*(laps(job, event, folder) for _ in range(repeat)))]
    whole, memory, _ = min(run_job(job, event, folder) for _ in range(repeat))
    steps = sum(seconds for label, seconds in stages if label.startswith("clustering_"))

    print(f"\n{event.name}: {npoints} points")
    print(f"  {'':44}{'seconds':>9}{'passes':>9}")
    for label, seconds in [("k-d pass", one_pass), ("start, read, build and write the trees", building), *stages,
                           ("THE STEPS ALONE", steps), ("THE WHOLE PROCESS", whole)]:
        print(f"  {label:44}{seconds:9.3f}{seconds / one_pass:9.1f}")
    print(f"  peak memory {memory:.0f} MB")


def make_events(job_file, folder):
    for name, cosmics in [("quiet", 20), ("busy", 100)]:
        subprocess.run([BIN / "korvex-make-events", job_file, "--cosmics", str(cosmics), "--out", folder],
                       stdout=subprocess.DEVNULL, check=True)
        yield (folder / "event-1.npz").rename(folder / f"{name}.npz")


def main():
    parser = argparse.ArgumentParser(prog="scripts/bench", description=__doc__)
    parser.add_argument("events", nargs="*", type=Path, metavar="EVENT.npz")
    parser.add_argument("--job", type=Path, default=ROOT / "examples/job.json")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    job = json.loads(args.job.read_text())
    with tempfile.TemporaryDirectory() as name:
        for event in args.events or make_events(args.job, Path(name)):
            report(job, event, Path(name), max(args.repeat, 1))


if __name__ == "__main__":
    main()
