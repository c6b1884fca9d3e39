// Writes data/car/car_parts.glb, the car parts model compiled into the game:
// the sculpted body, the driver's helmet with its visor and the steering
// wheel. The same bytes come out of every run, so the committed file can be
// checked against its generator:
//
//   make_car_parts <file>           writes the model (atomically)
//   make_car_parts --check <file>   exits 1 when the file differs
//
// The body is lofted from rings across the car, 0.1 m apart from the tail
// panel at z = -2.05 to the nose at z = 1.91, and sized to the stock car's
// hulls: a narrow nose, side pods between the wheels with an intake pocket
// each side, an engine cover rising behind the cockpit to 0.99 m and a rear
// wing on two narrow uprights. Positions are in the car's frame (+y up, nose
// toward +z, x across); the body node turns its mesh by +90 degrees about x,
// as the modelling tool exported the first model.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/atomic_file.hpp"
#include "game/tests/support/glb_builder.hpp"

namespace {

using game::tests::GlbBuilder;
using game::tests::Vec2f;
using game::tests::Vec3f;

struct Vertex {
    Vec3f position;
    Vec3f normal;
    Vec2f uv;
};

// A plain triangle list, three vertices per triangle, wound counter-clockwise
// seen from outside.
using Triangles = std::vector<Vertex>;

Vec3f sub(Vec3f a, Vec3f b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3f cross(Vec3f a, Vec3f b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3f unit(Vec3f a) {
    const float l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (!(l > 0.0f)) return {0.0f, 1.0f, 0.0f};
    return {a[0] / l, a[1] / l, a[2] / l};
}

// Piecewise-linear profile along the car, (z, value) in ascending z.
float along(std::initializer_list<std::pair<float, float>> points, float z) {
    auto it = points.begin();
    if (z <= it->first) return it->second;
    for (auto next = std::next(it); next != points.end(); it = next, ++next) {
        if (z <= next->first) {
            const float t = (z - it->first) / (next->first - it->first);
            return it->second + (next->second - it->second) * t;
        }
    }
    return std::prev(points.end())->second;
}

// ---- The body's rings ------------------------------------------------------

constexpr int ring_count = 41;  // 40 rings 0.1 m apart, then the nose ring
constexpr float tail_z = -2.05f;
constexpr float nose_z = 1.91f;

float ring_z(int i) {
    return i + 1 == ring_count ? nose_z : tail_z + 0.1f * static_cast<float>(i);
}

float half_width(float z) {
    return along({{-2.05f, 0.50f},
                  {-1.75f, 0.56f},
                  {-1.15f, 0.62f},
                  {0.25f, 0.62f},
                  {0.85f, 0.53f},
                  {1.55f, 0.48f},
                  {1.91f, 0.45f}},
                 z);
}
float floor_height(float z) {
    return along({{-2.05f, 0.40f}, {-1.75f, 0.22f}, {1.55f, 0.22f}, {1.91f, 0.29f}}, z);
}
float deck_height(float z) {
    return along({{-2.05f, 0.59f},
                  {-1.75f, 0.66f},
                  {-1.15f, 0.68f},
                  {0.25f, 0.68f},
                  {0.55f, 0.62f},
                  {1.0f, 0.58f},
                  {1.6f, 0.53f},
                  {1.91f, 0.47f}},
                 z);
}
// The engine cover's crest on the middle line, above the deck.
float cover_rise(float z) {
    return along({{-1.75f, 0.0f},
                  {-1.45f, 0.17f},
                  {-1.15f, 0.21f},
                  {-0.85f, 0.27f},
                  {-0.45f, 0.31f},
                  {-0.2f, 0.22f},
                  {0.0f, 0.0f}},
                 z);
}

// Points of the left half of a ring, from the floor edge up the side, over
// the shoulder and across the deck to the middle line; the right half mirrors
// them. Side points 1 and 2 are where the intake pocket's rim lies.
constexpr int half_points = 14;

std::array<Vec3f, half_points> half_ring(float z) {
    const float w = half_width(z);
    const float y0 = floor_height(z);
    const float ys = deck_height(z);
    const float rise = cover_rise(z);
    std::array<Vec3f, half_points> p{};
    const float side_top = ys - 0.05f;
    p[0] = {w, y0, z};
    p[1] = {w, y0 + (side_top - y0) * 0.3f, z};
    p[2] = {w, y0 + (side_top - y0) * 0.75f, z};
    p[3] = {w, side_top, z};
    // The shoulder: a quarter of a 5 cm circle.
    for (int k = 1; k <= 3; ++k) {
        const float a = static_cast<float>(k) * std::numbers::pi_v<float> / 8.0f;
        p[3 + k] = {w - 0.05f + 0.05f * std::cos(a), side_top + 0.05f * std::sin(a), z};
    }
    p[7] = {w - 0.05f, ys, z};
    // The deck, then the engine cover's smooth crest toward the middle.
    const float cover = 0.26f;
    for (int k = 0; k < 6; ++k) {
        const float t = static_cast<float>(k + 1) / 6.0f;
        const float x = (w - 0.05f) + (0.0f - (w - 0.05f)) * t;
        float y = ys;
        if (x < cover) {
            const float s = 0.5f + 0.5f * std::cos(std::numbers::pi_v<float> * x / cover);
            y = ys + rise * s;
        }
        p[8 + k] = {x, y, z};
    }
    return p;
}

// The whole ring, left floor edge to right floor edge through the middle.
constexpr int ring_points = 2 * half_points - 1;

std::vector<Vec3f> ring(float z) {
    const auto half = half_ring(z);
    std::vector<Vec3f> out(half.begin(), half.end());
    for (int k = half_points - 2; k >= 0; --k) out.push_back({-half[k][0], half[k][1], half[k][2]});
    return out;
}

// ---- Texture space -----------------------------------------------------------

// The shell fills the upper part of the texture; every other piece gets its
// own rectangle below it.
constexpr float shell_u0 = 0.02f;
constexpr float shell_u1 = 0.98f;
constexpr float shell_v0 = 0.36f;
constexpr float shell_v1 = 0.98f;

struct Rect {
    float u0, v0, u1, v1;
};

// Hands out rectangles row by row in the band under the tail panel's.
class Packer {
public:
    Rect take(float width, float height) {
        if (u_ + width > 0.99f) {
            u_ = 0.01f;
            v_ += row_ + 0.01f;
            row_ = 0.0f;
        }
        const Rect r{u_, v_, u_ + width, v_ + height};
        u_ += width + 0.01f;
        row_ = std::max(row_, height);
        return r;
    }
    // The highest v handed out so far.
    float top() const { return v_ + row_; }

private:
    float u_ = 0.01f;
    float v_ = 0.01f;
    float row_ = 0.0f;
};

// Texture coordinates for a flat piece: its corners projected on the plane
// across `axis` and stretched over `rect`.
void map_flat(Triangles& piece, std::size_t first, int axis, Rect rect) {
    const int a = axis == 0 ? 2 : 0;
    const int b = axis == 1 ? 2 : 1;
    float lo_a = 1e9f, hi_a = -1e9f, lo_b = 1e9f, hi_b = -1e9f;
    for (std::size_t i = first; i < piece.size(); ++i) {
        lo_a = std::min(lo_a, piece[i].position[a]);
        hi_a = std::max(hi_a, piece[i].position[a]);
        lo_b = std::min(lo_b, piece[i].position[b]);
        hi_b = std::max(hi_b, piece[i].position[b]);
    }
    for (std::size_t i = first; i < piece.size(); ++i) {
        const float s = hi_a > lo_a ? (piece[i].position[a] - lo_a) / (hi_a - lo_a) : 0.0f;
        const float t = hi_b > lo_b ? (piece[i].position[b] - lo_b) / (hi_b - lo_b) : 0.0f;
        piece[i].uv = {rect.u0 + (rect.u1 - rect.u0) * s, rect.v0 + (rect.v1 - rect.v0) * t};
    }
}

// A flat quad (corners counter-clockwise seen from outside) of one normal.
void flat_quad(Triangles& out, Vec3f a, Vec3f b, Vec3f c, Vec3f d) {
    const Vec3f n = unit(cross(sub(b, a), sub(c, a)));
    for (const Vec3f& p : {a, b, c, a, c, d}) out.push_back({p, n, {0.0f, 0.0f}});
}

// An axis-aligned box, each face its own texture rectangle.
void box(Triangles& out, Packer& packer, Vec3f lo, Vec3f hi, float texels_per_m) {
    const auto face = [&](int axis, Vec3f a, Vec3f b, Vec3f c, Vec3f d) {
        const std::size_t first = out.size();
        flat_quad(out, a, b, c, d);
        const int ia = axis == 0 ? 2 : 0;
        const int ib = axis == 1 ? 2 : 1;
        map_flat(out, first, axis,
                 packer.take(std::max(0.01f, (hi[ia] - lo[ia]) * texels_per_m),
                             std::max(0.01f, (hi[ib] - lo[ib]) * texels_per_m)));
    };
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    face(0, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
    face(0, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0});
    face(1, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0});
    face(1, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    face(2, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
    face(2, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0});
}

// ---- The body ----------------------------------------------------------------

// The intake pockets: between side points 1 and 2 of the rings from
// intake_first to intake_last, 8 cm deep.
constexpr int intake_first = 16;  // z = -0.45
constexpr int intake_last = 22;   // z = 0.15
constexpr float intake_depth = 0.08f;

bool in_intake_opening(int ring_index, int point) {
    const bool left = point == 1;
    const bool right = point == ring_points - 3;
    return (left || right) && ring_index >= intake_first && ring_index < intake_last;
}

Triangles body(Packer& packer) {
    std::vector<std::vector<Vec3f>> rings;
    for (int i = 0; i < ring_count; ++i) rings.push_back(ring(ring_z(i)));

    // Smooth normals: the mean of the faces around each ring point.
    std::vector<std::vector<Vec3f>> normals(ring_count, std::vector<Vec3f>(ring_points, Vec3f{0, 0, 0}));
    for (int i = 0; i + 1 < ring_count; ++i) {
        for (int k = 0; k + 1 < ring_points; ++k) {
            const Vec3f n = cross(sub(rings[i][k + 1], rings[i][k]), sub(rings[i + 1][k], rings[i][k]));
            for (const auto& [a, b] : {std::pair{i, k}, {i + 1, k}, {i, k + 1}, {i + 1, k + 1}}) {
                for (int c = 0; c < 3; ++c) normals[a][b][c] += n[c];
            }
        }
    }
    // The shell's texture: across the ring by arc length, along the car by z.
    const auto uv = [&](int i, int k) {
        float total = 0.0f, to_k = 0.0f;
        for (int j = 0; j + 1 < ring_points; ++j) {
            const Vec3f d = sub(rings[i][j + 1], rings[i][j]);
            const float l = std::sqrt(d[0] * d[0] + d[1] * d[1]);
            total += l;
            if (j < k) to_k += l;
        }
        const float s = to_k / total;
        const float t = (rings[i][k][2] - tail_z) / (nose_z - tail_z);
        return Vec2f{shell_u0 + (shell_u1 - shell_u0) * s, shell_v0 + (shell_v1 - shell_v0) * t};
    };
    const auto vertex = [&](int i, int k) { return Vertex{rings[i][k], unit(normals[i][k]), uv(i, k)}; };

    Triangles out;
    for (int i = 0; i + 1 < ring_count; ++i) {
        for (int k = 0; k + 1 < ring_points; ++k) {
            if (in_intake_opening(i, k)) continue;
            const Vertex a = vertex(i, k), b = vertex(i, k + 1), c = vertex(i + 1, k + 1),
                         d = vertex(i + 1, k);
            // Outward: the ring runs from the left floor edge over the top.
            for (const Vertex& v : {a, b, c, a, c, d}) out.push_back(v);
        }
    }

    // The tail panel: a flat face at z = -2.05 closing the last ring. Its
    // lower left corner is the shell's own vertex, so panel and shell are one
    // piece of the texture.
    {
        const std::size_t first = out.size();
        const std::vector<Vec3f>& r = rings[0];
        const Vec3f centre{0.0f, (floor_height(tail_z) + deck_height(tail_z)) * 0.5f, tail_z};
        const Vec3f n{0.0f, 0.0f, -1.0f};
        for (int k = 0; k < ring_points; ++k) {
            const Vec3f& a = r[k];
            const Vec3f& b = r[(k + 1) % ring_points];
            for (const Vec3f& p : {centre, b, a}) out.push_back({p, n, {0, 0}});
        }
        const float w = half_width(tail_z);
        const float y0 = floor_height(tail_z);
        const float scale = 0.3f;
        for (std::size_t i = first; i < out.size(); ++i) {
            out[i].uv = {shell_u0 + (out[i].position[0] + w) * scale,
                         shell_v0 - (out[i].position[1] - y0) * scale};
        }
        for (std::size_t i = first; i < out.size(); ++i) {
            if (out[i].position == r[0]) out[i].uv = uv(0, 0);
        }
    }

    // The nose: a flat face closing the first ring at z = 1.91.
    {
        const std::size_t first = out.size();
        const std::vector<Vec3f>& r = rings[ring_count - 1];
        const Vec3f centre{0.0f, (floor_height(nose_z) + deck_height(nose_z)) * 0.5f, nose_z};
        const Vec3f n{0.0f, 0.0f, 1.0f};
        for (int k = 0; k < ring_points; ++k) {
            const Vec3f& a = r[k];
            const Vec3f& b = r[(k + 1) % ring_points];
            for (const Vec3f& p : {centre, a, b}) out.push_back({p, n, {0, 0}});
        }
        map_flat(out, first, 2, packer.take(0.27f, 0.06f));
    }

    // The floor, under the whole car.
    {
        const std::size_t first = out.size();
        for (int i = 0; i + 1 < ring_count; ++i) {
            const Vec3f a = rings[i][0], b = rings[i][ring_points - 1];
            const Vec3f c = rings[i + 1][ring_points - 1], d = rings[i + 1][0];
            flat_quad(out, d, c, b, a);  // facing down
        }
        map_flat(out, first, 1, packer.take(0.2f, 0.04f));
    }

    // The intake pockets: four walls round the opening and the back wall.
    for (const float side : {1.0f, -1.0f}) {
        const int lower = side > 0 ? 1 : ring_points - 2;
        const int upper = side > 0 ? 2 : ring_points - 3;
        const auto inset = [&](Vec3f p) { return Vec3f{p[0] - side * intake_depth, p[1], p[2]}; };
        const std::size_t first = out.size();
        // Each wall faces into the pocket's hollow.
        const auto wall = [&](Vec3f a, Vec3f b, Vec3f c, Vec3f d, Vec3f inward) {
            const Vec3f n = cross(sub(b, a), sub(c, a));
            if (n[0] * inward[0] + n[1] * inward[1] + n[2] * inward[2] >= 0.0f) {
                flat_quad(out, a, b, c, d);
            } else {
                flat_quad(out, d, c, b, a);
            }
        };
        for (int i = intake_first; i < intake_last; ++i) {
            const Vec3f lo0 = rings[i][lower], lo1 = rings[i + 1][lower];
            const Vec3f hi0 = rings[i][upper], hi1 = rings[i + 1][upper];
            wall(lo0, lo1, inset(lo1), inset(lo0), {0, 1, 0});
            wall(hi0, inset(hi0), inset(hi1), hi1, {0, -1, 0});
        }
        const Vec3f r0 = rings[intake_first][lower], r1 = rings[intake_first][upper];
        const Vec3f f0 = rings[intake_last][lower], f1 = rings[intake_last][upper];
        wall(r0, inset(r0), inset(r1), r1, {0, 0, 1});
        wall(f0, f1, inset(f1), inset(f0), {0, 0, -1});
        map_flat(out, first, 0, packer.take(0.15f, 0.05f));
        const std::size_t back = out.size();
        wall(inset(r0), inset(f0), inset(f1), inset(r1), {side, 0, 0});
        map_flat(out, back, 0, packer.take(0.15f, 0.05f));
    }

    // The rear wing and its two uprights.
    box(out, packer, {-0.794f, 0.86f, -2.05f}, {0.794f, 0.93f, -1.56f}, 0.08f);
    for (const float side : {1.0f, -1.0f}) {
        const float x = 0.30f * side;
        box(out, packer, {x - 0.012f, deck_height(-1.62f) - 0.02f, -1.95f}, {x + 0.012f, 0.861f, -1.62f},
            0.08f);
    }
    return out;
}

// ---- Helmet and steering wheel -----------------------------------------------

// The helmet in its node's own frame: a ball of radius 0.8 around (0, 0.21,
// 0), open at the neck, with the visor band across its front.
void helmet(Triangles& shell, Triangles& visor) {
    constexpr int around = 32;
    constexpr int up = 16;
    const auto point = [](int i, int j) {
        const float a = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / around;
        const float e = -1.45f + static_cast<float>(j) * (std::numbers::pi_v<float> / 2.0f + 1.45f) / up;
        const Vec3f n{std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a)};
        return Vertex{{0.8f * n[0], 0.21f + 0.8f * n[1], 0.8f * n[2]}, n, {0, 0}};
    };
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < up; ++j) {
            Vertex a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
            const float mid_a = (static_cast<float>(i) + 0.5f) * 2.0f * std::numbers::pi_v<float> / around;
            const bool front = std::cos(mid_a) > 0.55f;
            const bool band = j >= 7 && j < 10;
            Triangles& into = front && band ? visor : shell;
            for (Vertex* v : {&a, &b, &c, &d}) {
                v->uv = {static_cast<float>(i) / around, static_cast<float>(j) / up};
            }
            for (const Vertex& v : {a, b, c}) into.push_back(v);
            // The last row meets at the crown: one triangle, not two.
            if (j + 1 < up) {
                for (const Vertex& v : {a, c, d}) into.push_back(v);
            }
        }
    }
}

// The steering wheel in its node's own frame: a flat oval rim in the x-z
// plane with a bar across, 0.29 deep in y.
Triangles steering_wheel() {
    Triangles out;
    constexpr int steps = 24;
    const auto rim = [](int i, float grow) {
        const float a = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / steps;
        return Vec3f{(1.12f + grow) * std::cos(a), 0.0f, (0.42f + grow) * std::sin(a)};
    };
    for (int i = 0; i < steps; ++i) {
        const Vec3f o0 = rim(i, 0.12f), o1 = rim(i + 1, 0.12f), i0 = rim(i, 0.0f), i1 = rim(i + 1, 0.0f);
        const auto lift = [](Vec3f p, float y) { return Vec3f{p[0], y, p[2]}; };
        flat_quad(out, lift(i0, 0.26f), lift(i1, 0.26f), lift(o1, 0.26f), lift(o0, 0.26f));
        flat_quad(out, lift(i0, -0.02f), lift(o0, -0.02f), lift(o1, -0.02f), lift(i1, -0.02f));
        flat_quad(out, lift(o0, -0.02f), lift(o0, 0.26f), lift(o1, 0.26f), lift(o1, -0.02f));
        flat_quad(out, lift(i0, -0.02f), lift(i1, -0.02f), lift(i1, 0.26f), lift(i0, 0.26f));
    }
    Packer scratch;
    box(out, scratch, {-1.12f, 0.0f, -0.06f}, {1.12f, 0.2f, 0.06f}, 0.3f);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].uv = {out[i].position[0] * 0.4f + 0.5f, out[i].position[2] * 0.4f + 0.5f};
    return out;
}

// ---- Writing -------------------------------------------------------------------

std::uint32_t add_primitive_data(GlbBuilder& glb, const Triangles& triangles,
                                 std::optional<std::uint32_t> mesh, std::uint32_t material) {
    // Welded by exact value, in order of first use.
    std::vector<Vec3f> positions, normals;
    std::vector<Vec2f> uvs;
    std::vector<std::uint32_t> indices;
    std::vector<std::pair<std::array<float, 8>, std::uint32_t>> seen;
    std::vector<std::size_t> order;
    for (const Vertex& v : triangles) {
        const std::array<float, 8> key{v.position[0], v.position[1], v.position[2], v.normal[0],
                                       v.normal[1],   v.normal[2],   v.uv[0],       v.uv[1]};
        auto it =
            std::lower_bound(order.begin(), order.end(), key,
                             [&](std::size_t i, const std::array<float, 8>& k) { return seen[i].first < k; });
        if (it != order.end() && seen[*it].first == key) {
            indices.push_back(seen[*it].second);
            continue;
        }
        const auto index = static_cast<std::uint32_t>(positions.size());
        order.insert(it, seen.size());
        seen.push_back({key, index});
        positions.push_back(v.position);
        normals.push_back(v.normal);
        uvs.push_back(v.uv);
        indices.push_back(index);
    }
    const std::uint32_t p = glb.add_positions(positions);
    const std::uint32_t i =
        glb.add_indices(indices, positions.size() < 65536 ? gltf::ComponentType::UnsignedShort
                                                          : gltf::ComponentType::UnsignedInt);
    std::uint32_t m = 0;
    std::uint32_t primitive = 0;
    if (mesh) {
        m = *mesh;
        glb.add_primitive(m, p, i, material);
        primitive = static_cast<std::uint32_t>(glb.json()["meshes"][m]["primitives"].size() - 1);
    } else {
        m = glb.add_mesh(p, i, material, "Mesh");
    }
    glb.add_attribute(m, primitive, "NORMAL", glb.add_vec3s(normals));
    glb.add_attribute(m, primitive, "TEXCOORD_0", glb.add_vec2s(uvs));
    return m;
}

std::vector<std::uint8_t> model() {
    Packer packer;
    Triangles shell = body(packer);
    // The small pieces must stay clear of the tail panel's texture, under
    // the shell's.
    if (packer.top() > shell_v0 - 0.19f * 0.3f - 0.01f) {
        std::fprintf(stderr, "the body's small pieces reach v = %f, into the tail panel's texture\n",
                     packer.top());
        std::exit(1);
    }
    // The body node turns its mesh by +90 degrees about x: the stored frame
    // is (x, z, -y) of the car's.
    for (Vertex& v : shell) {
        v.position = {v.position[0], v.position[2], -v.position[1]};
        v.normal = {v.normal[0], v.normal[2], -v.normal[1]};
    }
    Triangles helmet_shell, visor;
    helmet(helmet_shell, visor);
    const Triangles wheel = steering_wheel();

    GlbBuilder glb;
    glb.json()["asset"]["generator"] = "velarkin make_car_parts";
    const std::uint32_t paint = glb.add_material("paint.004", {0.8f, 0.8f, 0.8f, 1.0f});
    const std::uint32_t helmet_material = glb.add_material("helmet", {0.9295005f, 0.8620071f, 1.0f, 1.0f});
    const std::uint32_t visor_material = glb.add_material("visor", {0.0f, 0.0f, 0.0f, 1.0f});
    const std::uint32_t wheel_material = glb.add_material("Material", {0.05f, 0.05f, 0.05f, 1.0f});

    const std::uint32_t body_mesh = add_primitive_data(glb, shell, std::nullopt, paint);
    glb.json()["meshes"][body_mesh]["name"] = "body.004";
    glb.add_node({.name = "body_new_uv_unwrap",
                  .rotation = std::array<float, 4>{0.7071068f, 0.0f, 0.0f, 0.7071068f},
                  .mesh = body_mesh});

    const std::uint32_t helmet_mesh = add_primitive_data(glb, helmet_shell, std::nullopt, helmet_material);
    add_primitive_data(glb, visor, helmet_mesh, visor_material);
    const float tilt = -3.859f * std::numbers::pi_v<float> / 360.0f;
    glb.add_node({.name = "helmet",
                  .translation = Vec3f{0.0025004f, 0.7033052f, -0.0045410f},
                  .rotation = std::array<float, 4>{std::sin(tilt), 0.0f, 0.0f, std::cos(tilt)},
                  .scale = Vec3f{0.1532381f, 0.1858269f, 0.1561366f},
                  .mesh = helmet_mesh});

    const std::uint32_t wheel_mesh = add_primitive_data(glb, wheel, std::nullopt, wheel_material);
    glb.add_node({.name = "Plane",
                  .translation = Vec3f{0.0015831f, 0.6305655f, 0.3385140f},
                  .rotation = std::array<float, 4>{-0.7071068f, 0.0f, 0.0f, 0.7071068f},
                  .scale = Vec3f{0.1233709f, 0.2089543f, 0.1233709f},
                  .mesh = wheel_mesh});
    return glb.build();
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (!(argc == 2 || check)) {
        std::fprintf(stderr, "usage: make_car_parts [--check] <file>\n");
        return 2;
    }
    const std::string path = argv[argc - 1];
    const std::vector<std::uint8_t> bytes = model();
    if (check) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> committed((std::istreambuf_iterator<char>(in)),
                                                  std::istreambuf_iterator<char>());
        if (committed != bytes) {
            std::fprintf(stderr,
                         "%s differs from what make_car_parts writes (%zu bytes, %zu expected): run "
                         "make_car_parts %s\n",
                         path.c_str(), committed.size(), bytes.size(), path.c_str());
            return 1;
        }
        return 0;
    }
    if (auto written = common::write_file_atomic(path, std::as_bytes(std::span(bytes))); !written) {
        std::fprintf(stderr, "%s\n", written.error().message.c_str());
        return 1;
    }
    return 0;
}
