"""Exports the open Blender scene as a Velarkin map.

Run by the game's host mode (or by hand) as

    blender --background track.blend --python-exit-code 1 \
        --python data/scripts/export_blender.py -- \
        --out-dir data/maps --car-length 4.3 --car-width 1.9 --car-height 1.3 [--bake]

It writes the whole scene as binary glTF to <out-dir>/<stem>/map.glb, where
<stem> is the .blend file's name without its extension. Object names and
custom properties travel as glTF extras: they are what the game reads to
find the start, the checkpoints and the pieces. The car's sizes go into the
scene's extras, so a map says which car its markers were placed for. With
--bake the lighting of every mesh is first baked with Cycles into a
lightmap image beside the map.

The last line it prints on success is "Exported: <path of map.glb>"; every
failure ends with a message on standard error and a non-zero status.
"""

import argparse
import os
import sys

import bpy

LIGHTMAP_UV = "lightmap"
LIGHTMAP_SIZE = 1024
BAKE_SAMPLES = 64


def parse_arguments(argv):
    # Blender keeps its own arguments; ours follow "--".
    ours = argv[argv.index("--") + 1:] if "--" in argv else []
    parser = argparse.ArgumentParser(prog="export_blender.py")
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--car-length", type=float, required=True)
    parser.add_argument("--car-width", type=float, required=True)
    parser.add_argument("--car-height", type=float, required=True)
    parser.add_argument("--bake", action="store_true")
    args = parser.parse_args(ours)
    for name in ("car_length", "car_width", "car_height"):
        value = getattr(args, name)
        if not value > 0.0:
            parser.error("--{} must be above 0, got {}".format(name.replace("_", "-"), value))
    return args


def map_stem():
    path = bpy.data.filepath
    if not path:
        raise SystemExit("the scene was never saved, so it has no name to export under")
    return os.path.splitext(os.path.basename(path))[0]


def mesh_objects(scene):
    return [o for o in scene.objects if o.type == "MESH" and not o.hide_render]


def ensure_lightmap_uv(obj):
    mesh = obj.data
    if LIGHTMAP_UV not in mesh.uv_layers:
        mesh.uv_layers.new(name=LIGHTMAP_UV)
    layer = mesh.uv_layers[LIGHTMAP_UV]
    mesh.uv_layers.active = layer
    bpy.ops.object.select_all(action="DESELECT")
    obj.select_set(True)
    bpy.context.view_layer.objects.active = obj
    bpy.ops.object.mode_set(mode="EDIT")
    bpy.ops.mesh.select_all(action="SELECT")
    bpy.ops.uv.smart_project(island_margin=0.02)
    bpy.ops.object.mode_set(mode="OBJECT")


def bake_lightmaps(scene, out_folder):
    """Bakes each mesh's direct and indirect light into its own image."""
    scene.render.engine = "CYCLES"
    scene.cycles.samples = BAKE_SAMPLES
    for obj in mesh_objects(scene):
        if not obj.data.materials:
            continue
        ensure_lightmap_uv(obj)
        image = bpy.data.images.new(obj.name + "_lightmap", LIGHTMAP_SIZE, LIGHTMAP_SIZE)
        nodes_added = []
        for material in obj.data.materials:
            if material is None:
                continue
            material.use_nodes = True
            node = material.node_tree.nodes.new("ShaderNodeTexImage")
            node.image = image
            material.node_tree.nodes.active = node
            nodes_added.append((material, node))
        bpy.ops.object.select_all(action="DESELECT")
        obj.select_set(True)
        bpy.context.view_layer.objects.active = obj
        bpy.ops.object.bake(type="DIFFUSE", pass_filter={"DIRECT", "INDIRECT"}, uv_layer=LIGHTMAP_UV)
        file_name = obj.name + "_lightmap.png"
        image.filepath_raw = os.path.join(out_folder, file_name)
        image.file_format = "PNG"
        image.save()
        # The bake's image nodes are scaffolding: the map names its
        # lightmap through the object's extras instead.
        for material, node in nodes_added:
            material.node_tree.nodes.remove(node)
        obj["lightmap"] = file_name
        print("baked {}".format(file_name))


def main():
    args = parse_arguments(sys.argv)
    scene = bpy.context.scene
    out_folder = os.path.join(args.out_dir, map_stem())
    os.makedirs(out_folder, exist_ok=True)

    scene["car_length"] = args.car_length
    scene["car_width"] = args.car_width
    scene["car_height"] = args.car_height

    if bpy.context.object is not None and bpy.context.object.mode != "OBJECT":
        bpy.ops.object.mode_set(mode="OBJECT")
    if args.bake:
        bake_lightmaps(scene, out_folder)

    target = os.path.join(out_folder, "map.glb")
    partial = target + ".part"
    bpy.ops.export_scene.gltf(
        filepath=partial,
        export_format="GLB",
        export_extras=True,
        use_selection=False,
        export_apply=True,
    )
    # The exporter may add the extension itself.
    written = partial if os.path.exists(partial) else partial + ".glb"
    # A map being hosted is never seen half written.
    os.replace(written, target)
    print("Exported: {}".format(target))


if __name__ == "__main__":
    main()
