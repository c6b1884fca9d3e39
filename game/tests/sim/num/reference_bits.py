#!/usr/bin/env python3
"""Expected bits of the simulation's numbers.

Follows the steps of the simulation's own math routines (game/sim/num/dmath.cpp)
and of its quaternion and tensor operations (game/sim/num/quat.hpp, sym3.hpp)
with Python floats (IEEE binary64, every operation rounded on its own),
independently of the C++ code, and prints the rows of the tables in
dmath_test.cpp and linalg_test.cpp. Run it and paste its output over the
tables when the cases change.
"""
import math
import random
import struct


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def from_bits(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


PI = 3.141592653589793
HALF_PI = 1.5707963267948966


def sine_lane(x):
    k = float(math.floor((PI + x) * 0.15915494309189535))
    r = k * -6.283185307179586 + x
    if r > HALF_PI:
        r = PI - r
    elif r < -HALF_PI:
        r = -PI - r
    z = r * r
    p = -2.3905115e-8 * z + 2.7533604e-6
    p = p * z + -0.00019840896
    p = p * z + 0.0083332945
    p = p * z + -0.16666651
    p = p * z + 1.0
    return p * r


def sin_cos(x):
    return sine_lane(x), sine_lane(x + HALF_PI)


def ln(x):
    assert x > 0
    field = (bits(x) >> 52) & 0x7FF
    bias = -1023
    if field == 0 or field == 0x7FF:
        x = x * 18446744073709551616.0
        bias = -1087
        field = (bits(x) >> 52) & 0x7FF
    m = from_bits((bits(x) & ((1 << 52) - 1)) | 0x3FF0000000000000)
    e = field + bias
    s = (-1.0 + m) / (m + 1.0)
    f = s * s
    q = 0.1111111111111111 * f + 0.14285714285714285
    q = q * f + 0.2
    q = q * f + 0.3333333333333333
    q = q * f + 1.0
    q = q * s
    q = q + q
    return float(e) * 0.6931471805599453 + q


def atan(t):
    u = max(-t, t)
    v = 1.0 / u if u > 1.0 else u
    z = v * v
    p = -0.0117212 * z + 0.05265332
    p = p * z + -0.11643287
    p = p * z + 0.19354346
    p = p * z + -0.33262347
    p = p * z + 0.99997726
    p = p * v
    if u > 1.0:
        p = HALF_PI - p
    return -p if t < -t else p


def atan2(y, x):
    if y == 0.0 and x == 0.0:
        return 0.0
    if abs(y) > abs(x):
        a = atan(x / y)
        return HALF_PI - a if y > 0.0 else -HALF_PI - a
    a = atan(y / x)
    if x > 0.0:
        return a
    return a + PI if y >= 0.0 else a + -PI


def exp(x):
    x = -21.0 if x < -21.0 else (21.0 if x > 21.0 else x)
    k = math.floor(x * 1.4426950408889634 + 0.5)
    assert -1022 <= k <= 1023
    r = float(k) * -0.6931471805599453 + x
    p = r * 0.001388888888888889 + 0.008333333333333333
    p = p * r + 0.041666666666666664
    p = p * r + 0.16666666666666666
    p = p * r + 0.5
    p = p * r + 1.0
    p = p * r + 1.0
    return from_bits(((k + 1023) & 0x7FF) << 52) * p


def lit(x):
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return repr(x)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def q_normalized(q):
    x, y, z, w = q
    n = math.sqrt(((x * x + y * y) + z * z) + w * w)
    assert n > 1.52587890625e-5
    inv = 1.0 / n
    return (x * inv, y * inv, z * inv, w * inv)


def q_product(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (((aw * bx + ax * bw) + ay * bz) - az * by,
            ((aw * by + ay * bw) + az * bx) - ax * bz,
            ((aw * bz + az * bw) + ax * by) - ay * bx,
            ((aw * bw - ax * bx) - ay * by) - az * bz)


def q_rotate(q, v):
    u = q[:3]
    w = q[3]
    c = cross(u, v)
    t = tuple(ci + ci for ci in c)
    ut = cross(u, t)
    return tuple(ut[i] + (w * t[i] + v[i]) for i in range(3))


def rotated_diagonal(q, d):
    cols = [q_rotate(q, (1.0, 0.0, 0.0)), q_rotate(q, (0.0, 1.0, 0.0)), q_rotate(q, (0.0, 0.0, 1.0))]

    def entry(i, j):
        c0, c1, c2 = cols
        return ((c0[i] * c0[j]) * d[0] + (c1[i] * c1[j]) * d[1]) + (c2[i] * c2[j]) * d[2]

    return (entry(0, 0), entry(1, 1), entry(2, 2), entry(0, 1), entry(0, 2), entry(1, 2))


def from_basis(a, b, c):
    trace = (a[0] + b[1]) + c[2]
    if trace > 0.0:
        root = math.sqrt(trace + 1.0)
        s = root + root
        q = ((b[2] - c[1]) / s, (c[0] - a[2]) / s, (a[1] - b[0]) / s, s * 0.25)
    elif a[0] > b[1] and a[0] > c[2]:
        root = math.sqrt(((a[0] + 1.0) - b[1]) - c[2])
        s = root + root
        q = (0.25 * s, (b[0] + a[1]) / s, (a[2] + c[0]) / s, (b[2] - c[1]) / s)
    elif b[1] > c[2]:
        root = math.sqrt(((b[1] + 1.0) - a[0]) - c[2])
        s = root + root
        q = ((b[0] + a[1]) / s, 0.25 * s, (b[2] + c[1]) / s, (c[0] - a[2]) / s)
    else:
        root = math.sqrt(((c[2] + 1.0) - a[0]) - b[1])
        s = root + root
        q = ((a[2] + c[0]) / s, (c[1] + b[2]) / s, 0.25 * s, (a[1] - b[0]) / s)
    return q_normalized(q)


def basis_of(q):
    return (q_rotate(q, (1.0, 0.0, 0.0)), q_rotate(q, (0.0, 1.0, 0.0)), q_rotate(q, (0.0, 0.0, 1.0)))


def row(args, results):
    ins = ", ".join(f"0x{bits(a):016x}" for a in args)
    outs = ", ".join(f"0x{bits(r):016x}" for r in results)
    notes = ", ".join(lit(a) for a in args) + " -> " + ", ".join(repr(r) for r in results)
    return f"    {{{{{ins}}}, {{{outs}}}}},  // {notes}" if len(args) <= 2 else f"    {{{{{ins}}}, {{{outs}}}}},"


SIN_COS = [0.0, -0.0, 1.0, -1.0, 3.0, -3.0, HALF_PI, PI, 1e6, -1e6]
LN = [1.0, 2.0, 2.718281828459045, 5e-324, 2.2250738585072014e-308, 0.5, 1.5, 1e-6, 1e6,
      1.7976931348623157e308]
ATAN2 = [(0.0, 0.0), (-0.0, -0.0), (0.0, -1.0), (-0.0, -1.0), (1.0, 1.0), (-1.0, -1.0),
         (2.0, 1.0), (-2.0, 1.0), (1.0, -2.0), (-1.0, -2.0), (0.5, 3.0), (-1e-3, 1e3)]
EXP = [0.0, 1.0, -1.0, 0.5, -0.25, 10.0, 21.0, -21.0, 30.0, -30.0]
# Unit quaternions whose largest component is w, x, y and z in turn, so that
# from_basis takes each of its four branches, then seeded random ones: a
# wrong grouping changes only a last bit now and then, so a dozen cases are
# needed for every grouping mistake to show somewhere.
_rng = random.Random(1122)
QUATS = [(0.1, -0.2, 0.3, 0.9), (0.99, 0.1, -0.05, 0.02), (-0.1, 0.95, 0.2, -0.05), (0.2, -0.05, -0.97, 0.1)]
QUATS += [tuple(round(_rng.uniform(-1.0, 1.0), 3) for _ in range(4)) for _ in range(8)]
UNIT_QUATS = [q_normalized(q) for q in QUATS]
VECS = [tuple(round(_rng.uniform(-10.0, 10.0), 2) for _ in range(3)) for _ in QUATS]
DIAGS = [tuple(round(_rng.uniform(0.1, 5.0), 3) for _ in range(3)) for _ in QUATS]

if __name__ == "__main__":
    print("// sin_cos: x, sine, cosine")
    for x in SIN_COS:
        print(row([x], sin_cos(x)))
    print("// ln: x, ln x")
    for x in LN:
        print(row([x], [ln(x)]))
    print("// atan2: y, x, angle")
    for y, x in ATAN2:
        print(row([y, x], [atan2(y, x)]))
    print("// exp: x, e^x")
    for x in EXP:
        print(row([x], [exp(x)]))

    print("// Quat::normalized: x, y, z, w")
    for q in QUATS:
        print(row(q, q_normalized(q)))
    print("// Quat product: a, b")
    for a, b in zip(UNIT_QUATS, UNIT_QUATS[1:] + UNIT_QUATS[:1]):
        print(row(a + b, q_product(a, b)))
    print("// Quat::rotate: q, v")
    for q, v in zip(UNIT_QUATS, VECS):
        print(row(q + v, q_rotate(q, v)))
    print("// Sym3::rotated_diagonal: q, d")
    for q, d in zip(UNIT_QUATS, DIAGS):
        print(row(q + d, rotated_diagonal(q, d)))
    print("// Quat::from_basis: the three columns")
    for q in UNIT_QUATS:
        a, b, c = basis_of(q)
        print(row(a + b + c, from_basis(a, b, c)))
