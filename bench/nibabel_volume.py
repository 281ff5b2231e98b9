#!/usr/bin/python3
"""NIfTI volumes for the volume benchmark, written and read by nibabel.

  nibabel_volume.py make OUT.nii OUT.nii.gz [SIDE]
      writes a SIDE^3 (default 256) float32 volume, 0.75 mm voxels centred on the origin (RAS+,
      sform and qform), both uncompressed and gzipped: a head-like ellipsoid of the synthetic
      tractograms' size (136 x 168 x 116 mm) with smooth folds and a little noise, zero around
      it; prints the two files' sizes in bytes.
  nibabel_volume.py load PATH [RUNS [float64|float32]]
      prints the best wall time over RUNS loads (default 1) and the voxel count: float64 (the
      default) is nib.load(PATH).get_fdata(), the voxels as float64, nibabel's documented way;
      float32 reads them as float32 (np.asarray(img.dataobj, dtype=np.float32), copied out of
      a mapped file). The first load of a process is the one a user waits for: later ones reuse
      the memory the first freed and take a fraction of its time, so the benchmark starts a
      process for each. With 0 runs it only imports nibabel and prints "0 0" (the process's base).
"""
import sys
import time
import warnings

import numpy as np
import nibabel as nib


def make(nii, gz, side):
    voxel = 0.75
    centre = (side - 1) / 2.0
    axis = (np.arange(side, dtype=np.float32) - centre) * voxel
    x = axis[:, None, None]
    y = axis[None, :, None]
    z = axis[None, None, :]
    r = np.sqrt((x / 68.0) ** 2 + (y / 84.0) ** 2 + (z / 58.0) ** 2)
    folds = np.cos(x * 0.21) * np.cos(y * 0.17) * np.cos(z * 0.23)
    data = np.where(r < 1.0, 600.0 + 250.0 * folds * (1.0 - r) + 150.0 * (r > 0.92), 0.0).astype(np.float32)
    noise = np.random.default_rng(7).normal(0.0, 12.0, size=data.shape).astype(np.float32)
    data += np.where(r < 1.0, noise, np.float32(0))
    affine = np.diag([voxel, voxel, voxel, 1.0])
    affine[:3, 3] = -centre * voxel
    image = nib.Nifti1Image(data, affine)
    image.set_sform(affine, code=1)
    image.set_qform(affine, code=1)
    nib.save(image, nii)
    nib.save(image, gz)
    import os

    print(os.path.getsize(nii), os.path.getsize(gz))


def load(path, runs, kind):
    warnings.simplefilter("ignore")
    best = float("inf")
    count = 0
    for _ in range(runs):
        start = time.perf_counter()
        if kind == "float32":
            count = np.asarray(nib.load(path).dataobj, dtype=np.float32).copy().size
        else:
            count = nib.load(path).get_fdata().size
        best = min(best, time.perf_counter() - start)
    print(best if runs > 0 else 0, count)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 256)
    else:
        load(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1, sys.argv[4] if len(sys.argv) > 4 else "float64")
