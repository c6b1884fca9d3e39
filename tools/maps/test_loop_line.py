"""Writes test_loop's racing line, data/maps/test_loop/racing_line.json, from
the track's shape without Blender: the middle of the road, about 2 m between
points, closed (the first point repeated at the end), in the map's frame
(Blender's (x, y) on the ground becomes (x, 0, -y), y up).

    python3 tools/maps/test_loop_line.py           # writes the file
    python3 tools/maps/test_loop_line.py --check   # fails when it differs
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_loop_shape import centre_line  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "data", "maps", "test_loop", "racing_line.json")
PER_STRAIGHT = 60
PER_TURN = 64


def number(v):
    text = f"{v:.4f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def text():
    points = [(x, 0.0, -y) for (x, y), _ in centre_line(PER_STRAIGHT, PER_TURN)]
    points.append(points[0])
    rows = ",\n".join(f"    [{number(x)}, {number(y)}, {number(z)}]" for x, y, z in points)
    return '{\n  "closed": true,\n  "points": [\n' + rows + "\n  ]\n}\n"


def main():
    wanted = text()
    if "--check" in sys.argv[1:]:
        with open(OUT, encoding="utf-8") as f:
            if f.read() != wanted:
                print(f"{OUT} differs from what tools/maps/test_loop_line.py writes")
                return 1
        return 0
    tmp = OUT + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(wanted)
    os.replace(tmp, OUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
