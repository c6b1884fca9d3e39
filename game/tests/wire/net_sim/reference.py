#!/usr/bin/env python3
"""Second, independent implementation of the network conditioner's decisions.

Writes the committed sequence that net_sim_test.cpp compares against:

    python3 game/tests/wire/net_sim/reference.py > game/tests/wire/net_sim/bad_seed_42.txt
    python3 game/tests/wire/net_sim/reference.py --stats

The profile "bad" with seed 42 meets 2000 datagrams, one every 2 ms. A line
per datagram: its number, then "lost", or its due time in nanoseconds after
the first arrival, followed by "dup" and the copy's due time when it was
duplicated. Single-precision arithmetic is emulated by rounding every
operation's double result to a float (exact for +, -, * and sqrt); logarithm,
sine and cosine are the double functions rounded once, as in the game.
"""

import math
import struct
import sys

MASK = (1 << 64) - 1


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class SplitMix64:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def uniform(self):
        return f32(float(self.next() >> 40) * f32(5.9604645e-8))


PROFILES = {
    # rtt, sigma, loss_good, loss_bad, p_g_to_b, p_b_to_g, reorder, dup
    "bad": (140, 50, 0.03, 0.5, 0.04, 0.15, 0.02, 0.003),
}


class Conditioner:
    def __init__(self, profile, seed):
        self.p = [f32(v) for v in profile]
        self.rng = SplitMix64(seed if seed != 0 else 0xDEADBEEFCAFEBABE)
        self.spare = None
        self.bad = False
        self.draws = {"reordered": 0}

    def normal(self):
        if self.spare is not None:
            value, self.spare = self.spare, None
            return value
        u_a = 0.0
        while u_a == 0.0:
            u_a = self.rng.uniform()
        u_b = self.rng.uniform()
        r = f32(math.sqrt(f32(f32(math.log(u_a)) * -2.0)))
        theta = f32(u_b * f32(6.2831855))
        self.spare = f32(r * f32(math.cos(theta)))
        return f32(r * f32(math.sin(theta)))

    def ingest(self):
        """Returns None when lost, else (delay_ns, duplicate delay_ns or None)."""
        rtt, sigma, loss_good, loss_bad, p_gb, p_bg, reorder, dup = self.p
        u1 = self.rng.uniform()
        u2 = self.rng.uniform()
        was_bad = self.bad
        if (p_bg if was_bad else p_gb) > u2:
            self.bad = not self.bad
        if (loss_bad if was_bad else loss_good) > u1:
            return None
        g1 = self.normal()
        delay = f32(abs(f32(g1 * sigma)) + max(f32(rtt * 0.5), 0.0))
        u3 = self.rng.uniform()
        if reorder > u3:
            self.draws["reordered"] += 1
            g2 = self.normal()
            delay = f32(delay + abs(f32(2.0 * f32(g2 * sigma))))
        due = nanoseconds(f32(delay * f32(0.001)))
        u4 = self.rng.uniform()
        copy = None
        if dup > u4:
            g3 = self.normal()
            copy = due + nanoseconds(f32(abs(f32(sigma * g3)) * f32(0.001)))
        return due, copy


def nanoseconds(seconds):
    # Exact product (see the game's comment); halves away from zero.
    return int(math.floor(seconds * 1e9 + 0.5))


def sequence(count=2000, spacing_ns=2_000_000, seed=42):
    sim = Conditioner(PROFILES["bad"], seed)
    lines = []
    for i in range(count):
        fate = sim.ingest()
        arrival = i * spacing_ns
        if fate is None:
            lines.append((i, None, None))
        else:
            due, copy = fate
            lines.append((i, arrival + due, None if copy is None else arrival + copy))
    return lines, sim


def main(argv):
    lines, sim = sequence()
    if "--stats" in argv:
        delivered = [(i, due, copy) for i, due, copy in lines if due is not None]
        lost = len(lines) - len(delivered)
        delays = [due - i * 2_000_000 for i, due, _ in delivered]
        # Gilbert-Elliott: the chain is bad a share p_gb / (p_gb + p_bg) of the time.
        bad_share = 0.04 / (0.04 + 0.15)
        expected_loss = (1 - bad_share) * 0.03 + bad_share * 0.5
        overtaken = sum(1 for k in range(1, len(delivered)) if delivered[k][1] < delivered[k - 1][1])
        print(f"lost {lost} of {len(lines)} ({lost / len(lines):.3f}, stationary expectation {expected_loss:.3f})")
        print(f"delay min {min(delays) / 1e6:.3f} ms (base 70), mean {sum(delays) / len(delays) / 1e6:.2f} ms "
              f"(70 + 50*sqrt(2/pi) = {70 + 50 * math.sqrt(2 / math.pi):.2f} before reordering)")
        print(f"held back {sim.draws['reordered']} of {len(delivered)} (reorder 0.02)")
        print(f"datagrams that arrive before their predecessor: {overtaken}")
        print(f"duplicated {sum(1 for d in delivered if d[2] is not None)} (dup 0.003)")
        return 0
    for i, due, copy in lines:
        if due is None:
            print(f"{i} lost")
        elif copy is None:
            print(f"{i} {due}")
        else:
            print(f"{i} {due} dup {copy}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
