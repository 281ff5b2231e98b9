#!/usr/bin/python3
"""Writes one case of the alignment tests into DIR: volume.nii, a volume of zeros with one
voxel of 100 at VOXEL, and curves.EXT, two straight streamlines crossing at that voxel's
centre (as the volume's affine places it), 0.05 mm above it and along x and y, written as
nibabel writes that format (VTK for .vtk; for .obj and TRX, which nibabel does not write,
their text and arrays as the formats lay them out, with Python's zipfile and numpy for TRX).
Prints the voxel centre in RAS+ mm, as nibabel's apply_affine gives it, and the streamlines'
crossing as the format's reader reads it back (nibabel; VTK for .vtk and .obj; numpy for
TRX's arrays): their middle points.

  nibabel_alignment.py DIR CASE
  CASE: tck, trk-ras, trk-lps, trk-las-oblique, trk-v1, vtk-oblique, obj-oblique, trx-oblique
"""
import json
import struct
import sys
import zipfile

import numpy as np

import nibabel as nib
from nibabel.streamlines import Field, Tractogram


def main(directory, case):
    shape = (20, 24, 16)
    voxel = (7, 15, 9)
    zooms = (1.5, 1.25, 2.0)
    affine = np.diag(list(zooms) + [1.0])
    affine[:3, 3] = [-12, 8, -15]
    if case.endswith("-oblique"):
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
    kind = case.split("-")[0]
    path = directory + "/curves." + kind
    if case == "tck":
        nib.streamlines.save(Tractogram(lines, affine_to_rasmm=np.eye(4)), path)
    elif kind == "vtk":
        print(*centre, *(read_vtk(write_vtk(path, lines)) - lift))
        return
    elif kind == "obj":
        print(*centre, *(read_obj(write_obj(path, lines)) - lift))
        return
    elif kind == "trx":
        print(*centre, *(read_trx(write_trx(path, lines, affine, shape)) - lift))
        return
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


def write_vtk(path, lines):
    import vtk
    points = vtk.vtkPoints()
    points.SetDataTypeToDouble()
    cells = vtk.vtkCellArray()
    for line in lines:
        cells.InsertNextCell(len(line))
        for p in line:
            cells.InsertCellPoint(points.InsertNextPoint(*p))
    data = vtk.vtkPolyData()
    data.SetPoints(points)
    data.SetLines(cells)
    writer = vtk.vtkPolyDataWriter()
    writer.SetFileName(path)
    writer.SetInputData(data)
    writer.SetFileTypeToBinary()
    writer.Write()
    return path


def vtk_crossing(data):
    """The mean of the middle points of the first two lines of a vtkPolyData."""
    ids = data.GetLines()
    ids.InitTraversal()
    import vtk
    middles = []
    cell = vtk.vtkIdList()
    while ids.GetNextCell(cell):
        middles.append(np.array(data.GetPoint(cell.GetId(cell.GetNumberOfIds() // 2))))
    return (middles[0] + middles[1]) / 2


def read_vtk(path):
    import vtk
    reader = vtk.vtkPolyDataReader()
    reader.SetFileName(path)
    reader.Update()
    return vtk_crossing(reader.GetOutput())


def write_obj(path, lines):
    with open(path, "w") as f:
        f.write("# two streamlines\n")
        at = 1
        for line in lines:
            for p in line:
                f.write("v %r %r %r\n" % tuple(float(v) for v in p))
            f.write("l " + " ".join(str(at + i) for i in range(len(line))) + "\n")
            at += len(line)
    return path


def read_obj(path):
    import vtk
    reader = vtk.vtkOBJReader()
    reader.SetFileName(path)
    reader.Update()
    return vtk_crossing(reader.GetOutput())


def write_trx(path, lines, affine, shape):
    """Positions in RAS+ mm (float32), the volume's affine as VOXEL_TO_RASMM."""
    positions = np.concatenate(lines).astype("<f4")
    offsets = np.array([0, len(lines[0]), len(positions)], dtype="<u4")
    header = {"VOXEL_TO_RASMM": affine.tolist(), "DIMENSIONS": list(shape),
              "NB_STREAMLINES": len(lines), "NB_VERTICES": len(positions)}
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_STORED) as z:
        z.writestr("header.json", json.dumps(header))
        z.writestr("positions.3.float32", positions.tobytes())
        z.writestr("offsets.uint32", offsets.tobytes())
    return path


def read_trx(path):
    with zipfile.ZipFile(path) as z:
        positions = np.frombuffer(z.read("positions.3.float32"), dtype="<f4").reshape(-1, 3).astype(np.float64)
        offsets = np.frombuffer(z.read("offsets.uint32"), dtype="<u4")
    middles = [positions[(offsets[i] + offsets[i + 1]) // 2] for i in range(2)]
    return (middles[0] + middles[1]) / 2


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
