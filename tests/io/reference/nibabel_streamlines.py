#!/usr/bin/python3
"""Prints the streamlines nibabel reads from a .tck or .trk file, one line each: the point
count, then every coordinate as the eight hex digits of its float32 bits. A file nibabel
refuses prints "error" and the reason on one line."""
import sys
import warnings

import numpy as np

import nibabel as nib


def main(path):
    warnings.simplefilter("ignore")
    try:
        streamlines = nib.streamlines.load(path).streamlines
    except Exception as error:  # nibabel's own refusal, whatever its type
        print("error", str(error).replace("\n", " "))
        return
    out = []
    for s in streamlines:
        bits = np.ascontiguousarray(s, dtype="<f4").view("<u4").ravel()
        out.append(" ".join([str(len(s))] + ["%08x" % b for b in bits]))
    print(len(out))
    for line in out:
        print(line)


if __name__ == "__main__":
    main(sys.argv[1])
