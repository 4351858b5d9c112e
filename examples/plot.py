#!/usr/bin/python3
"""Draws an event before and after clustering, and shows how to read what korvex writes.

Usage: examples/plot.py DIR/EVENT.trees.npz PICTURE.png
"""

import json
import sys
import zipfile
from pathlib import Path

import matplotlib.pyplot as plt
import numpy as np


def read_clusters(tree_file):
    """Returns the event's ident, and y, z and the cluster of each point after clustering."""
    trees = np.load(tree_file)
    live = next(name for name in trees if name.endswith("/live/parents")).removesuffix("/parents")

    # Each blob is a node below its cluster's node, and owns as many rows of the "3d" arrays as "rows" says.
    npoints = np.maximum(trees[f"{live}/rows/3d"], 0)
    cluster = np.repeat(trees[f"{live}/parents"], npoints)
    return trees["ident"].item(), (trees[f"{live}/data/3d/y"], trees[f"{live}/data/3d/z"], cluster)


def read_imaged(display_archive, ident):
    """Returns y, z and the cluster of each point before clustering."""
    with zipfile.ZipFile(display_archive) as archive:
        for name in archive.namelist():
            if not Path(name).name.startswith("img-"):
                continue
            points = json.loads(archive.read(name))
            if points["numbers"] == [ident & 0xFFFF, 0, ident >> 16]:
                return [np.array(points[key]) for key in ("y", "z", "cluster")]
    sys.exit(f"{display_archive} has no event {ident}")


def draw(axes, title, y, z, cluster):
    labels, number = np.unique(cluster, return_inverse=True)
    axes.scatter(z / 1000, y / 1000, c=number % 20, cmap="tab20", vmin=0, vmax=19, s=1.5, linewidths=0)
    axes.set(title=f"{title}: {len(labels)} clusters", ylabel="y [m]", aspect="equal")


def main(tree_file, picture):
    ident, clustered = read_clusters(tree_file)
    figure, (before, after) = plt.subplots(2, sharex=True, sharey=True, figsize=(11, 5.8), layout="constrained")
    draw(before, "As imaged", *read_imaged(Path(tree_file).parent / "mabc.zip", ident))
    draw(after, "After clustering", *clustered)
    after.set(xlabel="z [m]")
    figure.savefig(picture, dpi=110)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
