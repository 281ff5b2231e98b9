#!/usr/bin/python3
"""NIfTI volumes as nibabel writes and reads them, for the volume reader's tests.

  nibabel_volumes.py write DIR     writes the volumes of CASES below into DIR, one file each
  nibabel_volumes.py dump FILE N   prints what nibabel reads from FILE, volume N:
      shape i j k and the number of volumes
      the 16 numbers of img.affine, row by row
      apply_affine of each point of POINTS, three numbers each, on one line
      the volume's values (get_fdata), i fastest
  A file nibabel refuses prints "error" and the reason on one line.
"""
import os
import sys
import warnings

import numpy as np

import nibabel as nib

# Voxel indices, corners and between voxels, to place through the affine.
POINTS = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1), (2.5, 1.25, 0.75), (-0.5, -0.5, -0.5), (3, 2, 1)]


def oblique(zooms, offset):
    """A rotation about a tilted axis, scaled by `zooms`, moved by `offset`."""
    a, b = 0.3, -0.2
    rz = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
    rx = np.array([[1, 0, 0], [0, np.cos(b), -np.sin(b)], [0, np.sin(b), np.cos(b)]])
    m = np.eye(4)
    m[:3, :3] = rz @ rx @ np.diag(zooms)
    m[:3, 3] = offset
    return m


def volume(shape, dtype, seed):
    rng = np.random.default_rng(seed)
    info = np.iinfo(dtype) if np.dtype(dtype).kind in "iu" else None
    if info is not None:
        return rng.integers(max(info.min, -30000), min(info.max, 30000), size=shape, endpoint=True).astype(dtype)
    return (rng.standard_normal(shape) * 100).astype(dtype)


def write(directory):
    lps = np.diag([-2.0, -2.0, 2.5, 1.0])
    lps[:3, 3] = [10, 20, -30]
    cases = {
        # name: (nibabel image class, shape, dtype, sform (code, affine), qform (code, affine), slope/inter, endianness)
        "u8_sform.nii": (nib.Nifti1Image, (4, 3, 2), np.uint8, (1, oblique([1, 1.5, 2], [5, -7, 11])), (1, oblique([1, 1.5, 2], [5, -7, 11])), None, "<"),
        "i16_qform_scaled.nii": (nib.Nifti1Image, (5, 4, 3), np.int16, (0, None), (2, oblique([0.9, 0.9, 1.2], [-3, 4, 9])), (2.0, -10.0), "<"),
        "i32_no_codes.nii": (nib.Nifti1Image, (4, 5, 3), np.int32, (0, None), (0, None), None, "<"),
        "f32_4d.nii.gz": (nib.Nifti1Image, (3, 4, 2, 3), np.float32, (4, lps), (0, None), None, "<"),
        "f64_nifti2.nii": (nib.Nifti2Image, (3, 3, 4), np.float64, (1, oblique([2, 2, 2], [0, 1, 2])), (0, None), None, "<"),
        "i16_big_endian.nii": (nib.Nifti1Image, (4, 3, 3), np.int16, (2, lps), (2, lps), None, ">"),
        "u16_nifti2.nii.gz": (nib.Nifti2Image, (3, 2, 2), np.uint16, (0, None), (1, lps), (0.5, 3.0), "<"),
        "i8_sform_qform_apart.nii": (nib.Nifti1Image, (4, 4, 4), np.int8, (1, lps), (1, oblique([2, 2, 2.5], [10, 20, -30])), None, "<"),
        "f32_2d.nii": (nib.Nifti1Image, (6, 5), np.float32, (0, None), (0, None), None, "<"),
    }
    for seed, (name, (cls, shape, dtype, sform, qform, scaling, endian)) in enumerate(sorted(cases.items())):
        header = nib.Nifti1Header(endianness=endian) if cls is nib.Nifti1Image else nib.Nifti2Header(endianness=endian)
        data = volume(shape, dtype, seed)
        img = cls(data, None, header)
        img.set_data_dtype(dtype)
        img.header.set_zooms(tuple([1.25, 0.75, 2.0, 1.0][: len(shape)]))
        img.set_sform(sform[1], code=sform[0])
        img.set_qform(qform[1], code=qform[0])
        path = os.path.join(directory, name)
        img.to_filename(path)
        if scaling is not None:
            # The stored values stay; only the header's scaling changes, so nibabel reads
            # them scaled.
            with nib.openers.ImageOpener(path, "rb") as f:
                hdr = type(img.header).from_fileobj(f)
                f.seek(0)
                stored = f.read()
            hdr.set_slope_inter(*scaling)
            with nib.openers.ImageOpener(path, "wb") as f:
                f.write(hdr.binaryblock + stored[hdr.sizeof_hdr :])


def dump(path, index):
    warnings.simplefilter("ignore")
    try:
        img = nib.load(path)
        data = img.get_fdata(dtype=np.float64)
    except Exception as error:  # nibabel's own refusal, whatever its type
        print("error", str(error).replace("\n", " "))
        return
    shape = list(data.shape[:3]) + [1] * (3 - min(3, data.ndim))
    volumes = int(np.prod(data.shape[3:])) if data.ndim > 3 else 1
    flat = data.reshape(shape + [volumes], order="F")[..., index]
    print(" ".join(str(n) for n in shape + [volumes]))
    print(" ".join("%.17g" % v for v in img.affine.ravel()))
    placed = nib.affines.apply_affine(img.affine, np.array(POINTS, dtype=float))
    print(" ".join("%.17g" % v for v in placed.ravel()))
    print(" ".join("%.17g" % v for v in flat.ravel(order="F")))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        dump(sys.argv[2], int(sys.argv[3]))
