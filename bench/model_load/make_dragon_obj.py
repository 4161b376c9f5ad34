#!/usr/bin/env python3
"""Makes the model-loading benchmark's input: converts the Stanford dragon scan (ASCII PLY,
gzip) into a model file with v, vt, vx and f p/t/n lines.

The texture coordinates are a spherical projection about the centroid and the tangent frame
is an orthonormal frame around the direction from the centroid: plausible values with the
form and the size of a real file, not a real parametrisation.

    python3 make_dragon_obj.py [input.ply.gz] [output.obj]
"""
import gzip
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The scans sit in shared/ beside the repository.
DEFAULT_INPUT = os.path.join(HERE, "..", "..", "..", "shared", "data", "scans", "dragon_vrip.ply.gz")
DEFAULT_OUTPUT = os.path.join(HERE, "..", "data", "dragon_bench.obj")


def read_ply(path):
    with gzip.open(path, "rt") as f:
        vertices = faces = 0
        for line in f:
            words = line.split()
            if words[:2] == ["element", "vertex"]:
                vertices = int(words[2])
            elif words[:2] == ["element", "face"]:
                faces = int(words[2])
            elif words and words[0] == "end_header":
                break
        points = []
        for _ in range(vertices):
            x, y, z = f.readline().split()[:3]
            points.append((float(x), float(y), float(z)))
        triangles = []
        for _ in range(faces):
            words = f.readline().split()
            n = int(words[0])
            corners = [int(w) for w in words[1:1 + n]]
            for i in range(1, n - 1):  # fan, should a face have more than three corners
                triangles.append((corners[0], corners[i], corners[i + 1]))
    return points, triangles


def frame(d):
    """An orthonormal normal, tangent and binormal around the direction d."""
    length = math.sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) or 1.0
    n = (d[0] / length, d[1] / length, d[2] / length)
    up = (0.0, 1.0, 0.0) if abs(n[1]) < 0.9 else (1.0, 0.0, 0.0)
    t = (up[1] * n[2] - up[2] * n[1], up[2] * n[0] - up[0] * n[2], up[0] * n[1] - up[1] * n[0])
    tl = math.sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2])
    t = (t[0] / tl, t[1] / tl, t[2] / tl)
    b = (n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2], n[0] * t[1] - n[1] * t[0])
    return n, t, b


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_INPUT
    target = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_OUTPUT
    points, triangles = read_ply(source)
    count = len(points)
    centre = [sum(p[a] for p in points) / count for a in range(3)]

    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    with open(target, "w", newline="\n") as out:
        out.write("# Stanford dragon (Stanford 3D Scanning Repository), benchmark input\n")
        out.write("# %d positions, %d triangles\n" % (count, len(triangles)))
        out.write("".join("v %.6g %.6g %.6g\n" % p for p in points))
        lines = []
        for p in points:
            d = (p[0] - centre[0], p[1] - centre[1], p[2] - centre[2])
            r = math.sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) or 1.0
            u = 0.5 + math.atan2(d[2], d[0]) / (2 * math.pi)
            v = 0.5 - math.asin(max(-1.0, min(1.0, d[1] / r))) / math.pi
            lines.append("vt %.5f %.5f\n" % (u, v))
        out.write("".join(lines))
        lines = []
        for p in points:
            n, t, b = frame((p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]))
            lines.append("vx %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n" % (n + t + b))
        out.write("".join(lines))
        out.write("g dragon\n")
        lines = []
        for a, b, c in triangles:
            a, b, c = a + 1, b + 1, c + 1
            lines.append("f %d/%d/%d %d/%d/%d %d/%d/%d\n" % (a, a, a, b, b, b, c, c, c))
        out.write("".join(lines))
    print("%s: %d positions, %d triangles, %.1f MB" %
          (target, count, len(triangles), os.path.getsize(target) / 1e6))


if __name__ == "__main__":
    main()
