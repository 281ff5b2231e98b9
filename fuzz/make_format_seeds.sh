#!/usr/bin/env bash
# Writes the seed corpus of the curve format fuzz targets: nibabel's own small sample files
# (the field's public test data) for .tck and .trk, and VTK's writer's files in every layout,
# mode and point type for .vtk. Needs Debian's python3 with nibabel and VTK.
set -euo pipefail
cd "$(dirname "$0")/.."
data=$(/usr/bin/python3 -c 'import nibabel, os; print(os.path.dirname(nibabel.__file__))')/tests/data
mkdir -p fuzz/corpus/tck_reader fuzz/corpus/trk_reader fuzz/corpus/vtk_reader
for f in simple.tck standard.tck simple_big_endian.tck matlab_nan.tck multiline_header_field.tck empty.tck \
         no_magic_number.tck no_header_end.tck no_header_end_eof.tck; do
  cp "$data/$f" fuzz/corpus/tck_reader/
done
for f in standard.trk standard.LPS.trk complex.trk complex_big_endian.trk simple.trk empty.trk; do
  cp "$data/$f" fuzz/corpus/trk_reader/
done
curves=$(mktemp)
trap 'rm -f "$curves"' EXIT
printf '3\n3\n0.5 -1.25 2\n1 2 3\n1024.5 -7 0.0625\n1\n4 5 6\n4\n0 0 0\n1 0 0\n1 1 0\n1 1 1\n' > "$curves"
/usr/bin/python3 tests/io/reference/vtk_write_polylines.py "$curves" fuzz/corpus/vtk_reader
