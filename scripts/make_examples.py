#!/usr/bin/env python3
"""Writes the sample curve files and the sample curve group in examples/.

Every wire fits inside the unit sphere, where the viewer's default camera looks.
"""
import math
import os
import random

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")


def write_curves(name, curves):
    with open(os.path.join(HERE, name), "w") as f:
        f.write(f"{len(curves)}\n")
        for curve in curves:
            f.write(f"{len(curve)}\n")
            for x, y, z in curve:
                f.write(f"{x:.6f} {y:.6f} {z:.6f}\n")


def helix():
    # Two turns, sparse points: the smoothing turns 16 corners into a round coil. The axis
    # leans towards the default camera so the coil shows as loops, not as a flat wave.
    pts = []
    lean = math.radians(25)
    for i in range(17):
        a = i * math.pi / 4
        x, y, z = 0.5 * math.cos(a), -0.6 + 1.2 * i / 16, 0.5 * math.sin(a)
        pts.append((x, y * math.cos(lean) - z * math.sin(lean), y * math.sin(lean) + z * math.cos(lean)))
    return [pts]


def trefoil():
    pts = []
    n = 24
    for i in range(n + 1):
        t = 2 * math.pi * i / n
        x = math.sin(t) + 2 * math.sin(2 * t)
        y = math.cos(t) - 2 * math.cos(2 * t)
        z = -math.sin(3 * t)
        pts.append((0.25 * x, 0.25 * y, 0.25 * z))
    return [pts]


def sketch():
    # A closed five-pointed star and a closed square around it, drawn with few points.
    star = []
    for i in range(11):
        r = 0.7 if i % 2 == 0 else 0.3
        a = math.pi / 2 + i * math.pi / 5
        star.append((r * math.cos(a), r * math.sin(a), 0.0))
    square = [(-0.8, -0.8, -0.1), (0.8, -0.8, -0.1), (0.8, 0.8, -0.1), (-0.8, 0.8, -0.1), (-0.8, -0.8, -0.1)]
    return [star, square]


def strands():
    # Three hundred wavy strands growing from a disc, like a tuft of hair.
    rng = random.Random(7)
    curves = []
    for _ in range(300):
        r = 0.3 * math.sqrt(rng.random())
        a = rng.random() * 2 * math.pi
        x0, z0 = r * math.cos(a), r * math.sin(a)
        phase = rng.random() * 2 * math.pi
        lean = 0.4 * (rng.random() - 0.5)
        pts = []
        for k in range(8):
            s = k / 7
            pts.append((x0 + lean * s + 0.05 * math.sin(phase + 5 * s),
                        -0.7 + 1.4 * s,
                        z0 + 0.05 * math.cos(phase + 4 * s)))
        curves.append(pts)
    return curves


def closed_knot(point, scale, n=72):
    """A closed knot sampled at n + 1 parameters, the last point repeating the first. Small
    (about 0.3 across), so that framed in a viewer its tube reads as a tube."""
    pts = []
    for i in range(n + 1):
        x, y, z = point(2 * math.pi * (i % n) / n)
        pts.append((scale * x, scale * y, scale * z))
    return [pts]


def torus_knot(p, q):
    return lambda t: ((2 + math.cos(q * t)) * math.cos(p * t), (2 + math.cos(q * t)) * math.sin(p * t), -math.sin(q * t))


KNOTS = {
    "trefoil.cve": (lambda t: (math.sin(t) + 2 * math.sin(2 * t), math.cos(t) - 2 * math.cos(2 * t), -math.sin(3 * t)), 0.05),
    "figure_eight.cve": (lambda t: ((2 + math.cos(2 * t)) * math.cos(3 * t), (2 + math.cos(2 * t)) * math.sin(3 * t),
                                    math.sin(4 * t)), 0.05),
    "cinquefoil.cve": (torus_knot(2, 5), 0.05),
    "torus_3_4.cve": (torus_knot(3, 4), 0.05),
}


def main():
    os.makedirs(HERE, exist_ok=True)
    write_curves("helix.cve", helix())
    write_curves("knot.cve", trefoil())
    write_curves("sketch.cve", sketch())
    write_curves("strands.cve", strands())
    with open(os.path.join(HERE, "four.grp"), "w") as f:
        f.write("helix.cve\nknot.cve\nsketch.cve\nstrands.cve\n")
    # Four knots in a group: their crossings read only with tubes on.
    for name, (point, scale) in KNOTS.items():
        write_curves(name, closed_knot(point, scale))
    with open(os.path.join(HERE, "knots.grp"), "w") as f:
        f.write("".join(name + "\n" for name in KNOTS))


if __name__ == "__main__":
    main()
