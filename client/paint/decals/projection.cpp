#include "client/paint/decals/projection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <queue>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <glm/geometric.hpp>

#include "common/panic.hpp"

namespace client::paint::decals {
namespace {

glm::vec3 unit_or_zero(glm::vec3 v) {
    return v / std::max(glm::length(v), 1e-9f);
}

// The edge e laid flat in the plane of n at its true length, in the frame's axes.
glm::vec2 flattened(glm::vec3 e, glm::vec3 n, const Frame& f) {
    const float length = glm::length(e);
    const glm::vec3 flat = e - glm::dot(e, n) * n;
    return glm::vec2(glm::dot(flat, f.right), glm::dot(flat, f.up)) *
           (length / std::max(glm::length(flat), 1e-9f));
}

struct QueueEntry {
    float length;
    std::uint32_t corner;
    // The smallest length first; equal lengths, the smaller corner first.
    bool operator>(const QueueEntry& o) const {
        if (length != o.length) return length > o.length;
        return corner > o.corner;
    }
};

// The decal's frame at the aimed texel: the view's right and up laid
// into the surface there.
Frame start_frame(std::uint32_t view, glm::vec3 n) {
    Frame start;
    start.right = unit_or_zero(view_right(view) - glm::dot(view_right(view), n) * n);
    const glm::vec3 up = view_up(view) - glm::dot(view_up(view), n) * n;
    start.up = unit_or_zero(up - glm::dot(up, start.right) * start.right);
    return start;
}

// The walk over the body's corners: each settled corner's place in the
// decal's plane and its carried frame, in the order settled.
struct CornerWalk {
    std::vector<std::optional<glm::vec2>> coords;
    std::vector<std::optional<Frame>> frames;
    std::vector<float> best;
    std::vector<char> visited;
    std::vector<std::uint32_t> order;
};

// A corner reached from settled neighbours: its place is their estimates
// weighted by nearness, its frame carried from the nearest by the walk.
void settle_from_neighbours(const Surface& s, CornerWalk& walk, std::uint32_t c) {
    glm::vec2 sum(0.0f);
    float total = 0.0f;
    std::optional<std::uint32_t> nearest;
    for (const std::uint32_t p : s.neighbours[c]) {
        if (!walk.coords[p] || !walk.frames[p] || !walk.visited[p]) continue;
        const glm::vec3 e = s.positions[c] - s.positions[p];
        const float length = glm::length(e);
        glm::vec2 offset(0.0f);
        float count = 0.0f;
        for (const std::uint32_t t : s.corner_triangles[p]) {
            const auto& tri = s.triangles[t];
            if (tri[0] != c && tri[1] != c && tri[2] != c) continue;
            const glm::vec3 nd = s.face_normals[t];
            offset += flattened(e, nd, walk.frames[p]->carried(s.normals[p], nd));
            count += 1.0f;
        }
        const glm::vec2 estimate = *walk.coords[p] + offset / std::max(count, 1.0f);
        const float w = 1.0f / std::max(length, 1e-6f);
        sum += w * estimate;
        total += w;
        if (!nearest || walk.best[p] < walk.best[*nearest]) nearest = p;
    }
    if (!nearest) common::panic("a corner the walk reaches has a settled neighbour");
    walk.coords[c] = sum / total;
    walk.frames[c] = walk.frames[*nearest]->carried(s.normals[*nearest], s.normals[c]);
}

// The corners out from the aimed triangle, nearest along the surface
// first, until the walk passes the decal's reach.
CornerWalk walk_corners(const Surface& s, const Texel& at, const Frame& start, float reach) {
    const std::size_t corners = s.positions.size();
    CornerWalk walk{std::vector<std::optional<glm::vec2>>(corners),
                    std::vector<std::optional<Frame>>(corners),
                    std::vector<float>(corners, std::numeric_limits<float>::infinity()),
                    std::vector<char>(corners, 0),
                    {}};
    std::priority_queue<QueueEntry, std::vector<QueueEntry>, std::greater<>> queue;
    const glm::vec3 n = at.normal;
    const glm::vec3 nT = s.face_normals[at.triangle];
    const Frame fT = start.carried(n, nT);
    for (const std::uint32_t k : s.triangles[at.triangle]) {
        const glm::vec3 e = s.positions[k] - at.position;
        const float length = glm::length(e);
        walk.coords[k] = flattened(e, nT, fT);
        walk.frames[k] = start.carried(n, s.normals[k]);
        walk.best[k] = length;
        queue.push({length, k});
    }
    while (!queue.empty()) {
        const QueueEntry top = queue.top();
        queue.pop();
        const std::uint32_t c = top.corner;
        if (walk.visited[c] || top.length > walk.best[c]) continue;
        walk.visited[c] = 1;
        walk.order.push_back(c);
        if (!walk.coords[c]) settle_from_neighbours(s, walk, c);
        if (top.length > reach) continue;
        for (const std::uint32_t q : s.neighbours[c]) {
            if (walk.visited[q]) continue;
            const float length = top.length + glm::length(s.positions[q] - s.positions[c]);
            if (length < walk.best[q]) {
                walk.best[q] = length;
                queue.push({length, q});
            }
        }
    }
    return walk;
}

// The triangles round the settled corners, in the order the walk settled
// them, each with its texels' places in the walk's list.
struct Touched {
    std::vector<std::uint32_t> triangles;
    std::vector<std::size_t> starts{0};
};

Touched touched_triangles(const Surface& s, const std::vector<std::uint32_t>& order) {
    std::vector<char> handled(s.triangles.size(), 0);
    Touched out;
    for (const std::uint32_t c : order)
        for (const std::uint32_t t : s.corner_triangles[c]) {
            if (handled[t]) continue;
            handled[t] = 1;
            out.triangles.push_back(t);
            out.starts.push_back(out.starts.back() + s.triangle_texels[t].size());
        }
    return out;
}

// The decal's place of each texel of triangle `t`, from its settled
// corners weighted by the texel's own weights; a texel with no
// settled corner is left out.
void reach_triangle_texels(const BodyMap& body, const CornerWalk& walk, std::uint32_t t, std::size_t first,
                           std::vector<Reached>& slots, std::vector<char>& kept) {
    const Surface& s = body.surface;
    const glm::vec3 nd = s.face_normals[t];
    struct Corner {
        int slot;
        std::uint32_t k;
        Frame frame;
    };
    std::array<Corner, 3> settled;
    std::size_t count = 0;
    for (int slot = 0; slot < 3; ++slot) {
        const std::uint32_t k = s.triangles[t][slot];
        if (walk.visited[k] && walk.coords[k] && walk.frames[k])
            settled[count++] = {slot, k, walk.frames[k]->carried(s.normals[k], nd)};
    }
    const std::span<const std::uint32_t> texels = s.triangle_texels[t];
    for (std::size_t j = 0; j < texels.size(); ++j) {
        const std::uint32_t texel = texels[j];
        const auto& tx = body.texels[texel];
        if (!tx) common::panic("a triangle's texel is on the body");
        glm::vec2 sum(0.0f);
        float total = 0.0f;
        for (std::size_t m = 0; m < count; ++m) {
            const Corner& k = settled[m];
            const float w = std::max(tx->weights[k.slot], 0.0001f);
            sum += w * (*walk.coords[k.k] + flattened(tx->position - s.positions[k.k], nd, k.frame));
            total += w;
        }
        if (total > 0.0f) {
            slots[first + j] = {texel, sum / total};
            kept[first + j] = 1;
        }
    }
}

void walk_view(const Placed& d, const BodyMap& body, std::uint32_t view, glm::vec2 uv,
               std::vector<Reached>& out) {
    const float reach = std::sqrt(d.half.x * d.half.x + d.half.y * d.half.y) * (1.0f + d.softness);
    const std::optional<std::uint32_t> aim = aim_texel(body, view, uv);
    if (!aim) return;
    const Texel& at = *body.texels[*aim];
    const Surface& s = body.surface;
    const CornerWalk walk = walk_corners(s, at, start_frame(view, at.normal), reach);
    const Touched touched = touched_triangles(s, walk.order);
    // The texels are most of a walk's work and each depends only on its
    // triangle's settled corners, so the triangles share out over the pool;
    // every texel keeps its place, so the list is the same for any number of
    // threads.
    std::vector<Reached> slots(touched.starts.back());
    std::vector<char> kept(touched.starts.back(), 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, touched.triangles.size()), [&](const auto& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
            reach_triangle_texels(body, walk, touched.triangles[i], touched.starts[i], slots, kept);
    });
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (kept[i]) out.push_back(slots[i]);
}

}  // namespace

Frame Frame::carried(glm::vec3 a, glm::vec3 b) const {
    const glm::vec3 k = glm::cross(a, b);
    const float s = glm::length(k);
    glm::vec3 r = right, u = up;
    if (s >= 1e-6f) {
        const glm::vec3 axis = k / s;
        const float c = glm::dot(a, b);
        auto turn = [&](glm::vec3 v) {
            return v * c + glm::cross(axis, v) * s + axis * glm::dot(axis, v) * (1.0f - c);
        };
        r = turn(r);
        u = turn(u);
    }
    Frame f;
    f.right = unit_or_zero(r - glm::dot(r, b) * b);
    const glm::vec3 u2 = u - glm::dot(u, b) * b;
    f.up = unit_or_zero(u2 - glm::dot(u2, f.right) * f.right);
    return f;
}

glm::vec3 view_right(std::uint32_t view) {
    switch (view) {
        case 0:
            return {0, 0, -1};
        case 1:
            return {0, 0, 1};
        case 2:
            return {-1, 0, 0};
        case 3:
            return {1, 0, 0};
        default:
            return {-1, 0, 0};
    }
}

glm::vec3 view_up(std::uint32_t view) {
    return view == 2 ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
}

std::vector<std::uint32_t> projection_views(std::uint8_t projection) {
    switch (projection) {
        case 0:
            return {0, 1};
        case 1:
            return {0};
        case 2:
            return {1};
        case 3:
            return {2};
        case 4:
            return {3};
        case 5:
            return {4};
        default:
            common::panic(fmt::format("the decal projection '{}' has no way to look from", projection));
    }
}

Placed place(const game::wire::style::CarDecal& decal, float aspect, const BodyMap& body) {
    Placed p;
    p.views = projection_views(decal.projection);
    const glm::vec3 lo = body.min, hi = body.max;
    const glm::vec3 point(decal.across_permille / 1000.0f * (hi.x - lo.x) + (hi.x + lo.x) / 2.0f,
                          decal.up_permille / 1000.0f * (hi.y - lo.y) + (hi.y + lo.y) / 2.0f,
                          decal.along_permille / 1000.0f * (hi.z - lo.z) + (hi.z + lo.z) / 2.0f);
    p.aim = glm::vec2(view_axes(p.views[0], point));
    const float size = decal.size_permille / 1000.0f * (hi.z - lo.z);
    float width, height;
    if (aspect >= 1.0f) {
        width = size;
        height = size / aspect;
    } else {
        width = std::isnan(aspect) ? size : size * aspect;
        height = size;
    }
    width = width * decal.stretch_across_percent / 100.0f;
    height = height * decal.stretch_up_percent / 100.0f;
    p.half = glm::vec2(width, height) / 2.0f;
    const float theta = float(decal.angle_degrees) * 0.017453292f;
    p.cos = std::cos(theta);
    p.sin = std::sin(theta);
    p.softness = body.texel_size / std::max(std::min(width, height) / 2.0f, 0.0001f);
    return p;
}

std::optional<std::uint32_t> aim_texel(const BodyMap& body, std::uint32_t view, glm::vec2 uv) {
    const ProjectorView& v = body.views[view];
    const auto cx = std::int64_t(std::floor((uv.x - v.origin.x) / VIEW_CELL));
    const auto cy = std::int64_t(std::floor((uv.y - v.origin.y) / VIEW_CELL));
    for (std::int64_t r = 0; r <= 20; ++r) {
        std::optional<std::uint32_t> found;
        float score = 0.0f;
        for (std::int64_t row = cy - r; row <= cy + r; ++row) {
            if (row < 0 || row >= v.rows) continue;
            for (std::int64_t col = cx - r; col <= cx + r; ++col) {
                if (col < 0 || col >= v.columns) continue;
                if (std::max(std::abs(row - cy), std::abs(col - cx)) != r) continue;
                for (const std::uint32_t t : v.visible(std::uint32_t(row * v.columns + col))) {
                    const glm::vec3 a = view_axes(view, body.texels[t]->position);
                    const float sc = (a.x - uv.x) * (a.x - uv.x) + (a.y - uv.y) * (a.y - uv.y) - 0.001f * a.z;
                    if (!found || sc < score) {
                        found = t;
                        score = sc;
                    }
                }
            }
        }
        if (found) return found;
    }
    return std::nullopt;
}

std::vector<Reached> project(const Placed& decal, const BodyMap& body) {
    std::vector<Reached> out;
    // A decal without extent covers nothing (checked styles always have one).
    if (!(decal.half.x > 0.0f && decal.half.y > 0.0f)) return out;
    for (std::size_t i = 0; i < decal.views.size(); ++i) {
        const glm::vec2 uv = i == 0 ? decal.aim : glm::vec2(-decal.aim.x, decal.aim.y);
        walk_view(decal, body, decal.views[i], uv, out);
    }
    return out;
}

std::vector<std::vector<Reached>> project_all(std::span<const Placed> decals, const BodyMap& body) {
    std::vector<std::vector<Reached>> out(decals.size());
    tbb::parallel_for(std::size_t(0), decals.size(),
                      [&](std::size_t i) { out[i] = project(decals[i], body); });
    return out;
}

}  // namespace client::paint::decals
