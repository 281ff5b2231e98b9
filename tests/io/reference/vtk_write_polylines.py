#!/usr/bin/python3
"""Writes the polylines of a curve file (first argument) with VTK's own legacy writer, as
POLYDATA LINES, into the directory given second: one file per layout (classic 4.2, 5.1
offsets), mode (ascii, binary) and point type (float, double), named
<layout>_<mode>_<type>.vtk. Each file also holds a vertex and a polygon cell and point
scalars, sections a polyline reader skips."""
import os
import sys

import vtk


def read_curves(path):
    tokens = open(path).read().split()
    pos = 0
    curves = []
    for _ in range(int(tokens[pos])):
        pos += 1
        n = int(tokens[pos])
        curves.append([tuple(float(t) for t in tokens[pos + 1 + 3 * i : pos + 4 + 3 * i]) for i in range(n)])
        pos += 3 * n
    return curves


def main(curve_path, out_dir):
    curves = read_curves(curve_path)
    for point_type in ("float", "double"):
        points = vtk.vtkPoints()
        points.SetDataType(vtk.VTK_FLOAT if point_type == "float" else vtk.VTK_DOUBLE)
        lines = vtk.vtkCellArray()
        for curve in curves:
            lines.InsertNextCell(len(curve))
            for p in curve:
                lines.InsertCellPoint(points.InsertNextPoint(p))
        data = vtk.vtkPolyData()
        data.SetPoints(points)
        data.SetLines(lines)
        verts = vtk.vtkCellArray()
        verts.InsertNextCell(1)
        verts.InsertCellPoint(0)
        data.SetVerts(verts)
        if points.GetNumberOfPoints() >= 3:
            polys = vtk.vtkCellArray()
            polys.InsertNextCell(3)
            for i in range(3):
                polys.InsertCellPoint(i)
            data.SetPolys(polys)
        scalars = vtk.vtkFloatArray()
        scalars.SetName("order")
        for i in range(points.GetNumberOfPoints()):
            scalars.InsertNextValue(i)
        data.GetPointData().SetScalars(scalars)
        for version, layout in ((42, "classic"), (51, "offsets")):
            for mode in ("ascii", "binary"):
                writer = vtk.vtkPolyDataWriter()
                writer.SetInputData(data)
                writer.SetFileVersion(version)
                if mode == "binary":
                    writer.SetFileTypeToBinary()
                writer.SetFileName(os.path.join(out_dir, f"{layout}_{mode}_{point_type}.vtk"))
                if not writer.Write():
                    sys.exit("vtk could not write " + writer.GetFileName())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
