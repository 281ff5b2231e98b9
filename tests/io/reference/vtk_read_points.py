#!/usr/bin/python3
"""Prints the points VTK's legacy reader takes from a .vtk file, one line: every coordinate
as the hex digits of its bits, eight for float points, sixteen for double points."""
import sys

import numpy as np
import vtk
from vtk.util import numpy_support


def main(path):
    reader = vtk.vtkPolyDataReader()
    reader.SetFileName(path)
    reader.Update()
    points = numpy_support.vtk_to_numpy(reader.GetOutput().GetPoints().GetData())
    if points.dtype == np.float32:
        bits = np.ascontiguousarray(points, dtype="<f4").view("<u4").ravel()
        print(" ".join("%08x" % b for b in bits))
    else:
        bits = np.ascontiguousarray(points, dtype="<f8").view("<u8").ravel()
        print(" ".join("%016x" % b for b in bits))


if __name__ == "__main__":
    main(sys.argv[1])
