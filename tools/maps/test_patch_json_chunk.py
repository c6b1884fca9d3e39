"""Checks of patch_json_chunk.py on containers built here: members are set,
the binary chunk stays byte for byte, and refused changes write nothing.

    python3 tools/maps/test_patch_json_chunk.py
"""
import json
import os
import struct
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import patch_json_chunk as tool  # noqa: E402


def container(doc, binary):
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    chunks = struct.pack("<II", len(text), tool.JSON_CHUNK) + text
    chunks += struct.pack("<II", len(binary), 0x004E4942) + binary
    return struct.pack("<III", tool.GLB_MAGIC, 2, 12 + len(chunks)) + chunks


class PatchTest(unittest.TestCase):
    def setUp(self):
        self.doc = {"scenes": [{"nodes": [0], "extras": {"time_of_day": 14.5}}], "nodes": [{"name": "a"}]}
        self.binary = bytes(range(16))

    def test_sets_members_and_keeps_the_binary_chunk(self):
        out = tool.patch(container(self.doc, self.binary),
                         [("scenes/0/extras/time_of_day", "day"), ("scenes/0/extras/new/deep", 1)])
        _, chunks = tool.split(out)
        doc = json.loads(chunks[0][1])
        self.assertEqual(doc["scenes"][0]["extras"], {"time_of_day": "day", "new": {"deep": 1}})
        self.assertEqual(doc["nodes"], self.doc["nodes"])
        self.assertEqual(chunks[1][1], self.binary)
        self.assertEqual(len(chunks[0][1]) % 4, 0)
        self.assertEqual(struct.unpack_from("<I", out, 8)[0], len(out))

    def test_refuses_bad_paths_and_files(self):
        good = container(self.doc, self.binary)
        for path in ["scenes/3/extras/x", "nodes/0/name/x", "", "scenes//x"]:
            with self.assertRaises(tool.PatchError, msg=path):
                tool.patch(good, [(path, 1)])
        for broken in [good[:10], b"glTF" + good[4:-4], b"xxxx" + good[4:]]:
            with self.assertRaises(tool.PatchError):
                tool.patch(broken, [("nodes/0/name", "b")])

    def test_a_refused_change_writes_nothing(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "map.glb")
            with open(path, "wb") as out:
                out.write(container(self.doc, self.binary))
            before = open(path, "rb").read()
            self.assertEqual(tool.main(["patch", path, "scenes/0/extras/time_of_day=\"day\"", "nodes/9/x=1"]), 1)
            self.assertEqual(open(path, "rb").read(), before)
            self.assertEqual(tool.main(["patch", path, "scenes/0/extras/time_of_day=\"day\""]), 0)
            self.assertNotEqual(open(path, "rb").read(), before)
            self.assertEqual(sorted(os.listdir(folder)), ["map.glb"])


if __name__ == "__main__":
    unittest.main()
