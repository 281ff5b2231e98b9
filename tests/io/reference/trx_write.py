"""Writes TRX test files the way the TRX format lays out its arrays, with Python's
zipfile and numpy only (no TRX library), and what a reader must find in them.

    trx_write.py DIR

DIR/good/NAME (a .trx archive or a folder) and DIR/good/NAME.expected: the streamline count,
then per streamline its point count and the float64 bits of its coordinates (numpy's own
widening of the stored dtype), then per value array "dpv NAME COLUMNS" or "dps NAME COLUMNS"
and its values as float32 bits, then per group "group NAME COUNT" and its indices.
DIR/bad/NAME.trx with DIR/bad/cases.txt: per line NAME, a tab, and a fragment of the message.
DIR/half.txt: the float32 bits numpy gives for each of the 65536 float16 bit patterns.
DIR/large: a larger file, as an archive and a folder (see large()).
"""

import json
import os
import sys
import zipfile

import numpy as np


def header(streamlines, vertices):
    eye = [[1.0 if r == c else 0.0 for c in range(4)] for r in range(4)]
    return json.dumps({"VOXEL_TO_RASMM": eye, "DIMENSIONS": [64, 64, 48],
                       "NB_STREAMLINES": int(streamlines), "NB_VERTICES": int(vertices)}).encode()


def write(path, entries, container="stored", zip64=False):
    """entries: list of (name, bytes)."""
    if container == "folder":
        for name, data in entries:
            full = os.path.join(path, name)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        return
    method = zipfile.ZIP_DEFLATED if container == "deflated" else zipfile.ZIP_STORED
    with zipfile.ZipFile(path, "w", compression=method) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            with z.open(info, "w", force_zip64=zip64) as f:
                f.write(data)


def tractogram(seed, dtype, offsets_dtype="uint64", sentinel=True):
    rng = np.random.default_rng(seed)
    lengths = np.array([3, 1, 5, 2, 4, 7, 2], dtype=np.int64)
    points = int(lengths.sum())
    positions = (rng.normal(size=(points, 3)) * 40.0).astype(dtype)
    offsets = np.concatenate([[0], np.cumsum(lengths)[:-1]])
    if sentinel:
        offsets = np.concatenate([offsets, [points]])
    fa = rng.random(points).astype(np.float32)
    color = rng.integers(0, 255, size=(points, 3)).astype(np.uint8)
    weight = rng.random(len(lengths)).astype(np.float64)
    groups = {"left": np.array([0, 2, 3], dtype=np.uint32), "right": np.array([3, 5, 6], dtype=np.uint32)}
    return {
        "lengths": lengths,
        "positions": positions,
        "offsets": offsets.astype(offsets_dtype),
        "dpv": {"fa": fa, "color": color},
        "dps": {"weight": weight},
        "groups": groups,
        "dpg": {"left": {"mean": np.array([0.5], dtype=np.float32)}},
    }


def name_of(base, array):
    columns = array.shape[1] if array.ndim == 2 else 1
    middle = "." + str(columns) if columns > 1 or base == "positions" else ""
    return base + middle + "." + str(array.dtype)


def entries_of(t, header_bytes=None):
    lengths = t["lengths"]
    entries = [("header.json", header_bytes or header(len(lengths), len(t["positions"])))]
    entries.append((name_of("positions", t["positions"]), t["positions"].tobytes()))
    entries.append((name_of("offsets", t["offsets"]), t["offsets"].tobytes()))
    for kind in ("dpv", "dps"):
        for name, a in t[kind].items():
            entries.append((kind + "/" + name_of(name, a), a.tobytes()))
    entries.append(("dps/algo.json", b'{"name": "test"}'))
    for name, a in t["groups"].items():
        entries.append(("groups/" + name_of(name, a), a.tobytes()))
    for group, arrays in t["dpg"].items():
        for name, a in arrays.items():
            entries.append(("dpg/" + group + "/" + name_of(name, a), a.tobytes()))
    return entries


def bits32(values):
    return " ".join(str(int(b)) for b in np.ascontiguousarray(values, dtype=np.float32).reshape(-1).view(np.uint32))


def expected(t):
    lines = [str(len(t["lengths"]))]
    wide = t["positions"].astype(np.float64)
    at = 0
    for n in t["lengths"]:
        bits = wide[at:at + n].reshape(-1).view(np.uint64)
        lines.append(" ".join([str(int(n))] + [str(int(b)) for b in bits]))
        at += n
    for kind in ("dpv", "dps"):
        for name, a in t[kind].items():
            columns = a.shape[1] if a.ndim == 2 else 1
            lines.append("%s %s %d %s" % (kind, name, columns, bits32(a.astype(np.float32))))
    for name, a in t["groups"].items():
        lines.append("group %s %d %s" % (name, len(a), " ".join(str(int(i)) for i in a)))
    return "\n".join(lines) + "\n"


def good(directory):
    os.makedirs(directory, exist_ok=True)
    cases = []
    seed = 1
    for container in ("stored", "deflated", "zip64", "folder"):
        for dtype in ("float16", "float32", "float64"):
            for offsets_dtype, sentinel in (("uint64", True), ("uint32", False)):
                cases.append((container, dtype, offsets_dtype, sentinel, seed))
                seed += 1
    for container, dtype, offsets_dtype, sentinel, seed in cases:
        t = tractogram(seed, dtype, offsets_dtype, sentinel)
        name = "%s_%s_%s%s" % (container, dtype, offsets_dtype, "" if sentinel else "_nosentinel")
        path = os.path.join(directory, name + ("" if container == "folder" else ".trx"))
        write(path, entries_of(t), "stored" if container == "zip64" else container, zip64=container == "zip64")
        with open(path + ".expected", "w") as f:
            f.write(expected(t))


def bad(directory):
    os.makedirs(directory, exist_ok=True)
    cases = []

    def case(name, fragment, entries, container="stored"):
        write(os.path.join(directory, name + ".trx"), entries, container)
        cases.append((name, fragment))

    def replaced(entries, name, data):
        return [(n, data if n == name else d) for n, d in entries]

    t = tractogram(7, "float32")
    base = entries_of(t)
    offsets_name = name_of("offsets", t["offsets"])
    falling = t["offsets"].copy()
    falling[3] = 1
    case("falling_offsets", "offsets fall from", replaced(base, offsets_name, falling.tobytes()))
    past = t["offsets"].copy()
    past[2] = 1000
    case("offsets_past_points", "lies past the 24 points", replaced(base, offsets_name, past.tobytes()))
    positions_name = name_of("positions", t["positions"])
    case("positions_not_triplets", "are not whole rows of 3 float32",
         replaced(base, positions_name, t["positions"].tobytes()[:-4]))
    case("header_contradicts", "the arrays are used",
         replaced(base, "header.json", header(9, 30)))
    case("broken_header", "header.json: 1:", replaced(base, "header.json", b'{"NB_STREAMLINES": 7,'))
    case("header_without_counts", "header.json: no NB_VERTICES",
         replaced(base, "header.json", json.dumps({"VOXEL_TO_RASMM": np.eye(4).tolist(), "DIMENSIONS": [1, 1, 1],
                                                   "NB_STREAMLINES": 7}).encode()))
    case("group_past_curves", "groups/left.uint32: index 7 is past the 7 streamlines",
         replaced(base, "groups/left.uint32", np.array([0, 7], dtype=np.uint32).tobytes()))
    case("dpv_wrong_length", "dpv/fa.float32: 23 rows for 24 points",
         replaced(base, "dpv/fa.float32", t["dpv"]["fa"][:-1].tobytes()))
    case("dps_wrong_length", "dps/weight.float64: 8 rows for 7 streamlines",
         replaced(base, "dps/weight.float64", np.zeros(8).tobytes()))
    case("dpg_unknown_group", "dpg/nope/mean.float32: no group named \"nope\"",
         base + [("dpg/nope/mean.float32", np.array([1.0], dtype=np.float32).tobytes())])
    case("dpg_two_rows", "dpg/left/mean.float32: 2 rows for a group's 1",
         replaced(base, "dpg/left/mean.float32", np.array([1.0, 2.0], dtype=np.float32).tobytes()))
    case("missing_offsets", "no offsets array", [e for e in base if e[0] != offsets_name])
    case("missing_positions", "no positions array", [e for e in base if e[0] != positions_name])
    case("missing_header", "no header.json", [e for e in base if e[0] != "header.json"])
    case("unknown_dtype", "unknown dtype \"float128\"",
         [(n.replace("dpv/fa.float32", "dpv/fa.float128"), d) for n, d in base])
    case("unknown_positions_dtype", "unknown dtype \"float8\"",
         [(n.replace("positions.3.float32", "positions.3.float8"), d) for n, d in base])
    case("integer_positions", "positions must be float16, float32 or float64",
         [(n.replace("positions.3.float32", "positions.3.int32"), d) for n, d in base])
    # Cut short: the archive without its central directory, and a deflated one in its middle.
    whole = os.path.join(directory, "whole.trx")
    write(whole, base, "deflated")
    with open(whole, "rb") as f:
        data = f.read()
    os.remove(whole)
    for name, length in (("cut_short", len(data) - 30), ("cut_in_half", len(data) // 2)):
        with open(os.path.join(directory, name + ".trx"), "wb") as f:
            f.write(data[:length])
        cases.append((name, "not a whole zip archive"))
    with open(os.path.join(directory, "cases.txt"), "w") as f:
        for name, fragment in cases:
            f.write(name + "\t" + fragment + "\n")


def large(directory):
    """DIR/large/stored.trx and DIR/large/folder: 100 streamlines of 139 points (more samples
    than a frame draws, so the window maps them), float32, with a value per point, one per
    streamline, a group of the even streamlines and its value; DIR/large/stored.layout: per
    entry of the archive its name, the offset of its data and its size."""
    os.makedirs(os.path.join(directory, "large"), exist_ok=True)
    rng = np.random.default_rng(99)
    lengths = np.full(100, 139, dtype=np.int64)
    points = int(lengths.sum())
    t = {
        "lengths": lengths,
        "positions": (rng.normal(size=(points, 3)) * 40.0).astype(np.float32),
        "offsets": np.concatenate([[0], np.cumsum(lengths)]).astype(np.uint32),
        "dpv": {"fa": rng.random(points).astype(np.float32)},
        "dps": {"weight": rng.random(100).astype(np.float64)},
        "groups": {"even": np.arange(0, 100, 2, dtype=np.uint32)},
        "dpg": {"even": {"mean": np.array([0.5], dtype=np.float32)}},
    }
    entries = entries_of(t)
    stored = os.path.join(directory, "large", "stored.trx")
    write(stored, entries)
    write(os.path.join(directory, "large", "folder"), entries, "folder")
    with zipfile.ZipFile(stored) as z, open(stored + ".layout", "w") as f:
        for info in z.infolist():
            with open(stored, "rb") as raw:
                raw.seek(info.header_offset + 26)
                name_length, extra_length = np.frombuffer(raw.read(4), dtype="<u2")
            data = info.header_offset + 30 + int(name_length) + int(extra_length)
            f.write("%s %d %d\n" % (info.filename, data, info.file_size))


def half(path):
    bits = np.arange(65536, dtype=np.uint32).astype(np.uint16).view(np.float16).astype(np.float32).view(np.uint32)
    with open(path, "w") as f:
        f.write("\n".join(str(int(b)) for b in bits) + "\n")


def main():
    directory = sys.argv[1]
    good(os.path.join(directory, "good"))
    bad(os.path.join(directory, "bad"))
    large(directory)
    half(os.path.join(directory, "half.txt"))


if __name__ == "__main__":
    main()
