"""Authors the test_loop track in Blender and exports it with Blender's own
glTF exporter: a closed loop of asphalt round a grass infield, a start, three
checkpoints, a finish, a turbo pad, a puddle, a spinning windmill, barriers
and a sun. The server serves it by default and many scenarios drive on it.

Run headless from the repository root (Blender with python3-numpy):

    blender -b --factory-startup --python tools/maps/test_loop.py -- data/maps/test_loop/map.glb

Names, materials and custom properties follow the map conventions: Blender
adds ".001" to names it has seen, custom properties become node extras, and
the exporter turns Blender's z-up axes into glTF's y-up ones.
"""
import math
import os
import sys

import bmesh
import bpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_loop_shape import (  # noqa: E402
    ROAD_HALF_WIDTH,
    SEGMENTS_PER_STRAIGHT,
    SEGMENTS_PER_TURN,
    STRAIGHT_HALF,
    TURN_RADIUS,
)
from test_loop_shape import centre_line as shape_centre_line  # noqa: E402


def clear_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)


# Base colours (linear RGB) of the loop's materials: the exporter writes a
# node-less material's viewport colour and roughness as its base colour and
# roughness factors. Blender's roughness of 0.4 makes grass and asphalt shine
# like glass; the walls and the windmill keep it.
ASPHALT = (0.045, 0.045, 0.05)
GRASS = (0.09, 0.25, 0.04)
WALL = (0.6, 0.06, 0.04)
METAL = (0.55, 0.56, 0.58)


def material(name, colour, roughness=None):
    """A new material of a base colour; a name Blender already has comes back
    with .001."""
    made = bpy.data.materials.new(name)
    made.diffuse_color = (*colour, 1.0)
    if roughness is not None:
        made.roughness = roughness
    return made


def centre_line():
    """Points of the loop's middle line (the road's polygon) with their unit
    direction of travel."""
    return shape_centre_line(SEGMENTS_PER_STRAIGHT, SEGMENTS_PER_TURN)


def mesh_object(name, build, mat=None, location=(0.0, 0.0, 0.0)):
    mesh = bpy.data.meshes.new(name)
    bm = bmesh.new()
    build(bm)
    bm.to_mesh(mesh)
    bm.free()
    if mat is not None:
        mesh.materials.append(mat)
    obj = bpy.data.objects.new(name, mesh)
    obj.location = location
    bpy.context.scene.collection.objects.link(obj)
    return obj


def road(bm):
    inner, outer = [], []
    for (x, y), (dx, dy) in centre_line():
        # Left of the direction of travel is the infield.
        nx, ny = -dy, dx
        inner.append(bm.verts.new((x + nx * ROAD_HALF_WIDTH, y + ny * ROAD_HALF_WIDTH, 0.0)))
        outer.append(bm.verts.new((x - nx * ROAD_HALF_WIDTH, y - ny * ROAD_HALF_WIDTH, 0.0)))
    n = len(inner)
    for i in range(n):
        j = (i + 1) % n
        # Faces wound to look up (+z).
        bm.faces.new((outer[i], outer[j], inner[j], inner[i]))


def infield(bm):
    ring = []
    for (x, y), (dx, dy) in centre_line():
        nx, ny = -dy, dx
        ring.append(bm.verts.new((x + nx * ROAD_HALF_WIDTH, y + ny * ROAD_HALF_WIDTH, 0.0)))
    face = bm.faces.new(ring)
    bmesh.ops.triangulate(bm, faces=[face])


def box(half):
    hx, hy, hz = half

    def build(bm):
        bmesh.ops.create_cube(bm, size=1.0)
        for v in bm.verts:
            v.co.x *= 2 * hx
            v.co.y *= 2 * hy
            v.co.z *= 2 * hz

    return build


def windmill(bm):
    """Two crossed blades round the pivot."""
    for half in ((4.0, 0.3, 0.3), (0.3, 4.0, 0.3)):
        made = bmesh.ops.create_cube(bm, size=1.0)
        for v in made["verts"]:
            v.co.x *= 2 * half[0]
            v.co.y *= 2 * half[1]
            v.co.z *= 2 * half[2]


def gate(name, x, y, across_x):
    """A checkpoint, finish or pad box standing across the road."""
    half = (0.5, ROAD_HALF_WIDTH + 1.0, 2.5) if across_x else (ROAD_HALF_WIDTH + 1.0, 0.5, 2.5)
    return mesh_object(name, box(half), location=(x, y, 2.5))


def main():
    out = sys.argv[sys.argv.index("--") + 1]
    clear_scene()
    scene = bpy.context.scene
    scene.name = "TestLoop"
    scene["time_of_day"] = "day"

    asphalt = material("Asphalt", ASPHALT, roughness=0.85)
    mesh_object("Road", road, asphalt)
    grass = material("Grass", GRASS, roughness=0.95)
    mesh_object("Infield", infield, grass, location=(0.0, 0.0, -0.02))

    # Barriers on the outside of both straights: the second is Barrier.001,
    # and its material Wall.001.
    for y in (-TURN_RADIUS - ROAD_HALF_WIDTH - 0.5, TURN_RADIUS + ROAD_HALF_WIDTH + 0.5):
        mesh_object("Barrier", box((STRAIGHT_HALF, 0.25, 0.6)), material("Wall", WALL), location=(0.0, y, 0.6))

    # Start on the lower straight, facing +x: a node's forward is its local
    # +z after export, which is Blender's -y, so the empty turns -y to +x.
    start = bpy.data.objects.new("Start", None)
    start.location = (-20.0, -TURN_RADIUS, 0.5)
    start.rotation_euler = (0.0, 0.0, math.pi / 2)
    scene.collection.objects.link(start)

    gate("Checkpoint_1", STRAIGHT_HALF + TURN_RADIUS, 0.0, across_x=False)
    gate("Checkpoint_2", 0.0, TURN_RADIUS, across_x=True)
    gate("Checkpoint_3", -STRAIGHT_HALF - TURN_RADIUS, 0.0, across_x=False)
    gate("Finish", -30.0, -TURN_RADIUS, across_x=True)

    turbo = mesh_object("Effect_Turbo", box((2.0, ROAD_HALF_WIDTH, 0.5)), location=(30.0, TURN_RADIUS, 0.5))
    turbo["effect_secs"] = 1.0

    puddle = mesh_object("Water_Volume", box((8.0, ROAD_HALF_WIDTH, 0.3)), location=(35.0, -TURN_RADIUS, 0.0))
    puddle["water_flow"] = [0.0, 0.5, 0.0]

    mill = mesh_object("Windmill_mover_spin", windmill, material("Metal", METAL), location=(0.0, 0.0, 2.0))
    mill["mover_period"] = 4.0
    mill["mover_axis"] = [0.0, 0.0, 1.0]

    sun_data = bpy.data.lights.new("Sun", type="SUN")
    sun_data.energy = 3.0
    sun = bpy.data.objects.new("Sun", sun_data)
    sun.rotation_euler = (math.radians(40.0), 0.0, math.radians(30.0))
    sun["sun_angle"] = 0.01
    scene.collection.objects.link(sun)

    bpy.ops.export_scene.gltf(
        filepath=out,
        export_format="GLB",
        export_extras=True,
        export_lights=True,
        export_yup=True,
        export_apply=True,
    )


main()
