#!/usr/bin/python3
"""Writes one case of the alignment tests into DIR: volume.nii, a volume of zeros with one
voxel of 100 at VOXEL, and curves.EXT, two straight streamlines crossing at that voxel's
centre (as the volume's affine places it), 0.05 mm above it and along x and y, written as
nibabel writes that format. Prints the voxel centre in RAS+ mm, as nibabel reads the
streamlines' crossing back (their middle points).

  nibabel_alignment.py DIR CASE     CASE: tck, trk-ras, trk-lps, trk-las-oblique, trk-v1
"""
import struct
import sys

import numpy as np

import nibabel as nib
from nibabel.streamlines import Field, Tractogram


def main(directory, case):
    shape = (20, 24, 16)
    voxel = (7, 15, 9)
    zooms = (1.5, 1.25, 2.0)
    affine = np.diag(list(zooms) + [1.0])
    affine[:3, 3] = [-12, 8, -15]
    if case == "trk-las-oblique":
        a = 0.2
        r = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
        affine[:3, :3] = r @ np.diag(zooms)
        affine[0, :] *= -1  # LAS
    if case == "trk-v1":
        # Version 1 keeps no affine: nibabel takes voxel coordinates for millimetres.
        zooms = (1.0, 1.0, 1.0)
        affine = np.eye(4)
    data = np.zeros(shape, np.float32)
    data[voxel] = 100
    nib.save(nib.Nifti1Image(data, affine), directory + "/volume.nii")
    centre = nib.affines.apply_affine(affine, voxel)
    # Two lines crossing just above the voxel's centre, their middle point at the crossing.
    lift = np.array([0, 0, 0.05])
    t = np.linspace(-6, 6, 7)[:, None]
    lines = [centre + lift + t * np.array([1.0, 0, 0]), centre + lift + t * np.array([0, 1.0, 0])]
    if case == "tck":
        nib.streamlines.save(Tractogram(lines, affine_to_rasmm=np.eye(4)), directory + "/curves.tck")
    else:
        order = {"trk-ras": "RAS", "trk-lps": "LPS", "trk-las-oblique": "LAS", "trk-v1": "RAS"}[case]
        header = {
            Field.VOXEL_TO_RASMM: affine,
            Field.VOXEL_SIZES: np.array(zooms, np.float32),
            Field.DIMENSIONS: np.array(shape, np.int16),
            Field.VOXEL_ORDER: order.encode(),
        }
        path = directory + "/curves.trk"
        nib.streamlines.save(Tractogram(lines, affine_to_rasmm=np.eye(4)), path, header=header)
        if case == "trk-v1":
            with open(path, "r+b") as f:
                f.seek(440)
                f.write(b"\0" * 64)  # no vox_to_ras
                f.seek(992)
                f.write(struct.pack("<i", 1))
    back = nib.streamlines.load(directory + "/curves." + case.split("-")[0]).streamlines
    crossing = (back[0][3] + back[1][3]) / 2 - lift
    print(*centre, *crossing)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
