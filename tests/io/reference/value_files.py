#!/usr/bin/python3
"""Writes curve files with values beside them, and prints those values as the reference reads
them, one line per streamline and value: NAME COUNT and the float32 bits of each value in hex.

  value_files.py trk OUT.trk        nibabel writes a .trk with per-point scalars (one named
                                    column, one named for three columns) and per-streamline
                                    properties, and reads it back
  value_files.py tsf OUT.tck OUT.tsf
                                    nibabel writes the .tck; the .tsf is written here, by the
                                    documented format (text header, Float32LE values, a NaN
                                    after each track, an infinity at the end)
  value_files.py image OUT.nii      nibabel writes a 6x7x8 image whose voxel (i, j, k) holds
                                    i + 10 j + 100 k, for MRtrix3's tcksample
  value_files.py tracks OUT.tck     nibabel writes the tracks alone (inside that image)
"""
import sys
import warnings

import numpy as np

import nibabel as nib


def streamlines():
    # Three short curves inside a 6x7x8 voxel grid of 1 mm voxels, corner at the origin.
    lines = []
    for s, n in enumerate([4, 7, 5]):
        t = np.arange(n, dtype=np.float64)
        pts = np.stack([0.6 + 0.7 * t, 1.2 + 0.4 * s + 0.5 * t, 2.1 + 0.3 * t * t / n], axis=1)
        lines.append(pts.astype(np.float32))
    return lines


def bits(values):
    return " ".join("%08x" % b for b in np.ascontiguousarray(values, dtype="<f4").view("<u4").ravel())


def write_trk(path):
    lines = streamlines()
    fa = [np.linspace(0.1 * (s + 1), 0.9, len(p), dtype=np.float32).reshape(-1, 1) for s, p in enumerate(lines)]
    colors = [np.stack([np.arange(len(p)), np.full(len(p), s), np.arange(len(p)) * 0.5], axis=1).astype(np.float32)
              for s, p in enumerate(lines)]
    weight = [np.array([1.5 + s], dtype=np.float32) for s in range(len(lines))]
    label = [np.array([10.0 * s, -s], dtype=np.float32) for s in range(len(lines))]
    tractogram = nib.streamlines.Tractogram(
        lines, data_per_point={"fa": fa, "colors": colors},
        data_per_streamline={"weight": weight, "label": label}, affine_to_rasmm=np.eye(4))
    nib.streamlines.save(tractogram, path)
    loaded = nib.streamlines.load(path)
    out = []
    for name in sorted(loaded.tractogram.data_per_point.keys()):
        data = loaded.tractogram.data_per_point[name]
        for column in range(data[0].shape[1]):
            label = name if data[0].shape[1] == 1 else "%s[%d]" % (name, column)
            for values in data:
                out.append("%s %d %s" % (label, len(values), bits(values[:, column])))
    for name in sorted(loaded.tractogram.data_per_streamline.keys()):
        data = loaded.tractogram.data_per_streamline[name]
        for column in range(data.shape[1]):
            label = name if data.shape[1] == 1 else "%s[%d]" % (name, column)
            for values in data:
                out.append("%s 1 %s" % (label, bits(values[column:column + 1])))
    print("\n".join(out))


def write_tracks(path):
    nib.streamlines.save(nib.streamlines.Tractogram(streamlines(), affine_to_rasmm=np.eye(4)), path)


def write_tsf(tck, tsf):
    write_tracks(tck)
    lines = nib.streamlines.load(tck).streamlines
    values = [np.sqrt(np.arange(len(p), dtype=np.float32) + s) for s, p in enumerate(lines)]
    data = b"".join(np.concatenate([v, [np.nan]]).astype("<f4").tobytes() for v in values)
    data += np.array([np.inf], dtype="<f4").tobytes()
    header = "mrtrix track scalars\ndatatype: Float32LE\ncount: %d\n" % len(lines)
    offset = len(header) + len("file: . \nEND\n")
    offset += len(str(offset + 4))
    text = (header + "file: . %d\nEND\n" % offset).encode()
    text += b"\0" * (offset - len(text))
    with open(tsf, "wb") as f:
        f.write(text + data)
    print("\n".join("values %d %s" % (len(v), bits(v)) for v in values))


def write_image(path):
    i, j, k = np.meshgrid(np.arange(6), np.arange(7), np.arange(8), indexing="ij")
    nib.save(nib.Nifti1Image((i + 10 * j + 100 * k).astype(np.float32), np.eye(4)), path)


if __name__ == "__main__":
    warnings.simplefilter("ignore")
    mode = sys.argv[1]
    if mode == "trk":
        write_trk(sys.argv[2])
    elif mode == "tsf":
        write_tsf(sys.argv[2], sys.argv[3])
    elif mode == "image":
        write_image(sys.argv[2])
    elif mode == "tracks":
        write_tracks(sys.argv[2])
