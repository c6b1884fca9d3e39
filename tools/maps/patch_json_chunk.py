#!/usr/bin/env python3
"""Sets members in the JSON chunk of a binary glTF file, leaving every other
chunk byte for byte as it was. For small changes to a committed map (a scene
setting, a material colour) without running Blender again: the geometry, and
with it the map's drive hash, cannot move.

    python3 tools/maps/patch_json_chunk.py data/maps/test_loop/map.glb \\
        'scenes/0/extras/time_of_day="day"'

Each change is PATH=VALUE: PATH is a '/'-separated way into the document,
list indices as numbers (the list must already hold that index; object
members are created when missing), and VALUE is JSON text. The file is
replaced atomically; nothing is written when any change is refused.
"""
import json
import os
import struct
import sys
import tempfile

GLB_MAGIC = 0x46546C67  # "glTF"
JSON_CHUNK = 0x4E4F534A  # "JSON"


class PatchError(Exception):
    pass


def split(data):
    """The header's version and the chunks as (type, bytes), checked."""
    if len(data) < 12:
        raise PatchError("the file is shorter than a glTF header")
    magic, version, total = struct.unpack_from("<III", data, 0)
    if magic != GLB_MAGIC:
        raise PatchError("the file does not start with glTF")
    if version != 2:
        raise PatchError(f"the file is glTF version {version}, not 2")
    if total != len(data):
        raise PatchError(f"the header gives {total} bytes but the file has {len(data)}")
    chunks = []
    at = 12
    while at < total:
        if at + 8 > total:
            raise PatchError(f"a chunk header at byte {at} runs past the end")
        length, kind = struct.unpack_from("<II", data, at)
        if at + 8 + length > total:
            raise PatchError(f"the chunk at byte {at} runs past the end")
        chunks.append((kind, data[at + 8 : at + 8 + length]))
        at += 8 + length
    if not chunks or chunks[0][0] != JSON_CHUNK:
        raise PatchError("the first chunk is not the JSON chunk")
    return version, chunks


def set_member(doc, path, value):
    steps = path.split("/")
    if not path or any(step == "" for step in steps):
        raise PatchError(f"the path {path!r} has an empty step")
    here = doc
    for depth, step in enumerate(steps):
        last = depth == len(steps) - 1
        if isinstance(here, list):
            if not step.isdigit() or int(step) >= len(here):
                raise PatchError(f"{path}: {step!r} is not an index of a list of {len(here)}")
            if last:
                here[int(step)] = value
            else:
                here = here[int(step)]
        elif isinstance(here, dict):
            if last:
                here[step] = value
            else:
                here = here.setdefault(step, {})
        else:
            raise PatchError(f"{path}: {'/'.join(steps[:depth])} is neither an object nor a list")


def patch(data, changes):
    version, chunks = split(data)
    doc = json.loads(chunks[0][1].decode("utf-8"))
    for path, value in changes:
        set_member(doc, path, value)
    text = json.dumps(doc, separators=(",", ":"), ensure_ascii=False).encode("utf-8")
    text += b" " * (-len(text) % 4)
    body = [(JSON_CHUNK, text)] + chunks[1:]
    total = 12 + sum(8 + len(payload) for _, payload in body)
    out = bytearray(struct.pack("<III", GLB_MAGIC, version, total))
    for kind, payload in body:
        out += struct.pack("<II", len(payload), kind)
        out += payload
    return bytes(out)


def parse_change(text):
    path, sep, value = text.partition("=")
    if not sep:
        raise PatchError(f"{text!r} is not PATH=VALUE")
    try:
        return path, json.loads(value)
    except json.JSONDecodeError as error:
        raise PatchError(f"the value of {path} is not JSON: {error}") from None


def write_atomically(path, data):
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".patch-")
    try:
        with os.fdopen(handle, "wb") as out:
            out.write(data)
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    path = argv[1]
    try:
        changes = [parse_change(change) for change in argv[2:]]
        with open(path, "rb") as source:
            data = source.read()
        write_atomically(path, patch(data, changes))
    except (PatchError, OSError, UnicodeDecodeError, json.JSONDecodeError) as error:
        print(f"{path}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
