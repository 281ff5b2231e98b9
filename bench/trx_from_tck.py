#!/usr/bin/python3
"""Writes a TRX archive of the streamlines of a Float32LE .tck (as bench/tractogram.h writes
it), with zipfile and numpy only, as the TRX format lays it out:

    trx_from_tck.py TCK TRX stored|deflated float32|float16

header.json, positions.3.DTYPE (the points as read, or rounded to float16), offsets.uint64
with the closing offset. Prints the number of streamlines written."""
import json
import re
import sys
import zipfile

import numpy as np


def main(tck, trx, container, dtype):
    with open(tck, "rb") as f:
        head = f.read(4096).decode("latin-1")
    offset = int(re.search(r"^file: \. (\d+)$", head, re.M).group(1))
    data = np.fromfile(tck, dtype="<f4", offset=offset).reshape(-1, 3)
    # A NaN triplet ends each streamline; the infinite one ends the file.
    end = np.flatnonzero(np.isinf(data[:, 0]))
    data = data[: end[0]] if len(end) else data
    separators = np.flatnonzero(np.isnan(data[:, 0]))
    # Streamline k ends at separator k; the points drop the separators.
    starts = np.concatenate([[0], separators[:-1] + 1])
    lengths = separators - starts
    keep = ~np.isnan(data[:, 0])
    positions = data[keep].astype(dtype)
    offsets = np.concatenate([[0], np.cumsum(lengths)]).astype("<u8")
    method = zipfile.ZIP_DEFLATED if container == "deflated" else zipfile.ZIP_STORED
    header = {"VOXEL_TO_RASMM": np.eye(4).tolist(), "DIMENSIONS": [200, 200, 200],
              "NB_STREAMLINES": int(len(lengths)), "NB_VERTICES": int(len(positions))}
    with zipfile.ZipFile(trx, "w", compression=method, compresslevel=1 if method == zipfile.ZIP_DEFLATED else None) as z:
        z.writestr("header.json", json.dumps(header))
        for name, array in (("positions.3." + dtype, positions), ("offsets.uint64", offsets)):
            info = zipfile.ZipInfo(name)
            info.compress_type = method
            with z.open(info, "w", force_zip64=True) as f:
                f.write(memoryview(np.ascontiguousarray(array)).cast("B"))
    print(len(lengths))


if __name__ == "__main__":
    main(*sys.argv[1:5])
