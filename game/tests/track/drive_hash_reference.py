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


def with_pieces():
    """The empty stream, then one piece of a box and a sphere joined by a
    hinge, with a timer, a push zone, floats and a break."""
    s = Stream()
    s.text("velarkin drive hash 2")
    for label in ["triangles", "starts", "checkpoints", "finish", "effects", "water", "zones", "movers"]:
        s.text(label)
        s.integer(0)
    s.text("pieces")
    s.integer(2)  # bodies
    s.number(10.0)
    s.vec3((0.5, 0.25, 1.0))  # a box: its half sizes
    s.number(0.1)
    s.text("wood")
    s.vec3((1.0, 2.0, 3.0))
    s.vec3((0.0, 0.0, 0.0))
    s.number(1.0)
    s.number(2.0)
    s.text("sphere")
    s.number(0.75)
    s.number(0.5)
    s.text("iron")
    s.vec3((1.0, 4.0, 3.0))
    s.vec3((0.0, 0.0, 0.0))
    s.number(1.0)
    s.integer(1)  # joints
    s.integer(0)
    s.integer(1)
    for frame in range(6):
        s.vec3((float(frame), 0.0, 1.0))
    s.text("hinge")
    s.number(-0.5)
    s.number(2147483648.0)
    s.number(0.0)
    s.number(0.0)
    s.number(0.0)
    s.number(3.0)
    s.number(40.0)
    s.number(0.25)
    s.number(2147483648.0)
    s.number(900.0)
    s.number(1.5)
    s.integer(1)  # pieces
    s.text("phys_piece_gate")
    s.integer(0)
    s.integer(2)
    s.integer(0)
    s.integer(1)
    s.text("no zone")
    s.integer(200)
    s.text("no body zone")
    s.integer(20)
    s.text("features")
    s.integer(1)  # timers
    s.out += b"none"
    s.out += b"none"
    s.integer(400)
    s.integer(0 + 4294967296)  # after timer 0
    s.integer(10)
    s.integer(2**64 - 1)
    s.integer(0)  # thrusters
    s.integer(0)  # pools
    s.integer(1)  # push zones
    s.box((0.0, 1.0, 0.0), UNIT, (1.0, 2.0, 3.0))
    s.vec3((0.0, 5.0, 0.0))
    s.number(0.5)
    s.out += b"car"
    s.integer(100)
    s.integer(0)
    s.out += bytes(8)
    s.integer(1)  # floats
    s.number(0.5)
    s.number(0.75)
    s.integer(1)  # breaks
    s.integer(0)
    s.integer(0)
    return s.digest()


if __name__ == "__main__":
    print("with pieces:  ", with_pieces())
    print("empty builder:", empty())
    print("small track:  ", small_track())
