// Writes the game's two icons, the same mark at two sizes:
//   data/ui/window_icon.png   64 × 64 RGBA, the window's own icon
//   data/ui/desktop_icon.png  256 × 256 RGBA, the desktop entry's icon
// The mark is the wordmark's: a leaning "V" in the letters' off-white with
// the three lime speed stripes before it and the same dark drop, on a dark
// rounded tile.
//
//   make_icons <data folder>          writes both
//   make_icons --check <data folder>  fails unless both are exactly what it
//                                     would write
// Every pixel is the mean of a fixed grid of samples taken in a fixed order,
// so the files are the same on every machine.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/ui/png_files.hpp"

namespace {

using png_files::encode;
using png_files::Picture;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

struct Colour {
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;  // 0..255, not premultiplied
};

// The wordmark's palette (tools/ui/make_hud_pictures.cpp).
constexpr Colour LETTER{238, 240, 236, 255};
constexpr Colour LIME{156, 242, 58, 255};
constexpr Colour DROP{5, 7, 5, 190};
constexpr Colour TILE_TOP{40, 47, 51, 255};
constexpr Colour TILE_BOTTOM{15, 18, 20, 255};
constexpr Colour RIM{70, 80, 84, 255};

// Everything below is in tile units: (0, 0) the top left corner of the
// picture, (1, 1) the bottom right.
constexpr double TILE_INSET = 0.04;
constexpr double TILE_RADIUS = 0.2;
constexpr double RIM_WIDTH = 0.018;
constexpr double BASE = 0.77;          // the mark's foot
constexpr double LEAN = 0.25;          // sideways per unit of height, as the wordmark leans
constexpr double SHIFT = -0.075;       // the mark moved left so that it sits in the middle
constexpr double DROP_OFFSET = 0.022;  // the drop lies down and to the right
constexpr double MARK_SCALE = 0.88;    // the mark's size about the middle, clear of the rim

// The "V" upright, before it leans: two strokes meeting at the foot.
constexpr std::array<Point, 7> V_SHAPE{{
    {0.40, 0.23},
    {0.535, 0.23},
    {0.62, 0.545},
    {0.705, 0.23},
    {0.84, 0.23},
    {0.69, BASE},
    {0.55, BASE},
}};

struct Stripe {
    double left, right, top, bottom;
};
// Shorter towards the foot, their right ends stepping back with the V's edge.
constexpr std::array<Stripe, 3> STRIPES{{
    {0.10, 0.37, 0.29, 0.37},
    {0.13, 0.36, 0.43, 0.51},
    {0.16, 0.35, 0.57, 0.65},
}};

bool in_polygon(Point p, const std::array<Point, 7>& shape) {
    bool inside = false;
    for (std::size_t i = 0, j = shape.size() - 1; i < shape.size(); j = i++) {
        const Point a = shape[i], b = shape[j];
        if ((a.y > p.y) != (b.y > p.y)) {
            const double cross = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < cross) inside = !inside;
        }
    }
    return inside;
}

bool in_rounded_square(Point p, double inset, double radius) {
    const double low = inset, high = 1.0 - inset;
    if (p.x < low || p.x > high || p.y < low || p.y > high) return false;
    const double cx = std::min(std::max(p.x, low + radius), high - radius);
    const double cy = std::min(std::max(p.y, low + radius), high - radius);
    const double dx = p.x - cx, dy = p.y - cy;
    return dx * dx + dy * dy <= radius * radius;
}

// A point of the picture in the mark's own units, where it stands upright.
Point upright(Point p) {
    const double x = 0.5 + (p.x - 0.5) / MARK_SCALE;
    const double y = 0.5 + (p.y - 0.5) / MARK_SCALE;
    return {x - SHIFT - LEAN * (BASE - y), y};
}

bool in_v(Point p) {
    return in_polygon(upright(p), V_SHAPE);
}

bool in_stripes(Point p) {
    const Point u = upright(p);
    for (const Stripe& s : STRIPES)
        if (u.x >= s.left && u.x < s.right && u.y >= s.top && u.y < s.bottom) return true;
    return false;
}

Colour over(Colour top, Colour under) {
    const double a = top.a / 255.0;
    const double b = under.a / 255.0 * (1.0 - a);
    const double out = a + b;
    if (out <= 0.0) return {};
    return {(top.r * a + under.r * b) / out, (top.g * a + under.g * b) / out, (top.b * a + under.b * b) / out,
            out * 255.0};
}

// What one sample of the picture shows.
Colour sample(Point p) {
    Colour c{};
    if (in_rounded_square(p, TILE_INSET, TILE_RADIUS)) {
        const double t = (p.y - TILE_INSET) / (1.0 - 2.0 * TILE_INSET);
        c = {TILE_TOP.r + (TILE_BOTTOM.r - TILE_TOP.r) * t, TILE_TOP.g + (TILE_BOTTOM.g - TILE_TOP.g) * t,
             TILE_TOP.b + (TILE_BOTTOM.b - TILE_TOP.b) * t, 255};
        // A lighter rim, brightest along the top, lifts the tile off a dark desktop.
        if (!in_rounded_square(p, TILE_INSET + RIM_WIDTH, TILE_RADIUS - RIM_WIDTH)) {
            Colour rim = RIM;
            rim.a = 255.0 * (1.0 - 0.6 * t);
            c = over(rim, c);
        }
    }
    const Point dropped{p.x - DROP_OFFSET, p.y - DROP_OFFSET};
    if (in_v(dropped) || in_stripes(dropped)) c = over(DROP, c);
    if (in_stripes(p)) c = over(LIME, c);
    if (in_v(p)) c = over(LETTER, c);
    return c;
}

std::uint8_t byte_of(double value) {
    const double clamped = std::min(std::max(value, 0.0), 255.0);
    return static_cast<std::uint8_t>(std::lround(clamped));
}

Picture icon(std::uint32_t side) {
    // About 64 samples across every pixel of the small icon, 16 of the large.
    const std::uint32_t grid = side <= 64 ? 8 : 4;
    Picture p{side, side, 4, std::vector<std::uint8_t>(std::size_t(side) * side * 4, 0)};
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            // Premultiplied sums, so that a half-covered edge pixel keeps its colour.
            double r = 0, g = 0, b = 0, a = 0;
            for (std::uint32_t sy = 0; sy < grid; ++sy) {
                for (std::uint32_t sx = 0; sx < grid; ++sx) {
                    const Point at{(x + (sx + 0.5) / grid) / side, (y + (sy + 0.5) / grid) / side};
                    const Colour c = sample(at);
                    const double w = c.a / 255.0;
                    r += c.r * w;
                    g += c.g * w;
                    b += c.b * w;
                    a += w;
                }
            }
            std::uint8_t* px = &p.bytes[(std::size_t(y) * side + x) * 4];
            const double count = double(grid) * grid;
            if (a > 0.0) {
                px[0] = byte_of(r / a);
                px[1] = byte_of(g / a);
                px[2] = byte_of(b / a);
            }
            px[3] = byte_of(255.0 * a / count);
        }
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    return png_files::write_or_check(
        "make_icons", argc, argv, "ui",
        {{"window_icon.png", encode(icon(64))}, {"desktop_icon.png", encode(icon(256))}});
}
