"""VTK's spline and tube filters on a curve file: the baseline the project's load is measured
against. Reads a .cve file, builds one polyline per curve, resamples every curve with
vtkSplineFilter at SUBDIVISIONS per segment and sweeps a tube of RADIUS with SIDES sides with
vtkTubeFilter; the benchmark passes the wire settings (one fewer subdivision than samples per
segment, the tube's radius and ring steps). Prints the seconds from reading the file to the
finished tube, and the points of the tube: "seconds S points P".

    /usr/bin/python3 vtk_spline_tube.py FILE.cve SUBDIVISIONS RADIUS SIDES
"""
import sys
import time

import numpy as np
import vtk
from vtk.util import numpy_support


def main(path, subdivisions, radius, sides):
    start = time.perf_counter()
    with open(path, "rb") as f:
        tokens = f.read().split()
    curves = int(tokens[0])
    # The spline filter subdivides each polyline as a whole; curves of the same point count
    # share one filter with the subdivisions per segment, so every curve gets the project's
    # sample count, (m - 1) * subdivisions + 1.
    groups = {}
    at = 1
    for _ in range(curves):
        count = int(tokens[at])
        at += 1
        groups.setdefault(count, []).append(np.array(tokens[at:at + 3 * count], dtype=np.float64).reshape(count, 3))
        at += 3 * count
    append = vtk.vtkAppendPolyData()
    for count, members in groups.items():
        points = vtk.vtkPoints()
        points.SetData(numpy_support.numpy_to_vtk(np.concatenate(members), deep=1))
        lines = vtk.vtkCellArray()
        for c in range(len(members)):
            lines.InsertNextCell(count)
            for i in range(count):
                lines.InsertCellPoint(c * count + i)
        wire = vtk.vtkPolyData()
        wire.SetPoints(points)
        wire.SetLines(lines)
        spline = vtk.vtkSplineFilter()
        spline.SetInputData(wire)
        spline.SetSubdivideToSpecified()
        spline.SetNumberOfSubdivisions(subdivisions * (count - 1))
        append.AddInputConnection(spline.GetOutputPort())
    tube = vtk.vtkTubeFilter()
    tube.SetInputConnection(append.GetOutputPort())
    tube.SetRadius(radius)
    tube.SetNumberOfSides(sides)
    tube.Update()
    seconds = time.perf_counter() - start
    print("seconds %.6f points %d" % (seconds, tube.GetOutput().GetNumberOfPoints()), flush=True)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]))
