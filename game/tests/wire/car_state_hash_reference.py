#!/usr/bin/env python3
"""Independent reference for the car-state hash test.

Builds the fixture car state of car_state_hash_test.cpp with the same value
rule, packs it field by field with `struct` (little-endian, no padding), and
prints the FNV-1a 64-bit hash and the byte count, once without and once with
a bumper hit. The C++ test pins the printed numbers.

Value rule: every 64-bit float field takes the next value of a counter that
starts at 0.5 and grows by 1.125 per field, negated on every third field, in
the order of the record tables; the flags, surfaces and integers are fixed
per field as written below.
"""

import struct


class Floats:
    def __init__(self):
        self.count = 0

    def next(self):
        value = 0.5 + 1.125 * self.count
        if self.count % 3 == 2:
            value = -value
        self.count += 1
        return value


def f64(out, value):
    out += struct.pack("<d", value)


def vec(out, floats):
    for _ in range(3):
        f64(out, floats.next())


def quat(out, floats):
    for _ in range(4):
        f64(out, floats.next())


def wheel(out, floats, index):
    f64(out, floats.next())  # omega
    f64(out, floats.next())  # travel
    f64(out, floats.next())  # travel_velocity
    vec(out, floats)  # offset
    vec(out, floats)  # offset_velocity
    quat(out, floats)  # hub_orientation
    vec(out, floats)  # tilt_velocity
    f64(out, floats.next())  # tire.kappa
    f64(out, floats.next())  # tire.alpha
    out += struct.pack("<?", index % 2 == 0)  # in_contact
    vec(out, floats)  # contact_point
    vec(out, floats)  # contact_normal
    out += struct.pack("<I", index + 3)  # surface
    f64(out, floats.next())  # load
    f64(out, floats.next())  # grip_load
    f64(out, floats.next())  # steer_angle
    f64(out, floats.next())  # spin_angle
    f64(out, floats.next())  # slip_utilisation
    f64(out, floats.next())  # peak_slip[0]
    f64(out, floats.next())  # peak_slip[1]
    f64(out, floats.next())  # fx
    f64(out, floats.next())  # fy
    f64(out, floats.next())  # road_speed
    vec(out, floats)  # ground_velocity
    f64(out, floats.next())  # water_depth
    f64(out, floats.next())  # soft_lift
    out += struct.pack("<I", 14 - index)  # coat.surface
    f64(out, floats.next())  # coat.amount


def car_state(with_bumper):
    out = bytearray()
    floats = Floats()
    vec(out, floats)  # position
    quat(out, floats)  # orientation
    vec(out, floats)  # velocity
    vec(out, floats)  # angular_velocity
    for index in range(4):
        wheel(out, floats, index)
    # engine
    f64(out, floats.next())  # omega
    out += struct.pack("<?", True)  # limiter_active
    f64(out, floats.next())  # effective_throttle
    # drivetrain
    out += struct.pack("<b", -1)  # gear
    f64(out, floats.next())  # shift_timer
    out += struct.pack("<?", True)  # clutch_locked
    f64(out, floats.next())  # clutch_torque
    out += struct.pack("<I", 7)  # refused_shifts
    # impact
    f64(out, floats.next())  # impulse
    f64(out, floats.next())  # body_impulse
    vec(out, floats)  # point
    vec(out, floats)  # normal
    out += struct.pack("<I", 13)  # surface
    out += struct.pack("<?", True)  # scraping
    if with_bumper:
        out += struct.pack("<B", 1)
        vec(out, floats)  # point
        vec(out, floats)  # normal
        f64(out, floats.next())  # closing
        f64(out, floats.next())  # thrown
    else:
        out += struct.pack("<B", 0)
    out += struct.pack("<Q", 123456789012)  # tick
    f64(out, floats.next())  # downforce
    f64(out, floats.next())  # ecu_throttle
    f64(out, floats.next())  # brake
    f64(out, floats.next())  # body_water_depth
    vec(out, floats)  # belt_taken
    return bytes(out)


def fnv1a64(data):
    h = 0xCBF29CE484222325
    for byte in data:
        h ^= byte
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


for with_bumper in (False, True):
    data = car_state(with_bumper)
    print(f"bumper={with_bumper} bytes={len(data)} hash=0x{fnv1a64(data):016x}")
