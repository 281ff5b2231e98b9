#!/usr/bin/env python3
"""Writes membership_golden.h: which small curves touch which spheres and boxes.

Membership is computed here, apart from the C++ code, on the sampler's samples (the samples
come from make_sampler_golden.py's own reproduction of the sampler) and on the segments
between consecutive samples, in the written order of operations (Python floats are IEEE
doubles; every operation rounds once, as C++ does without contraction). Every case is also
classified, so the table is known to hold curves that graze a region between two samples,
curves that only touch its surface, curves whose input points miss a region the drawn curve
enters, and curves that miss.

    python3 tests/geometry/make_membership_golden.py > tests/geometry/membership_golden.h
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_sampler_golden import sample, vec  # noqa: E402

N = 20

CURVES = {
    # Samples at x = 0, 1, ..., 19 on the x axis: chords between them are long.
    "straight": [(0.0, 0.0, 0.0), (19.0, 0.0, 0.0)],
    # The smooth curve swings outside the square its points make (down to y = -0.125).
    "square": [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (1.0, 1.0, 0.0), (0.0, 1.0, 0.0)],
    # Starts exactly on the surface of the sphere of radius 3 about the origin, then leaves it.
    "fromSurface": [(3.0, 0.0, 0.0), (4.0, 0.0, 1.0), (5.0, 1.0, 1.0)],
    # Skewed, no dyadic coordinate, a sharp turn.
    "skewed": [(0.1, 0.2, 0.3), (1.7, -0.4, 2.2), (2.9, 1.1, -0.8), (3.3, 4.4, 0.5), (5.0, 2.0, 1.0)],
    # Ends exactly on the face x = 2 of the box [2, 3] x [-1, 1] x [-1, 1].
    "toFace": [(-1.0, 0.5, 0.25), (0.5, 0.25, 0.5), (2.0, 0.0, 0.0)],
    "single": [(0.5, 0.5, 0.5)],
    "empty": [],
}

# (name, kind, numbers): sphere (cx, cy, cz, r) or box (x0, y0, z0, x1, y1, z1).
REGIONS = [
    ("chordGraze", "sphere", (0.5, 0.1, 0.0, 0.2)),        # between samples 0 and 1 of "straight"
    ("chordMiss", "sphere", (0.5, 0.3, 0.0, 0.2)),
    ("swing", "sphere", (0.5, -0.15, 0.0, 0.1)),           # below the square's bottom edge
    ("surface", "sphere", (0.0, 0.0, 0.0, 3.0)),           # "fromSurface" starts on it
    ("justInside", "sphere", (0.0, 0.0, 0.0, 2.9999999999999996)),
    ("skewedNear", "sphere", (2.2, 0.9, 0.4, 0.35)),
    ("around", "sphere", (0.5, 0.5, 0.5, 0.01)),
    ("face", "box", (2.0, -1.0, -1.0, 3.0, 1.0, 1.0)),     # "toFace" ends on its face
    ("cornerCut", "box", (0.45, -0.05, -0.05, 0.55, 0.05, 0.05)),  # "straight" passes through, no sample in it
    ("belowSquare", "box", (0.4, -0.2, -0.1, 0.6, -0.1, 0.1)),
    ("farBox", "box", (10.0, 10.0, 10.0, 11.0, 11.0, 11.0)),
    ("flat", "box", (4.0, -1.0, -1.0, 4.0, 1.0, 1.0)),     # a plane x = 4 the skewed curve crosses
]


def samples_of(points):
    m = len(points)
    if m == 0:
        return []
    if m == 1:
        return [points[0]]
    if m == 2:
        a, b = points
        out = []
        for j in range(N):
            kk = j / float(N - 1)
            r = 1.0 - kk
            out.append(tuple(a[c] * r + b[c] * kk for c in range(3)))
        return out
    return sample(points, N)


def dot(u, v):
    return (u[0] * v[0] + u[1] * v[1]) + u[2] * v[2]


def sphere_touches(numbers, a, b):
    c = numbers[:3]
    r = numbers[3]
    d = tuple(b[i] - a[i] for i in range(3))
    w = tuple(c[i] - a[i] for i in range(3))
    dd = dot(d, d)
    t = dot(w, d) / dd if dd > 0.0 else 0.0
    t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
    e = tuple((a[i] + d[i] * t) - c[i] for i in range(3))
    return dot(e, e) <= r * r


def box_touches(numbers, a, b):
    low, high = numbers[:3], numbers[3:]
    t0, t1 = 0.0, 1.0
    for i in range(3):
        d = b[i] - a[i]
        if d == 0.0:
            if not (low[i] <= a[i] <= high[i]):
                return False
            continue
        ta = (low[i] - a[i]) / d
        tb = (high[i] - a[i]) / d
        if ta > tb:
            ta, tb = tb, ta
        t0 = max(t0, ta)
        t1 = min(t1, tb)
        if t0 > t1:
            return False
    return True


def touches(kind, numbers, a, b):
    return sphere_touches(numbers, a, b) if kind == "sphere" else box_touches(numbers, a, b)


def polyline_touches(kind, numbers, points):
    if len(points) == 1:
        return touches(kind, numbers, points[0], points[0])
    return any(touches(kind, numbers, points[i - 1], points[i]) for i in range(1, len(points)))


def classify(kind, numbers, points):
    s = samples_of(points)
    inside = [touches(kind, numbers, p, p) for p in s]
    hit = polyline_touches(kind, numbers, s)
    if not hit:
        return hit, "miss"
    if not any(inside):
        return hit, "graze"  # only a chord between two samples reaches the region
    if not polyline_touches(kind, numbers, points):
        return hit, "beyondPoints"  # the input polyline misses what the drawn curve enters
    if kind == "sphere" and any(dot(*(2 * (tuple(p[i] - numbers[i] for i in range(3)),))) == numbers[3] ** 2
                                for p in s):
        return hit, "surface"
    if kind == "box" and any(any(p[i] in (numbers[i], numbers[i + 3]) for i in range(3)) and inside[k]
                             for k, p in enumerate(s)) and sum(inside) == 1:
        return hit, "surface"
    return hit, "inside"


def main():
    rows = []
    for curve, points in CURVES.items():
        for name, kind, numbers in REGIONS:
            hit, why = classify(kind, numbers, points)
            rows.append((curve, name, kind, numbers, hit, why))
    seen = {why for *_, why in rows}
    for needed in ("miss", "graze", "beyondPoints", "surface", "inside"):
        assert needed in seen, needed

    w = sys.stdout.write
    w("// Generated by make_membership_golden.py from the written membership formulas on the sampler's\n")
    w("// samples, apart from the C++ code. Do not edit; run the script again instead.\n")
    w("#pragma once\n\n#include <vector>\n\n#include \"vec3.h\"\n\nnamespace membership_golden {\n\n")
    w("struct Curve {\n  const char* name;\n  Polyline points;\n};\n")
    w("struct Case {\n  const char* curve;\n  const char* region;\n  bool sphere;\n  double numbers[6];\n"
      "  bool touches;\n  const char* why;  // miss, graze, beyondPoints, surface or inside\n};\n\n")
    w("const std::vector<Curve> kCurves{\n")
    for curve, points in CURVES.items():
        w(f"    {{\"{curve}\", {{" + ", ".join(vec(p) for p in points) + "}},\n")
    w("};\n\nconst std::vector<Case> kCases{\n")
    for curve, name, kind, numbers, hit, why in rows:
        padded = list(numbers) + [0.0] * (6 - len(numbers))
        w(f"    {{\"{curve}\", \"{name}\", {'true' if kind == 'sphere' else 'false'}, "
          f"{{{', '.join(float(x).hex() for x in padded)}}}, {'true' if hit else 'false'}, \"{why}\"}},\n")
    w("};\n\n}  // namespace membership_golden\n")


if __name__ == "__main__":
    main()
