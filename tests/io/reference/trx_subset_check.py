"""Checks a TRX archive written by an export against the file it came from, with zipfile and
numpy only: the streamlines KEPT (comma-separated indices) of ORIGINAL, every array subset
from the original's bytes as the TRX format lays them out.

    trx_subset_check.py ORIGINAL EXPORTED KEPT

Prints "ok", or the first difference and exits with 1.
"""

import json
import os
import sys
import zipfile

import numpy as np


def entries(path):
    if os.path.isdir(path):
        out = {}
        for root, _, files in os.walk(path):
            for f in files:
                full = os.path.join(root, f)
                with open(full, "rb") as handle:
                    out[os.path.relpath(full, path).replace(os.sep, "/")] = handle.read()
        return out
    with zipfile.ZipFile(path) as z:
        return {i.filename: z.read(i) for i in z.infolist() if not i.filename.endswith("/")}


def array(name, data):
    parts = os.path.basename(name).split(".")
    dtype = np.dtype(parts[-1]).newbyteorder("<")
    columns = int(parts[-2]) if len(parts) > 2 and parts[-2].isdigit() else 1
    values = np.frombuffer(data, dtype=dtype)
    return values.reshape(-1, columns) if columns > 1 else values


def fail(what):
    print(what)
    sys.exit(1)


def main():
    original, exported, kept = entries(sys.argv[1]), entries(sys.argv[2]), sys.argv[3]
    kept = np.array([int(k) for k in kept.split(",") if k], dtype=np.int64)
    offsets_name = next(n for n in original if n.startswith("offsets."))
    positions_name = next(n for n in original if n.startswith("positions."))
    positions = array(positions_name, original[positions_name])
    offsets = array(offsets_name, original[offsets_name]).astype(np.int64)
    header = json.loads(original["header.json"])
    if len(offsets) == header["NB_STREAMLINES"] + 1:
        offsets = offsets[:-1]
    lengths = np.diff(np.concatenate([offsets, [len(positions)]]))
    points = np.concatenate([np.arange(offsets[k], offsets[k] + lengths[k]) for k in kept]) if len(kept) else np.zeros(0, np.int64)
    expect = {positions_name: positions[points].tobytes()}
    new_lengths = lengths[kept]
    expect_offsets = np.concatenate([[0], np.cumsum(new_lengths)]).astype(offsets_name.split(".")[-1])
    expect[offsets_name] = expect_offsets.tobytes()
    renumber = {int(k): i for i, k in enumerate(kept)}
    for name, data in original.items():
        if name.startswith("dpv/") and not name.endswith(".json"):
            expect[name] = array(name, data)[points].tobytes()
        elif name.startswith("dps/") and not name.endswith(".json"):
            expect[name] = array(name, data)[kept].tobytes()
        elif name.startswith("groups/"):
            members = [renumber[int(i)] for i in array(name, data) if int(i) in renumber]
            expect[name] = np.array(members, dtype=np.uint32).tobytes()
        elif name.startswith("dpg/"):
            expect[name] = data
    got = json.loads(exported["header.json"])
    if got["NB_STREAMLINES"] != len(kept) or got["NB_VERTICES"] != len(points):
        fail("header counts %s" % got)
    if got["VOXEL_TO_RASMM"] != header["VOXEL_TO_RASMM"] or got["DIMENSIONS"] != header["DIMENSIONS"]:
        fail("header affine or dimensions %s" % got)
    names = sorted(n for n in exported if n != "header.json")
    if names != sorted(expect):
        fail("entries %s, not %s" % (names, sorted(expect)))
    for name in names:
        if exported[name] != expect[name]:
            fail("%s differs" % name)
    with zipfile.ZipFile(sys.argv[2]) as z:
        if any(i.compress_type != zipfile.ZIP_STORED for i in z.infolist()):
            fail("an entry is not stored")
    print("ok")


if __name__ == "__main__":
    main()
