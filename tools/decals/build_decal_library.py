#!/usr/bin/env python3
"""Builds the decal library the game's website serves, and the tables that check it.

The library lies in tools/decals/library/ as the website lays it out under /game/:

    data/decals/logo_files/<key>.png   the 128 logos of game/wire/style/logos.cpp
    data/decals/fonts/<key>.ttf        the 16 lettering fonts of game/wire/style/decal_tables.cpp
    data/decals/fonts/LICENSE-<key>.txt

The logos are placeholders this game makes for itself: the key's words in DejaVu
Sans Bold on a plain plate, never a maker's artwork. Each is 512 pixels on its
longer side, on one of four plates: 512 x 82, 512 x 115, 499 x 512 or 459 x 512
(velarkin, bosch, petronas and chevron each on theirs, the others in turn).
The fonts are the OFL fonts of the npm packages @fontsource/<name>, their WOFF2
files unpacked to TrueType with woff2_decompress (Debian woff2).

    tools/decals/build_decal_library.py           # redraw the logos, rewrite the tables
    tools/decals/build_decal_library.py --fetch   # first refresh the fonts (needs npm)
    tools/decals/build_decal_library.py --check   # the files still match the tables

Drawing needs Pillow (Debian python3-pil) and fontTools (python3-fonttools);
--check needs nothing but Python. The library is committed: upload its data/ folder
to the website's /game/ after a change.
"""

import argparse
import hashlib
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
LIBRARY = os.path.join(HERE, "library")
LOGO_DIR = os.path.join(LIBRARY, "data", "decals", "logo_files")
FONT_DIR = os.path.join(LIBRARY, "data", "decals", "fonts")
LOGOS_CPP = os.path.join(ROOT, "game", "wire", "style", "logos.cpp")
FONTS_CPP = os.path.join(ROOT, "game", "wire", "style", "decal_tables.cpp")
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

PLATES = [(512, 82), (512, 115), (499, 512), (459, 512)]
OWN_PLATE = {"velarkin": 0, "bosch": 1, "petronas": 2, "chevron": 3}
PLATE_COLOURS = [((18, 26, 48), (255, 255, 255)), ((240, 240, 236), (20, 24, 32)), ((200, 30, 36), (255, 255, 255)),
                 ((255, 200, 0), (24, 24, 24)), ((0, 90, 170), (255, 255, 255)), ((24, 24, 24), (255, 140, 26))]

# key: (npm package, WOFF2 file inside it, version)
FONTS = {
    "alfa_slab_one": ("alfa-slab-one", "alfa-slab-one-latin-400-normal", "5.3.0"),
    "anton": ("anton", "anton-latin-400-normal", "5.3.0"),
    "audiowide": ("audiowide", "audiowide-latin-400-normal", "5.3.0"),
    "bebas_neue": ("bebas-neue", "bebas-neue-latin-400-normal", "5.3.0"),
    "black_ops_one": ("black-ops-one", "black-ops-one-latin-400-normal", "5.3.0"),
    "bungee": ("bungee", "bungee-latin-400-normal", "5.3.0"),
    "changa_one_italic": ("changa-one", "changa-one-latin-400-italic", "5.2.8"),
    "faster_one": ("faster-one", "faster-one-latin-400-normal", "5.3.0"),
    "graduate": ("graduate", "graduate-latin-400-normal", "5.3.0"),
    "kanit_black_italic": ("kanit", "kanit-latin-900-italic", "5.3.0"),
    "michroma": ("michroma", "michroma-latin-400-normal", "5.3.0"),
    "monoton": ("monoton", "monoton-latin-400-normal", "5.3.0"),
    "racing_sans_one": ("racing-sans-one", "racing-sans-one-latin-400-normal", "5.3.0"),
    "righteous": ("righteous", "righteous-latin-400-normal", "5.3.0"),
    "russo_one": ("russo-one", "russo-one-latin-400-normal", "5.3.0"),
    "saira_stencil_one": ("saira-stencil-one", "saira-stencil-one-latin-400-normal", "5.3.0"),
}

LOGO_ROW = re.compile(r'\{"([a-z0-9_]+)", "([0-9a-f]*)", (\d+), (\d+), (\d+)\}')
FONT_ROW = re.compile(r'\{"([a-z0-9_]+)", "([^"]+)", "([0-9a-f]*)", (\d+)\}')


def write_atomic(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def logo_rows():
    with open(LOGOS_CPP, encoding="utf-8") as f:
        rows = LOGO_ROW.findall(f.read())
    if len(rows) != 128:
        sys.exit(f"build_decal_library: {LOGOS_CPP} lists {len(rows)} logos, not 128")
    return [(key, sha, int(size), int(w), int(h)) for key, sha, size, w, h in rows]


def font_rows():
    with open(FONTS_CPP, encoding="utf-8") as f:
        rows = FONT_ROW.findall(f.read())
    if len(rows) != 17 or rows[0][0] != "stock":
        sys.exit(f"build_decal_library: {FONTS_CPP} lists {len(rows)} fonts, not the stock font and 16 more")
    return [(key, title, sha, int(size)) for key, title, sha, size in rows]


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


# ---------------------------------------------------------------------------
# Drawing


def draw_logo(index, key):
    from PIL import Image, ImageDraw, ImageFont

    plate = PLATES[OWN_PLATE.get(key, index % len(PLATES))]
    background, ink = PLATE_COLOURS[index % len(PLATE_COLOURS)]
    image = Image.new("RGBA", plate, background + (255,))
    draw = ImageDraw.Draw(image)
    words = key.replace("_", " ").upper().split()
    tall = plate[1] > plate[0] * 0.6
    lines = words if tall else [" ".join(words)]
    margin = 0.12
    box_w, box_h = plate[0] * (1 - 2 * margin), plate[1] * (1 - 2 * margin)
    # The largest size at which every line fits the plate.
    size = 8
    for trial in range(8, 400, 2):
        font = ImageFont.truetype(BOLD, trial)
        widths = [draw.textlength(line, font=font) for line in lines]
        height = trial * 1.15 * len(lines)
        if max(widths) > box_w or height > box_h:
            break
        size = trial
    font = ImageFont.truetype(BOLD, size)
    line_h = size * 1.15
    top = (plate[1] - line_h * len(lines)) / 2 + line_h / 2
    for i, line in enumerate(lines):
        draw.text((plate[0] / 2, top + i * line_h), line, font=font, fill=ink + (255,), anchor="mm")
    buffer = io.BytesIO()
    image.save(buffer, "PNG", optimize=True)
    return buffer.getvalue()


def fetch_fonts():
    for tool in ("npm", "woff2_decompress"):
        if shutil.which(tool) is None:
            sys.exit(f"build_decal_library: --fetch needs {tool} (woff2_decompress comes with Debian's woff2)")
    from fontTools.ttLib import TTFont

    with tempfile.TemporaryDirectory() as work:
        for key, (package, file, version) in FONTS.items():
            subprocess.run(["npm", "pack", "--silent", f"@fontsource/{package}@{version}"], cwd=work, check=True,
                           stdout=subprocess.DEVNULL)
            tgz = os.path.join(work, f"fontsource-{package}-{version}.tgz")
            with tarfile.open(tgz) as tar:
                woff2 = os.path.join(work, f"{key}.woff2")
                with open(woff2, "wb") as f:
                    f.write(tar.extractfile(f"package/files/{file}.woff2").read())
                licence = tar.extractfile("package/LICENSE").read()
            subprocess.run(["woff2_decompress", woff2], check=True, stdout=subprocess.DEVNULL)
            ttf = read(os.path.join(work, f"{key}.ttf"))
            TTFont(io.BytesIO(ttf))  # refuses a file that is no font
            write_atomic(os.path.join(FONT_DIR, f"{key}.ttf"), ttf)
            write_atomic(os.path.join(FONT_DIR, f"LICENSE-{key}.txt"), licence)
            print(f"build_decal_library: {key} from @fontsource/{package}@{version}")


def unformatted(text):
    """The table keeps one row a line, as this tool reads and writes it."""
    if "// clang-format off" in text:
        return text
    text = re.sub(r"\n(const std::array<)", r"\n// clang-format off\n\1", text, count=1)
    return text.replace("\n}};\n", "\n}};\n// clang-format on\n", 1)


def write_tables(logos, fonts):
    with open(LOGOS_CPP, encoding="utf-8") as f:
        text = f.read()

    def logo_row(match):
        key = match.group(1)
        sha, size, w, h = logos[key]
        return f'{{"{key}", "{sha}", {size}, {w}, {h}}}'

    text = LOGO_ROW.sub(logo_row, text)
    text = re.sub(r"// The logo pictures are not part.*?\n(//.*?\n)*",
                  "// Written by tools/decals/build_decal_library.py from the decal library\n"
                  "// (tools/decals/library/): each file's SHA-256, bytes and picture size.\n", text, count=1)
    write_atomic(LOGOS_CPP, unformatted(text).encode("utf-8"))

    with open(FONTS_CPP, encoding="utf-8") as f:
        text = f.read()

    def font_row(match):
        key, title = match.group(1), match.group(2)
        if key == "stock":
            return match.group(0)
        sha, size = fonts[key]
        return f'{{"{key}", "{title}", "{sha}", {size}}}'

    text = FONT_ROW.sub(font_row, text)
    text = re.sub(r"// The font files are not part.*?\n(//.*?\n)*",
                  "// Written by tools/decals/build_decal_library.py from the decal library\n"
                  "// (tools/decals/library/): each font file's SHA-256 and bytes. The stock\n"
                  "// font is built into the program and has no file.\n", text, count=1)
    write_atomic(FONTS_CPP, unformatted(text).encode("utf-8"))


def build(fetch):
    if fetch:
        fetch_fonts()
    logos = {}
    for index, (key, *_rest) in enumerate(logo_rows()):
        png = draw_logo(index, key)
        write_atomic(os.path.join(LOGO_DIR, f"{key}.png"), png)
        w, h = png_size(png)
        logos[key] = (hashlib.sha256(png).hexdigest(), len(png), w, h)
    fonts = {}
    for key, *_rest in font_rows()[1:]:
        path = os.path.join(FONT_DIR, f"{key}.ttf")
        if not os.path.exists(path):
            sys.exit(f"build_decal_library: {path} is missing; run with --fetch")
        data = read(path)
        fonts[key] = (hashlib.sha256(data).hexdigest(), len(data))
    write_tables(logos, fonts)
    print(f"build_decal_library: wrote {len(logos)} logos and the tables for {len(fonts)} fonts")


def check():
    problems = []
    for key, sha, size, w, h in logo_rows():
        path = os.path.join(LOGO_DIR, f"{key}.png")
        if not os.path.exists(path):
            problems.append(f"{path} is missing")
            continue
        data = read(path)
        got = hashlib.sha256(data).hexdigest()
        if got != sha or len(data) != size:
            problems.append(f"{path} has the SHA-256 {got} and {len(data)} bytes; logos.cpp lists {sha or 'none'}, {size}")
        if png_size(data) != (w, h):
            problems.append(f"{path} is {png_size(data)}, logos.cpp lists {w}x{h}")
        if max(w, h) != 512:
            problems.append(f"{path} is {w}x{h}, not 512 pixels on its longer side")
    for key, _title, sha, size in font_rows()[1:]:
        path = os.path.join(FONT_DIR, f"{key}.ttf")
        if not os.path.exists(path):
            problems.append(f"{path} is missing")
            continue
        data = read(path)
        got = hashlib.sha256(data).hexdigest()
        if got != sha or len(data) != size:
            problems.append(
                f"{path} has the SHA-256 {got} and {len(data)} bytes; decal_tables.cpp lists {sha or 'none'}, {size}")
        if not os.path.exists(os.path.join(FONT_DIR, f"LICENSE-{key}.txt")):
            problems.append(f"the font '{key}' has no licence beside it")
    for problem in problems:
        print(f"build_decal_library: {problem}", file=sys.stderr)
    if problems:
        print("build_decal_library: run tools/decals/build_decal_library.py to bring the tables in line",
              file=sys.stderr)
        return 1
    print("build_decal_library: 128 logos and 16 fonts match their tables")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--fetch", action="store_true", help="refresh the fonts from npm first")
    group.add_argument("--check", action="store_true", help="only check the files against the tables")
    args = parser.parse_args()
    if args.check:
        sys.exit(check())
    build(args.fetch)


if __name__ == "__main__":
    main()
