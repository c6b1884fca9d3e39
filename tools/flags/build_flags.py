#!/usr/bin/env python3
"""Builds the two flag atlases the game carries inside the program.

    data/flags/flags.png        1152 x 784, 8-bit RGB, cells of 72 x 56 (the HUD's)
    data/flags/flags_large.png  4224 x 2800, 8-bit RGBA, cells of 264 x 200 with the
                                flag 256 x 192 at (4, 4) (the car cloths' and decals')

Both hold 16 x 14 cells, cell i at column i % 16 and row i // 16: the 143 countries
of game/wire/style/countries.cpp in their order, then the 67 car flags of
game/wire/style/special_flags.cpp, then 14 black cells. A small-atlas flag fills its
whole cell.

Country flags are the public-domain SVGs of the npm package svg-country-flags, kept
in tools/flags/svg/ with the package's README (its licence statement) and rendered
with rsvg-convert (Debian librsvg2-bin), stretched to the cell. The car flags are
this game's own simple drawings, made here with Pillow (Debian python3-pil); where a
title names somebody else's work the drawing is an abstract nod, never their art.

    tools/flags/build_flags.py            # rebuild both atlases from the kept SVGs
    tools/flags/build_flags.py --fetch    # first refresh tools/flags/svg/ (needs npm)

The results are committed, so a build needs none of these tools.
"""

import argparse
import io
import math
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SVG_DIR = os.path.join(HERE, "svg")
PACKAGE = "svg-country-flags"
PACKAGE_VERSION = "1.2.10"
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

COLUMNS, ROWS = 16, 14
SMALL_CELL = (72, 56)
LARGE_CELL = (264, 200)
LARGE_FLAG = (256, 192)
LARGE_INSET = 4


def table_rows(path, pattern):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return re.findall(pattern, f.read())


def countries():
    rows = table_rows("game/wire/style/countries.cpp", r'\{"([^"]+)", "([A-Z]{2})"\}')
    if len(rows) != 143:
        sys.exit(f"build_flags: countries.cpp lists {len(rows)} countries, not 143")
    return [code for _, code in rows]


def car_flags():
    rows = table_rows("game/wire/style/special_flags.cpp", r'\{"([a-z0-9_]+)", "([^"]+)"\}')
    if len(rows) != 67:
        sys.exit(f"build_flags: special_flags.cpp lists {len(rows)} car flags, not 67")
    return [key for key, _ in rows]


def fetch_svgs(codes):
    if shutil.which("npm") is None:
        sys.exit("build_flags: --fetch needs npm")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["npm", "pack", "--silent", f"{PACKAGE}@{PACKAGE_VERSION}"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        tgz = os.path.join(work, f"{PACKAGE}-{PACKAGE_VERSION}.tgz")
        with tarfile.open(tgz) as tar:
            members = {m.name: m for m in tar.getmembers()}
            os.makedirs(SVG_DIR, exist_ok=True)
            for code in codes:
                name = f"package/svg/{code.lower()}.svg"
                if name not in members:
                    sys.exit(f"build_flags: {PACKAGE} has no flag for {code}")
                write_atomic(os.path.join(SVG_DIR, f"{code.lower()}.svg"), tar.extractfile(members[name]).read())
            write_atomic(os.path.join(SVG_DIR, "README.md"), tar.extractfile(members["package/README.md"]).read())


def write_atomic(path, data):
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def render_svg(code, size):
    svg = os.path.join(SVG_DIR, f"{code.lower()}.svg")
    if not os.path.exists(svg):
        sys.exit(f"build_flags: {svg} is missing; run with --fetch")
    png = subprocess.run(["rsvg-convert", "-w", str(size[0]), "-h", str(size[1]), svg], check=True,
                         stdout=subprocess.PIPE).stdout
    picture = Image.open(io.BytesIO(png)).convert("RGBA")
    # Flags are opaque cloths: anything the SVG leaves clear shows white.
    plate = Image.new("RGBA", picture.size, (255, 255, 255, 255))
    plate.alpha_composite(picture)
    return plate.convert("RGB")


# ---------------------------------------------------------------------------
# The car flags: drawn on a 256 x 192 canvas at four times the size, then
# reduced, so edges come out smooth.

SS = 4
W, H = 256, 192


class Pen:
    def __init__(self, background):
        self.image = Image.new("RGB", (W * SS, H * SS), background)
        self.draw = ImageDraw.Draw(self.image)

    @staticmethod
    def p(points):
        return [(x * SS, y * SS) for x, y in points]

    def rect(self, x0, y0, x1, y1, fill):
        self.draw.rectangle([x0 * SS, y0 * SS, x1 * SS - 1, y1 * SS - 1], fill=fill)

    def poly(self, points, fill):
        self.draw.polygon(self.p(points), fill=fill)

    def circle(self, cx, cy, r, fill=None, outline=None, width=0):
        self.draw.ellipse([(cx - r) * SS, (cy - r) * SS, (cx + r) * SS, (cy + r) * SS], fill=fill,
                          outline=outline, width=int(width * SS))

    def ellipse(self, cx, cy, rx, ry, fill=None, outline=None, width=0):
        self.draw.ellipse([(cx - rx) * SS, (cy - ry) * SS, (cx + rx) * SS, (cy + ry) * SS], fill=fill,
                          outline=outline, width=int(width * SS))

    def pie(self, cx, cy, r, start, end, fill):
        self.draw.pieslice([(cx - r) * SS, (cy - r) * SS, (cx + r) * SS, (cy + r) * SS], start, end, fill=fill)

    def arc(self, cx, cy, r, start, end, fill, width):
        self.draw.arc([(cx - r) * SS, (cy - r) * SS, (cx + r) * SS, (cy + r) * SS], start, end, fill=fill,
                      width=int(width * SS))

    def line(self, points, fill, width):
        self.draw.line(self.p(points), fill=fill, width=int(width * SS), joint="curve")

    def text(self, cx, cy, words, size, fill):
        font = ImageFont.truetype(BOLD, int(size * SS))
        self.draw.text((cx * SS, cy * SS), words, font=font, fill=fill, anchor="mm")

    def star(self, cx, cy, outer, inner, fill, points=5, turn=0.0):
        corners = []
        for i in range(points * 2):
            r = outer if i % 2 == 0 else inner
            a = math.pi / points * i + turn - math.pi / 2
            corners.append((cx + r * math.cos(a), cy + r * math.sin(a)))
        self.poly(corners, fill)

    def heart(self, cx, cy, s, fill):
        self.circle(cx - 0.5 * s, cy - 0.35 * s, 0.55 * s, fill)
        self.circle(cx + 0.5 * s, cy - 0.35 * s, 0.55 * s, fill)
        self.poly([(cx - 1.03 * s, cy - 0.2 * s), (cx + 1.03 * s, cy - 0.2 * s), (cx, cy + 1.1 * s)], fill)

    def stripes(self, colours, vertical=False):
        n = len(colours)
        for i, c in enumerate(colours):
            if vertical:
                self.rect(W * i / n, 0, W * (i + 1) / n, H, c)
            else:
                self.rect(0, H * i / n, W, H * (i + 1) / n, c)

    def checks(self, across, down, a, b):
        for j in range(down):
            for i in range(across):
                self.rect(W * i / across, H * j / down, W * (i + 1) / across, H * (j + 1) / down,
                          a if (i + j) % 2 == 0 else b)

    def pixels(self, rows, x0, y0, cell, colours):
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch in colours:
                    self.rect(x0 + i * cell, y0 + j * cell, x0 + (i + 1) * cell, y0 + (j + 1) * cell, colours[ch])

    def done(self):
        return self.image.resize((W, H), Image.LANCZOS)


NEAR_BLACK = (18, 18, 20)
WHITE = (250, 250, 250)


def ghost(pen, cx, cy, s, body, eye=(255, 255, 255), pupil=(30, 60, 200)):
    pen.pie(cx, cy, s, 180, 360, body)
    pen.rect(cx - s, cy, cx + s, cy + s, body)
    for k in range(4):
        x = cx - s + k * s / 2
        pen.poly([(x, cy + s), (x + s / 4, cy + 1.3 * s), (x + s / 2, cy + s)], body)
    for dx in (-0.4, 0.35):
        pen.ellipse(cx + dx * s, cy - 0.1 * s, 0.22 * s, 0.28 * s, eye)
        pen.circle(cx + dx * s + 0.08 * s, cy - 0.05 * s, 0.11 * s, pupil)


def draw_car_flag(key):
    cx, cy = W / 2, H / 2
    if key == "velarkin":
        pen = Pen((16, 24, 48))
        pen.poly([(64, 40), (100, 40), (128, 120), (156, 40), (192, 40), (146, 156), (110, 156)], (255, 140, 26))
        pen.rect(0, 172, W, 182, (255, 140, 26))
    elif key == "checkered":
        pen = Pen(WHITE)
        pen.checks(8, 6, NEAR_BLACK, WHITE)
    elif key == "green":
        pen = Pen((0, 150, 60))
    elif key == "race_yellow":
        pen = Pen((255, 214, 0))
    elif key == "race_red":
        pen = Pen((214, 20, 28))
    elif key == "race_blue":
        pen = Pen((20, 70, 200))
        pen.poly([(0, 150), (200, 0), (256, 0), (256, 42), (56, 192), (0, 192)], (255, 200, 0))
    elif key == "race_white":
        pen = Pen(WHITE)
        pen.rect(0, 0, W, 6, (200, 200, 200))
    elif key == "race_black":
        pen = Pen(NEAR_BLACK)
    elif key == "pirate":
        pen = Pen(NEAR_BLACK)
        pen.line([(70, 60), (186, 150)], WHITE, 16)
        pen.line([(186, 60), (70, 150)], WHITE, 16)
        pen.circle(cx, 84, 40, WHITE)
        pen.rect(108, 100, 148, 134, WHITE)
        pen.circle(112, 80, 11, NEAR_BLACK)
        pen.circle(144, 80, 11, NEAR_BLACK)
        pen.poly([(128, 94), (122, 106), (134, 106)], NEAR_BLACK)
    elif key == "straw_hat":
        pen = Pen(NEAR_BLACK)
        pen.circle(cx, 104, 40, WHITE)
        pen.circle(112, 104, 10, NEAR_BLACK)
        pen.circle(144, 104, 10, NEAR_BLACK)
        pen.ellipse(cx, 70, 72, 16, (236, 196, 60))
        pen.pie(cx, 72, 40, 180, 360, (236, 196, 60))
        pen.rect(88, 56, 168, 66, (200, 30, 30))
    elif key == "rainbow":
        pen = Pen(WHITE)
        pen.stripes([(228, 3, 3), (255, 140, 0), (255, 237, 0), (0, 128, 38), (0, 77, 255), (117, 7, 135)])
    elif key == "peace":
        pen = Pen((30, 90, 190))
        pen.circle(cx, cy, 64, outline=WHITE, width=12)
        pen.line([(cx, 32), (cx, 160)], WHITE, 12)
        pen.line([(cx, cy + 6), (cx - 44, cy + 46)], WHITE, 12)
        pen.line([(cx, cy + 6), (cx + 44, cy + 46)], WHITE, 12)
    elif key == "earth":
        pen = Pen((8, 16, 40))
        pen.circle(cx, cy, 76, (40, 110, 220))
        pen.ellipse(100, 70, 30, 20, (60, 170, 80))
        pen.ellipse(160, 120, 26, 34, (60, 170, 80))
        pen.ellipse(110, 140, 18, 12, (60, 170, 80))
    elif key == "eu":
        pen = Pen((0, 51, 153))
        for k in range(12):
            a = 2 * math.pi * k / 12
            pen.star(cx + 64 * math.sin(a), cy - 64 * math.cos(a), 11, 4.4, (255, 204, 0))
    elif key == "esperanto":
        pen = Pen((0, 153, 0))
        pen.rect(0, 0, 96, 96, WHITE)
        pen.star(48, 48, 36, 14, (0, 153, 0))
    elif key == "heart":
        pen = Pen((255, 200, 215))
        pen.heart(cx, cy - 6, 56, (220, 20, 60))
    elif key == "yin_yang":
        pen = Pen((130, 130, 140))
        pen.circle(cx, cy, 72, WHITE)
        pen.pie(cx, cy, 72, 90, 270, NEAR_BLACK)
        pen.circle(cx, cy - 36, 36, WHITE)
        pen.circle(cx, cy + 36, 36, NEAR_BLACK)
        pen.circle(cx, cy - 36, 10, NEAR_BLACK)
        pen.circle(cx, cy + 36, 10, WHITE)
    elif key == "radioactive":
        pen = Pen((255, 210, 0))
        for start in (-120, 0, 120):
            pen.pie(cx, cy, 72, start - 30 - 90, start + 30 - 90, NEAR_BLACK)
        pen.circle(cx, cy, 22, (255, 210, 0))
        pen.circle(cx, cy, 14, NEAR_BLACK)
    elif key == "diver_down":
        pen = Pen((210, 20, 30))
        pen.poly([(0, 0), (40, 0), (256, 152), (256, 192), (216, 192), (0, 40)], WHITE)
    elif key == "space_invader":
        pen = Pen(NEAR_BLACK)
        rows = ["..x.....x..", "...x...x...", "..xxxxxxx..", ".xx.xxx.xx.", "xxxxxxxxxxx", "x.xxxxxxx.x",
                "x.x.....x.x", "...xx.xx..."]
        pen.pixels(rows, cx - 5.5 * 16, cy - 4 * 16, 16, {"x": (60, 230, 60)})
    elif key == "pac_man":
        pen = Pen(NEAR_BLACK)
        pen.pie(88, cy, 56, 35, 325, (255, 230, 0))
        for x in (164, 200, 236):
            pen.circle(x, cy, 8, (255, 200, 160))
    elif key == "super_mushroom":
        pen = Pen((120, 190, 255))
        pen.rect(100, 100, 156, 164, (245, 225, 190))
        pen.pie(cx, 110, 76, 180, 360, (220, 30, 30))
        pen.rect(52, 104, 204, 114, (220, 30, 30))
        for x, y, r in ((96, 78, 14), (160, 78, 14), (128, 52, 12)):
            pen.circle(x, y, r, WHITE)
    elif key == "creeper":
        pen = Pen((90, 180, 70))
        for j in range(6):
            for i in range(8):
                shade = (70 + (i * 37 + j * 53) % 40, 160 + (i * 29 + j * 17) % 40, 60)
                pen.rect(i * 32, j * 32, i * 32 + 32, j * 32 + 32, shade)
        pen.pixels(["xx..xx", "xx..xx", "..xx..", ".xxxx.", ".x..x."], 80, 40, 16, {"x": (20, 40, 20)})
    elif key == "crewmate":
        pen = Pen((30, 30, 60))
        pen.rect(92, 60, 164, 150, (200, 30, 40))
        pen.circle(128, 66, 36, (200, 30, 40))
        pen.rect(160, 80, 184, 136, (160, 20, 30))
        pen.rect(96, 150, 120, 172, (200, 30, 40))
        pen.rect(136, 150, 160, 172, (200, 30, 40))
        pen.ellipse(136, 72, 26, 14, (150, 220, 240))
    elif key == "tetris":
        pen = Pen((20, 20, 40))
        cell = 32
        blocks = [((0, 4), (1, 4), (2, 4), (3, 4), (0, 238, 238)), ((4, 4), (5, 4), (4, 5), (5, 5), (240, 220, 0)),
                  ((6, 3), (6, 4), (6, 5), (7, 5), (240, 140, 0)), ((1, 5), (2, 5), (3, 5), (2, 5), (160, 0, 240)),
                  ((0, 5), (0, 5), (0, 5), (0, 5), (0, 60, 240)), ((3, 1), (4, 1), (4, 2), (5, 2), (240, 0, 0))]
        for *cells, colour in blocks:
            for i, j in cells:
                pen.rect(i * cell + 1, j * cell + 1, (i + 1) * cell - 1, (j + 1) * cell - 1, colour)
    elif key == "poke_ball":
        pen = Pen((240, 240, 240))
        pen.circle(cx, cy, 76, NEAR_BLACK)
        pen.pie(cx, cy, 68, 180, 360, (230, 30, 30))
        pen.pie(cx, cy, 68, 0, 180, WHITE)
        pen.rect(52, cy - 7, 204, cy + 7, NEAR_BLACK)
        pen.circle(cx, cy, 22, NEAR_BLACK)
        pen.circle(cx, cy, 13, WHITE)
    elif key == "dragon_ball":
        pen = Pen((30, 40, 90))
        pen.circle(cx, cy, 74, (255, 150, 20))
        pen.circle(108, 70, 16, (255, 220, 150))
        for x, y in ((108, 90), (148, 90), (108, 126), (148, 126)):
            pen.star(x, y, 16, 7, (220, 30, 20))
    elif key == "triforce":
        pen = Pen((40, 20, 80))
        s = 60
        for tx, ty in ((cx, 30), (cx - s / 2, 30 + s * 0.87), (cx + s / 2, 30 + s * 0.87)):
            pen.poly([(tx, ty), (tx - s / 2, ty + s * 0.87), (tx + s / 2, ty + s * 0.87)], (240, 200, 40))
    elif key == "starfleet":
        pen = Pen((20, 30, 80))
        pen.poly([(cx, 28), (176, 164), (cx, 128), (80, 164)], (230, 190, 70))
        pen.poly([(cx, 60), (150, 136), (cx, 112), (106, 136)], (20, 30, 80))
    elif key == "bat_signal":
        pen = Pen((20, 20, 40))
        pen.ellipse(cx, cy, 100, 64, (250, 220, 60))
        pen.poly([(60, 96), (90, 74), (104, 86), (120, 70), (128, 80), (136, 70), (152, 86), (166, 74), (196, 96),
                  (166, 112), (152, 104), (128, 124), (104, 104), (90, 112)], NEAR_BLACK)
    elif key == "survey_corps":
        pen = Pen((90, 60, 40))
        pen.poly([(cx, 40), (60, 150), (cx - 6, 130)], WHITE)
        pen.poly([(cx + 6, 48), (196, 150), (cx + 4, 134)], (40, 80, 170))
    elif key == "hidden_leaf":
        pen = Pen((200, 200, 205))
        points = [(cx + 3 * t * math.cos(t * 0.9), cy + 3 * t * math.sin(t * 0.9)) for t in [k / 4 for k in range(0, 88)]]
        pen.line(points, (40, 40, 60), 10)
        pen.poly([(cx + 60, cy + 20), (cx + 96, cy + 60), (cx + 50, cy + 52)], (40, 40, 60))
    elif key == "ghostbusters":
        pen = Pen(WHITE)
        ghost(pen, cx, cy - 6, 44, (235, 235, 235), eye=NEAR_BLACK, pupil=NEAR_BLACK)
        pen.circle(cx, cy, 78, outline=(220, 20, 30), width=14)
        pen.line([(cx - 55, cy - 55), (cx + 55, cy + 55)], (220, 20, 30), 14)
    elif key == "ufo":
        pen = Pen((10, 10, 40))
        pen.poly([(110, 110), (146, 110), (190, 192), (66, 192)], (120, 240, 120))
        pen.pie(cx, 86, 34, 180, 360, (150, 220, 255))
        pen.ellipse(cx, 96, 84, 22, (170, 170, 190))
        for x in (80, 128, 176):
            pen.circle(x, 98, 6, (255, 220, 60))
    elif key == "rocket":
        pen = Pen((40, 60, 120))
        pen.poly([(128, 20), (152, 60), (152, 136), (104, 136), (104, 60)], (230, 230, 240))
        pen.poly([(104, 100), (80, 150), (104, 136)], (220, 40, 40))
        pen.poly([(152, 100), (176, 150), (152, 136)], (220, 40, 40))
        pen.circle(128, 80, 12, (80, 170, 230))
        pen.poly([(110, 136), (146, 136), (128, 184)], (255, 160, 30))
    elif key == "hot_rod":
        pen = Pen(NEAR_BLACK)
        for k, colour in enumerate(((220, 40, 10), (255, 140, 0), (255, 220, 40))):
            inset = k * 20
            pen.poly([(0, 40 + inset), (120 - inset, 50 + inset), (60, 70 + inset), (180 - inset, 90),
                      (80, 110 - inset), (140 - inset, 130 - inset), (0, 152 - inset)], colour)
    elif key == "wrenches":
        pen = Pen((30, 70, 140))
        for a, b in (((60, 40), (196, 152)), ((196, 40), (60, 152))):
            pen.line([a, b], (200, 200, 210), 18)
            for end in (a, b):
                pen.circle(end[0], end[1], 20, (200, 200, 210))
                pen.circle(end[0], end[1], 8, (30, 70, 140))
    elif key == "smiley":
        pen = Pen((40, 120, 200))
        pen.circle(cx, cy, 76, (255, 220, 0))
        pen.ellipse(104, 72, 9, 16, NEAR_BLACK)
        pen.ellipse(152, 72, 9, 16, NEAR_BLACK)
        pen.arc(cx, cy + 4, 48, 20, 160, NEAR_BLACK, 9)
    elif key == "rubber_duck":
        pen = Pen((130, 200, 240))
        pen.ellipse(140, 128, 70, 40, (255, 215, 0))
        pen.circle(100, 76, 34, (255, 215, 0))
        pen.poly([(66, 80), (40, 88), (66, 96)], (255, 120, 0))
        pen.circle(94, 68, 6, NEAR_BLACK)
    elif key == "paw_print":
        pen = Pen((240, 225, 200))
        pen.ellipse(cx, 118, 40, 32, (90, 60, 40))
        for x, y in ((84, 72), (112, 50), (144, 50), (172, 72)):
            pen.ellipse(x, y, 15, 19, (90, 60, 40))
    elif key == "hazard":
        pen = Pen((255, 200, 0))
        for k in range(-4, 12):
            x = k * 40
            pen.poly([(x, 0), (x + 20, 0), (x + 20 + H, H), (x + H, H)], NEAR_BLACK)
    elif key == "death_star":
        pen = Pen((8, 8, 20))
        pen.circle(cx, cy, 76, (150, 150, 160))
        pen.rect(52, cy - 3, 204, cy + 3, (90, 90, 100))
        pen.circle(104, 66, 18, (110, 110, 120))
        pen.circle(104, 66, 6, (80, 80, 90))
    elif key == "flux_capacitor":
        pen = Pen((50, 50, 60))
        pen.rect(40, 20, 216, 172, (90, 90, 100))
        for end in ((70, 46), (186, 46), (cx, 156)):
            pen.line([(cx, 100), end], (255, 250, 200), 12)
            pen.circle(end[0], end[1], 12, (200, 200, 210))
        pen.circle(cx, 100, 14, (255, 255, 230))
    elif key == "police_box":
        pen = Pen((120, 170, 230))
        pen.rect(76, 30, 180, 186, (16, 50, 120))
        pen.rect(84, 38, 172, 52, NEAR_BLACK)
        for x in (88, 132):
            pen.rect(x, 60, x + 36, 88, (230, 240, 255))
            pen.rect(x, 96, x + 36, 124, (20, 70, 150))
            pen.rect(x, 132, x + 36, 176, (20, 70, 150))
        pen.rect(122, 14, 134, 30, (250, 250, 220))
    elif key == "spider_web":
        pen = Pen((20, 20, 30))
        for k in range(8):
            a = math.pi * k / 4
            pen.line([(cx, cy), (cx + 160 * math.cos(a), cy + 160 * math.sin(a))], (220, 220, 230), 3)
        for r in (20, 44, 70, 98):
            ring = [(cx + r * math.cos(math.pi * k / 4), cy + r * math.sin(math.pi * k / 4)) for k in range(9)]
            pen.line(ring, (220, 220, 230), 3)
    elif key == "arc_reactor":
        pen = Pen((10, 20, 40))
        for r, c in ((76, (40, 120, 180)), (60, (10, 20, 40)), (48, (120, 220, 255)), (30, (220, 250, 255))):
            pen.circle(cx, cy, r, c)
    elif key == "super_star":
        pen = Pen((30, 40, 120))
        pen.star(cx, cy + 6, 84, 36, (255, 215, 0))
        pen.ellipse(114, 96, 6, 14, NEAR_BLACK)
        pen.ellipse(142, 96, 6, 14, NEAR_BLACK)
    elif key == "question_block":
        pen = Pen((90, 140, 240))
        pen.rect(52, 20, 204, 172, (240, 160, 20))
        for x, y in ((60, 28), (188, 28), (60, 156), (188, 156)):
            pen.rect(x, y, x + 8, y + 8, (120, 60, 0))
        pen.text(cx, cy + 4, "?", 120, WHITE)
    elif key == "portals":
        pen = Pen((200, 200, 205))
        pen.ellipse(76, cy, 34, 70, (20, 120, 255))
        pen.ellipse(76, cy, 22, 58, (200, 220, 255))
        pen.ellipse(180, cy, 34, 70, (255, 130, 0))
        pen.ellipse(180, cy, 22, 58, (255, 220, 180))
    elif key == "companion_cube":
        pen = Pen((80, 80, 90))
        pen.rect(48, 16, 208, 176, (180, 180, 190))
        pen.circle(cx, cy, 50, (120, 120, 130))
        pen.heart(cx, cy - 4, 24, (240, 110, 170))
    elif key == "diamond_sword":
        pen = Pen((60, 40, 30))
        pen.line([(70, 150), (190, 30)], (90, 230, 230), 22)
        pen.line([(64, 116), (104, 156)], (40, 40, 50), 14)
        pen.line([(48, 172), (80, 140)], (120, 80, 40), 14)
    elif key == "heart_containers":
        pen = Pen(NEAR_BLACK)
        for x in (64, 128, 192):
            pen.heart(x, 92, 24, (230, 30, 40))
    elif key == "pong":
        pen = Pen(NEAR_BLACK)
        pen.rect(24, 60, 36, 120, WHITE)
        pen.rect(220, 90, 232, 150, WHITE)
        pen.rect(150, 70, 162, 82, WHITE)
        for y in range(0, H, 24):
            pen.rect(126, y, 130, y + 12, (150, 150, 150))
    elif key == "arcade_ghost":
        pen = Pen(NEAR_BLACK)
        ghost(pen, cx, cy - 10, 60, (255, 80, 80))
    elif key == "red_cloud":
        pen = Pen(NEAR_BLACK)
        for x, y, r in ((90, 104, 38), (128, 84, 46), (170, 104, 38)):
            pen.circle(x, y, r + 6, WHITE)
        pen.rect(60, 104, 196, 140, WHITE)
        for x, y, r in ((90, 104, 38), (128, 84, 46), (170, 104, 38)):
            pen.circle(x, y, r, (210, 20, 30))
        pen.rect(62, 104, 194, 136, (210, 20, 30))
    elif key == "soot_sprites":
        pen = Pen((235, 225, 200))
        for x, y, r in ((70, 110, 30), (140, 80, 36), (200, 124, 26)):
            pen.star(x, y, r + 8, r, NEAR_BLACK, points=14)
            pen.circle(x, y, r, NEAR_BLACK)
            pen.circle(x - r / 3, y - 4, r / 4, WHITE)
            pen.circle(x + r / 3, y - 4, r / 4, WHITE)
    elif key == "green_checks":
        pen = Pen(NEAR_BLACK)
        pen.checks(8, 6, (20, 130, 80), NEAR_BLACK)
    elif key == "pink_donut":
        pen = Pen((120, 200, 230))
        pen.circle(cx, cy, 76, (200, 150, 90))
        pen.circle(cx, cy, 68, (250, 120, 180))
        pen.circle(cx, cy, 26, (120, 200, 230))
        for k in range(14):
            a = k * 2.4
            r = 34 + (k * 13) % 30
            x, y = cx + r * math.cos(a), cy + r * math.sin(a)
            pen.line([(x - 4, y - 2), (x + 4, y + 2)], ((k * 80) % 255, 200, (255 - k * 40) % 255), 4)
    elif key == "green_portal":
        pen = Pen((20, 30, 20))
        for r, c in ((80, (60, 160, 40)), (64, (150, 230, 60)), (46, (80, 200, 50)), (28, (200, 255, 120))):
            pen.ellipse(cx, cy, r * 1.1, r, c)
    elif key == "hal_9000":
        pen = Pen((30, 30, 34))
        pen.circle(cx, cy, 70, (160, 160, 170))
        pen.circle(cx, cy, 60, NEAR_BLACK)
        pen.circle(cx, cy, 30, (200, 0, 0))
        pen.circle(cx, cy, 10, (255, 220, 60))
    elif key == "neon_grid":
        pen = Pen((30, 10, 60))
        pen.pie(cx, 96, 54, 180, 360, (255, 100, 60))
        for k in range(-8, 9):
            pen.line([(cx + k * 8, 96), (cx + k * 48, 192)], (255, 40, 200), 3)
        for y in (104, 118, 138, 164):
            pen.line([(0, y), (W, y)], (255, 40, 200), 3)
    elif key == "digital_rain":
        pen = Pen((0, 10, 0))
        for i in range(16):
            top = (i * 53) % 120
            for j in range(8):
                g = max(60, 255 - j * 26)
                pen.rect(i * 16 + 4, top + j * 14, i * 16 + 12, top + j * 14 + 10, (40, g, 60))
    elif key == "nyan_cat":
        pen = Pen((10, 30, 90))
        for k, c in enumerate(((255, 0, 0), (255, 150, 0), (255, 255, 0), (50, 230, 0), (0, 150, 255),
                               (100, 50, 255))):
            pen.rect(0, 56 + k * 14, 120, 70 + k * 14, c)
        pen.rect(110, 50, 190, 142, (250, 200, 160))
        pen.rect(118, 58, 182, 134, (255, 120, 200))
        pen.rect(170, 80, 226, 124, (150, 150, 150))
        for x, y in ((130, 20), (200, 30), (40, 170), (220, 170)):
            pen.star(x, y, 8, 3, WHITE, points=4)
    elif key == "wizard_hat":
        pen = Pen((50, 20, 90))
        pen.poly([(cx, 16), (188, 150), (68, 150)], (40, 70, 190))
        pen.ellipse(cx, 152, 92, 18, (40, 70, 190))
        for x, y in ((120, 80), (150, 118), (104, 126)):
            pen.star(x, y, 10, 4, (255, 220, 80))
    elif key == "one_ring":
        pen = Pen(NEAR_BLACK)
        pen.ellipse(cx, cy, 84, 62, (220, 170, 40))
        pen.ellipse(cx, cy, 66, 46, NEAR_BLACK)
        pen.arc(cx, cy, 75, 200, 340, (255, 120, 40), 2)
    elif key == "floppy_disk":
        pen = Pen((200, 200, 210))
        pen.poly([(48, 16), (190, 16), (208, 34), (208, 176), (48, 176)], (30, 60, 150))
        pen.rect(84, 16, 172, 64, (190, 190, 200))
        pen.rect(140, 22, 160, 58, (30, 60, 150))
        pen.rect(68, 96, 188, 176, WHITE)
        for y in (112, 132, 152):
            pen.rect(80, y, 176, y + 3, (150, 150, 180))
    elif key == "cassette":
        pen = Pen((230, 120, 40))
        pen.rect(28, 28, 228, 164, NEAR_BLACK)
        pen.rect(44, 40, 212, 110, (240, 230, 200))
        pen.rect(84, 60, 172, 96, (60, 50, 50))
        pen.circle(100, 78, 14, WHITE)
        pen.circle(156, 78, 14, WHITE)
        pen.poly([(70, 164), (84, 130), (172, 130), (186, 164)], (60, 60, 70))
    else:
        sys.exit(f"build_flags: no drawing for the car flag '{key}'")
    return pen.done()


def build(codes, keys):
    small = Image.new("RGB", (COLUMNS * SMALL_CELL[0], ROWS * SMALL_CELL[1]), (0, 0, 0))
    large = Image.new("RGBA", (COLUMNS * LARGE_CELL[0], ROWS * LARGE_CELL[1]), (0, 0, 0, 0))

    def place(index, big, little):
        column, row = index % COLUMNS, index // COLUMNS
        large.paste(big.convert("RGBA"), (column * LARGE_CELL[0] + LARGE_INSET, row * LARGE_CELL[1] + LARGE_INSET))
        small.paste(little, (column * SMALL_CELL[0], row * SMALL_CELL[1]))
        if not little.getbbox() or not big.getbbox():
            sys.exit(f"build_flags: cell {index} came out all black, which reads as an empty cell")

    for i, code in enumerate(codes):
        place(i, render_svg(code, LARGE_FLAG), render_svg(code, SMALL_CELL))
    for r, key in enumerate(keys):
        picture = draw_car_flag(key)
        place(len(codes) + r, picture, picture.resize(SMALL_CELL, Image.LANCZOS))
    return small, large


def save_png(image, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    buffer = io.BytesIO()
    image.save(buffer, "PNG", optimize=True)
    write_atomic(path, buffer.getvalue())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fetch", action="store_true", help="refresh tools/flags/svg/ from npm first")
    args = parser.parse_args()
    for tool in ("rsvg-convert",):
        if shutil.which(tool) is None:
            sys.exit(f"build_flags: {tool} is missing (Debian librsvg2-bin)")
    codes, keys = countries(), car_flags()
    if args.fetch:
        fetch_svgs(codes)
    small, large = build(codes, keys)
    save_png(small, os.path.join(ROOT, "data/flags/flags.png"))
    save_png(large, os.path.join(ROOT, "data/flags/flags_large.png"))
    print("build_flags: wrote data/flags/flags.png and data/flags/flags_large.png")


if __name__ == "__main__":
    main()
