#!/usr/bin/python3
"""Prints the best wall time, in seconds, of nibabel loading a streamline file (all of its
streamlines into memory, as nib.streamlines.load does by default) over a few runs, and the
number of streamlines it read. With 0 runs it only imports nibabel and prints "0 0": the
process's own memory, for the scaling benchmark's base."""
import sys
import time
import warnings

import nibabel as nib


def main(path, runs):
    warnings.simplefilter("ignore")
    best = float("inf")
    count = 0
    for _ in range(runs):
        start = time.perf_counter()
        count = len(nib.streamlines.load(path).streamlines)
        best = min(best, time.perf_counter() - start)
    print(best if runs > 0 else 0, count)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3)
