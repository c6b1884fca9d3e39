#!/usr/bin/env python3
"""Drive hashes written out by hand from the stream's definition, with
nothing of the game's code: the values the drive hash tests compare with.

    python3 game/tests/track/drive_hash_reference.py
"""
import hashlib
import struct


class Stream:
    def __init__(self):
        self.out = bytearray()

    def integer(self, n):
        self.out += struct.pack("<Q", n)

    def number(self, x):
        self.out += struct.pack("<d", x)

    def vec3(self, v):
        for x in v:
            self.number(x)

    def text(self, s):
        b = s.encode("utf-8")
        self.integer(len(b))
        self.out += b

    def box(self, center, axes, halves):
        self.vec3(center)
        for a in axes:
            self.vec3(a)
        for h in halves:
            self.number(h)

    def digest(self):
        return hashlib.sha256(bytes(self.out)).hexdigest()


def empty():
    s = Stream()
    s.text("velarkin drive hash 2")
    for label in ["triangles", "starts", "checkpoints", "finish", "effects", "water", "zones", "movers"]:
        s.text(label)
        s.integer(0)
    return s.digest()


UNIT = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))


def small_track():
    """One of everything a track without pieces holds."""
    s = Stream()
    s.text("velarkin drive hash 2")
    s.text("triangles")
    s.integer(1)
    s.vec3((0.0, 0.0, 0.0))
    s.vec3((0.0, 0.0, 4.0))
    s.vec3((4.0, 0.0, 0.0))
    s.text("asphalt")
    s.text("starts")
    s.integer(1)
    s.vec3((1.0, 0.5, 1.0))
    s.vec3((0.0, 0.0, -1.0))
    s.text("checkpoints")
    s.integer(1)
    s.integer(2)
    s.text("b")
    s.box((2.0, 1.0, 0.0), UNIT, (1.0, 2.0, 0.25))
    s.text("finish")
    s.integer(1)
    s.box((0.0, 1.0, 3.0), UNIT, (3.0, 2.0, 0.5))
    s.text("effects")
    s.integer(1)
    s.text("turbo")
    s.box((0.0, 0.0, 1.0), UNIT, (1.0, 0.5, 1.0))
    s.text("ticks")
    s.integer(200)
    s.text("water")
    s.integer(1)
    s.vec3((5.0, -1.0, 5.0))
    s.vec3((1.0, 0.0, 0.0))
    s.vec3((0.0, 0.0, 1.0))
    s.number(2.0)
    s.number(1.0)
    s.number(3.0)
    s.text("round")
    s.text("flow")
    s.vec3((0.0, 0.0, 0.5))
    s.text("zones")
    s.integer(2)
    s.box((9.0, 0.0, 0.0), UNIT, (1.0, 1.0, 1.0))
    s.text("slow conveyor")
    s.vec3((0.0, 1.0, 0.0))
    s.box((-9.0, 0.0, 0.0), UNIT, (1.0, 1.0, 1.0))
    s.text("bumper")
    s.text("air")
    s.integer(1)
    s.box((0.0, 5.0, 0.0), UNIT, (2.0, 2.0, 2.0))
    s.vec3((0.0, 0.0, 7.5))
    s.text("movers")
    s.integer(1)
    s.vec3((3.0, 0.0, 3.0))  # pivot
    s.vec3((0.0, 1.0, 0.0))  # axis
    s.text("stamp")
    s.integer(3)  # stages: hold, shake, ease
    s.text("hold")
    s.integer(10)
    s.integer(0)
    s.text("shake")
    s.integer(20)
    s.number(0.5)
    s.number(0.125)
    s.integer(3)
    s.text("ease")
    s.integer(10)
    s.number(0.0)
    s.integer(0)
    s.integer(40)  # period
    s.integer(6)  # phase
    s.integer(1)
    s.vec3((0.0, 0.0, 0.0))
    s.vec3((1.0, 0.0, 0.0))
    s.vec3((0.0, 0.0, -1.0))
    s.text("metal")
    return s.digest()


if __name__ == "__main__":
    print("empty builder:", empty())
    print("small track:  ", small_track())
