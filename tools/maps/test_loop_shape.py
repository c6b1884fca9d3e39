"""The shape of the test_loop track, shared by its Blender author script
(test_loop.py) and the racing line generator (test_loop_line.py), which
needs no Blender. Coordinates are Blender's: x, y on the ground, z up."""
import math

# The loop: two straights along x joined by two half circles, driven
# anticlockwise seen from above (the lower straight runs towards +x).
STRAIGHT_HALF = 60.0  # m
TURN_RADIUS = 40.0  # m, to the road's middle
ROAD_HALF_WIDTH = 6.0  # m
SEGMENTS_PER_TURN = 24
SEGMENTS_PER_STRAIGHT = 6


def centre_line(per_straight, per_turn):
    """Points of the loop's middle line with their unit direction of travel,
    from the start of the lower straight: per_straight points a straight and
    per_turn a half turn, the turns' points on the true circle."""
    points = []
    for i in range(per_straight):
        t = i / per_straight
        points.append(((-STRAIGHT_HALF + 2 * STRAIGHT_HALF * t, -TURN_RADIUS), (1.0, 0.0)))
    for i in range(per_turn):
        a = -math.pi / 2 + math.pi * i / per_turn
        points.append(((STRAIGHT_HALF + TURN_RADIUS * math.cos(a), TURN_RADIUS * math.sin(a)), (-math.sin(a), math.cos(a))))
    for i in range(per_straight):
        t = i / per_straight
        points.append(((STRAIGHT_HALF - 2 * STRAIGHT_HALF * t, TURN_RADIUS), (-1.0, 0.0)))
    for i in range(per_turn):
        a = math.pi / 2 + math.pi * i / per_turn
        points.append(((-STRAIGHT_HALF + TURN_RADIUS * math.cos(a), TURN_RADIUS * math.sin(a)), (-math.sin(a), math.cos(a))))
    return points
