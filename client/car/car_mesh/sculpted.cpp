#include "client/car/car_mesh/sculpted.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "common/numeric.hpp"
#include "common/panic.hpp"

namespace client::car::car_mesh {

namespace {

using content::CarPart;
using content::PartVertex;

constexpr float float_max = 3.4028235e38f;
constexpr float rear_of_masts = -1.45f;  // m: wing pieces lie wholly behind it
constexpr float cell = 0.02f;            // m, the top grid's cells

using PositionKey = std::array<std::int64_t, 3>;
using WeldKey = std::array<std::int64_t, 5>;

std::int64_t quantised(float value, float scale) {
    return common::saturating_cast<std::int64_t>(std::round(static_cast<double>(value) * scale));
}

PositionKey position_key(const std::array<float, 3>& p) {
    return {quantised(p[0], 10000.0f), quantised(p[1], 10000.0f), quantised(p[2], 10000.0f)};
}

WeldKey weld_key(const PartVertex& v) {
    const PositionKey p = position_key(v.position);
    return {p[0], p[1], p[2], quantised(v.uv[0], 100000.0f), quantised(v.uv[1], 100000.0f)};
}

glm::vec3 vec(const std::array<float, 3>& p) {
    return {p[0], p[1], p[2]};
}

std::vector<const PartVertex*> corners_of(const CarPart& part) {
    std::vector<const PartVertex*> out;
    for (const auto& s : part.surfaces) {
        for (const PartVertex& v : s.vertices) out.push_back(&v);
    }
    return out;
}

struct IslandBox {
    glm::vec3 min{float_max};
    glm::vec3 max{-float_max};
};

float segment_distance(glm::vec3 p, const Segment& s) {
    const glm::vec3 ab = s.b - s.a;
    const float len2 = glm::dot(ab, ab);
    float t = len2 == 0.0f ? 0.0f : glm::dot(p - s.a, ab) / len2;
    t = std::clamp(t, 0.0f, 1.0f);
    return glm::length(p - (s.a + t * ab));
}

float outline_distance(glm::vec3 p, const std::vector<Segment>& outline) {
    float best = float_max;
    for (const Segment& s : outline) best = std::min(best, segment_distance(p, s));
    return best;
}

using Corners = std::vector<const PartVertex*>;
using AtPosition = std::map<PositionKey, std::vector<std::uint32_t>>;

bool one_side(const IslandBox& b) {
    return b.min.x * b.max.x > 0.0f;
}
float inner_reach(const IslandBox& b) {
    return std::min(std::abs(b.min.x), std::abs(b.max.x));
}
float outer_reach(const IslandBox& b) {
    return std::max(std::abs(b.min.x), std::abs(b.max.x));
}

// Weld numbers, in order of first appearance; gives them and their count.
std::pair<std::vector<std::uint32_t>, std::size_t> weld_numbers(const Corners& corners) {
    std::map<WeldKey, std::uint32_t> welds;
    std::vector<std::uint32_t> weld(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        weld[i] =
            welds.try_emplace(weld_key(*corners[i]), static_cast<std::uint32_t>(welds.size())).first->second;
    }
    return {std::move(weld), welds.size()};
}

// Islands: a union-find over the weld numbers, halving paths; gives each
// triangle's island.
std::vector<std::uint32_t> islands_of(const std::vector<std::uint32_t>& weld, std::size_t welds,
                                      std::size_t triangles) {
    std::vector<std::uint32_t> parent(welds);
    for (std::uint32_t i = 0; i < parent.size(); ++i) parent[i] = i;
    const auto find = [&](std::uint32_t x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t a = find(weld[3 * t]);
        for (const std::size_t c : {3 * t + 1, 3 * t + 2}) parent[find(weld[c])] = a;
    }
    std::vector<std::uint32_t> island(triangles);
    for (std::size_t t = 0; t < triangles; ++t) island[t] = find(weld[3 * t]);
    return island;
}

std::map<std::uint32_t, IslandBox> island_boxes(const Corners& corners,
                                                const std::vector<std::uint32_t>& island) {
    std::map<std::uint32_t, IslandBox> boxes;
    for (std::size_t t = 0; t < island.size(); ++t) {
        IslandBox& box = boxes[island[t]];
        for (std::size_t c = 3 * t; c < 3 * t + 3; ++c) {
            box.min = glm::min(box.min, vec(corners[c]->position));
            box.max = glm::max(box.max, vec(corners[c]->position));
        }
    }
    return boxes;
}

// First kinds, from each island's box: the spoiler behind the masts, its
// uprights the narrow one-sided islands.
void first_kinds(SculptedParts& out, const std::vector<std::uint32_t>& island,
                 std::map<std::uint32_t, IslandBox>& boxes) {
    out.kinds.assign(island.size(), BodyKind::Paint);
    for (std::size_t t = 0; t < island.size(); ++t) {
        const IslandBox& b = boxes[island[t]];
        const bool rear = b.max.z < rear_of_masts;
        if (one_side(b) && inner_reach(b) > 0.1f) {
            if (rear) out.kinds[t] = outer_reach(b) < 0.35f ? BodyKind::SpoilerMount : BodyKind::Spoiler;
        } else if (rear) {
            out.kinds[t] = BodyKind::Spoiler;
        }
    }
}

// Triangles by the positions of their corners.
AtPosition triangles_at(const Corners& corners) {
    AtPosition at_position;
    for (std::size_t c = 0; c < corners.size(); ++c) {
        at_position[position_key(corners[c]->position)].push_back(static_cast<std::uint32_t>(c / 3));
    }
    return at_position;
}

// The uprights grow into the steep shell faces around their feet.
void grow_mounts(SculptedParts& out, const Corners& corners, const std::vector<std::uint32_t>& island,
                 std::map<std::uint32_t, IslandBox>& boxes, AtPosition& at_position) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
    for (std::size_t t = 0; t < island.size(); ++t) {
        if (out.kinds[t] == BodyKind::SpoilerMount)
            stack.push_back({static_cast<std::uint32_t>(t), island[t]});
    }
    while (!stack.empty()) {
        const auto [t, from] = stack.back();
        stack.pop_back();
        const IslandBox& b = boxes[from];
        for (std::size_t c = 3 * t; c < 3 * t + 3; ++c) {
            for (const std::uint32_t g : at_position[position_key(corners[c]->position)]) {
                if (out.kinds[g] == BodyKind::SpoilerMount) continue;
                if (!(std::abs(corners[3 * g]->normal[1]) < 0.85f)) continue;
                bool inside = true;
                for (std::size_t k = 3 * g; k < 3 * g + 3; ++k) {
                    const glm::vec3 p = vec(corners[k]->position);
                    inside = inside && b.min.x - 0.15f < p.x && p.x < b.max.x + 0.15f &&
                             b.min.z - 0.15f < p.z && p.z < b.max.z + 0.15f && p.y < b.max.y + 0.04f;
                }
                if (!inside) continue;
                out.kinds[g] = BodyKind::SpoilerMount;
                stack.push_back({g, from});
            }
        }
    }
}

// The side intakes: one-sided islands of the middle section well off
// the middle line.
void mark_intakes(SculptedParts& out, const std::vector<std::uint32_t>& island,
                  std::map<std::uint32_t, IslandBox>& boxes) {
    for (std::size_t t = 0; t < island.size(); ++t) {
        const IslandBox& b = boxes[island[t]];
        if (out.kinds[t] == BodyKind::Paint && b.min.z > -0.6f && b.max.z < 0.3f && one_side(b) &&
            inner_reach(b) > 0.35f) {
            out.kinds[t] = BodyKind::Intake;
        }
    }
}

// The intakes' outline: their edges whose both ends touch the shell.
void outline_intakes(SculptedParts& out, const Corners& corners, const AtPosition& at_position) {
    const auto touches_paint = [&](const std::array<float, 3>& p) {
        const auto it = at_position.find(position_key(p));
        if (it == at_position.end()) return false;
        return std::ranges::any_of(it->second,
                                   [&](std::uint32_t g) { return out.kinds[g] == BodyKind::Paint; });
    };
    for (std::size_t t = 0; t < out.kinds.size(); ++t) {
        if (out.kinds[t] != BodyKind::Intake) continue;
        for (const auto& [e0, e1] : {std::pair{0, 1}, {1, 2}, {2, 0}}) {
            const auto& a = corners[3 * t + e0]->position;
            const auto& b = corners[3 * t + e1]->position;
            if (touches_paint(a) && touches_paint(b)) out.intake_outline.push_back({vec(a), vec(b)});
        }
    }
}

// The rings round the intakes: shell faces with a corner near the outline.
void ring_intakes(SculptedParts& out, const Corners& corners) {
    if (out.intake_outline.empty()) return;
    for (std::size_t t = 0; t < out.kinds.size(); ++t) {
        if (out.kinds[t] != BodyKind::Paint) continue;
        for (std::size_t c = 3 * t; c < 3 * t + 3; ++c) {
            if (outline_distance(vec(corners[c]->position), out.intake_outline) < 0.12f) {
                out.kinds[t] = BodyKind::IntakeRing;
                break;
            }
        }
    }
}

}  // namespace

SculptedParts sculpt(const CarPart& body) {
    const Corners corners = corners_of(body);
    const std::size_t triangles = corners.size() / 3;
    SculptedParts out;
    if (corners.empty()) return out;

    const auto [weld, welds] = weld_numbers(corners);
    const std::vector<std::uint32_t> island = islands_of(weld, welds, triangles);
    std::map<std::uint32_t, IslandBox> boxes = island_boxes(corners, island);
    first_kinds(out, island, boxes);
    AtPosition at_position = triangles_at(corners);
    grow_mounts(out, corners, island, boxes, at_position);
    mark_intakes(out, island, boxes);
    outline_intakes(out, corners, at_position);
    ring_intakes(out, corners);
    return out;
}

BodyBox box_of(const CarPart& body) {
    BodyBox box{glm::vec3{float_max}, glm::vec3{-float_max}};
    for (const PartVertex* v : corners_of(body)) {
        box.min = glm::min(box.min, vec(v->position));
        box.max = glm::max(box.max, vec(v->position));
    }
    if (!(box.min.x < box.max.x && box.min.y < box.max.y && box.min.z < box.max.z)) {
        common::panic(fmt::format("{}: the body '{}' has no size", content::car_parts_name, body.name));
    }
    return box;
}

std::span<const float> BodyTop::heights(float x, float z) const {
    const float fi = std::floor((x - x0) / cell);
    const float fj = std::floor((z - z0) / cell);
    if (!(fi >= 0.0f && fj >= 0.0f)) return {};
    const auto i = common::saturating_cast<std::size_t>(fi);
    const auto j = common::saturating_cast<std::size_t>(fj);
    if (i >= columns || j >= rows) return {};
    return cells[j * columns + i];
}

BodyTop top_of(const CarPart& body, const BodyBox& box) {
    BodyTop top;
    top.x0 = box.min.x;
    top.z0 = box.min.z;
    const auto count = [](float extent) {
        const float n = std::ceil(extent / cell);
        return n > 0.0f ? common::saturating_cast<std::size_t>(n) : std::size_t{0};
    };
    top.columns = count(box.max.x - box.min.x);
    top.rows = count(std::min(box.max.z, 0.0f) - box.min.z);
    top.cells.assign(top.columns * top.rows, {});
    const auto lower_index = [](float v) {
        return common::saturating_cast<std::size_t>(std::floor(std::max(0.0f, v)));
    };
    const auto upper_index = [](float v, std::size_t n) {
        const std::size_t last = n == 0 ? 0 : n - 1;
        return std::min(last, common::saturating_cast<std::size_t>(std::ceil(std::max(0.0f, v))));
    };
    const std::vector<const PartVertex*> corners = corners_of(body);
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        const glm::vec3 a = vec(corners[t]->position), b = vec(corners[t + 1]->position),
                        c = vec(corners[t + 2]->position);
        const float d = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
        if (!(d > 1e-8f)) continue;
        if (top.columns == 0 || top.rows == 0) continue;
        const float min_x = std::min({a.x, b.x, c.x}), max_x = std::max({a.x, b.x, c.x});
        const float min_z = std::min({a.z, b.z, c.z}), max_z = std::max({a.z, b.z, c.z});
        const std::size_t i0 = lower_index((min_x - top.x0) / cell - 0.5f);
        const std::size_t i1 = upper_index((max_x - top.x0) / cell - 0.5f, top.columns);
        const std::size_t j0 = lower_index((min_z - top.z0) / cell - 0.5f);
        const std::size_t j1 = upper_index((max_z - top.z0) / cell - 0.5f, top.rows);
        for (std::size_t j = j0; j <= j1 && j < top.rows; ++j) {
            for (std::size_t i = i0; i <= i1 && i < top.columns; ++i) {
                const float dx = top.x0 + (static_cast<float>(i) + 0.5f) * cell - a.x;
                const float dz = top.z0 + (static_cast<float>(j) + 0.5f) * cell - a.z;
                const float u = ((c.z - a.z) * dx - (c.x - a.x) * dz) / (-d);
                const float w = ((b.x - a.x) * dz - (b.z - a.z) * dx) / (-d);
                if (u >= -0.0001f && w >= -0.0001f && 1.0f - u - w >= -0.0001f) {
                    top.cells[j * top.columns + i].push_back((1.0f - u - w) * a.y + u * b.y + w * c.y);
                }
            }
        }
    }
    bool any = false;
    for (auto& heights : top.cells) {
        std::ranges::sort(heights);
        any = any || !heights.empty();
    }
    if (!any) {
        common::panic(fmt::format("{}: the body '{}' has no face looking up behind the masts",
                                  content::car_parts_name, body.name));
    }
    return top;
}

namespace {

constexpr float slice_length = 0.05f;  // m

// The height of a triangle that faces up or down (not steep) over (x, z).
std::optional<float> top_over(glm::vec3 a, glm::vec3 b, glm::vec3 c, float x, float z) {
    const glm::vec3 e1 = b - a, e2 = c - a;
    const glm::vec3 n = glm::cross(e1, e2);
    if (!(std::abs(n.y) > 1e-9f && std::abs(n.y) / glm::length(n) > 0.2f)) return std::nullopt;
    const float den = e1.x * e2.z - e1.z * e2.x;
    const float u = (e2.z * (x - a.x) - e2.x * (z - a.z)) / den;
    const float w = (e1.x * (z - a.z) - e1.z * (x - a.x)) / den;
    if (!(u >= 0.0f && w >= 0.0f && 1.0f - u - w >= 0.0f)) return std::nullopt;
    return (1.0f - u - w) * a.y + u * b.y + w * c.y;
}

void keep_highest(std::optional<float>& best, std::optional<float> height) {
    if (height && (!best || *height > *best)) best = height;
}

}  // namespace

std::optional<float> drawn_top_of(const CarPart& body, float x, float z) {
    std::optional<float> best;
    for (const auto& s : body.surfaces) {
        for (std::size_t t = 0; t + 2 < s.vertices.size(); t += 3) {
            keep_highest(best, top_over(vec(s.vertices[t].position), vec(s.vertices[t + 1].position),
                                        vec(s.vertices[t + 2].position), x, z));
        }
    }
    return best;
}

LengthSlices slice_by_length(const CarPart& body) {
    LengthSlices out;
    const std::vector<const PartVertex*> corners = corners_of(body);
    if (corners.size() < 3) return out;
    float lo = float_max, hi = -float_max;
    for (const PartVertex* v : corners) {
        lo = std::min(lo, v->position[2]);
        hi = std::max(hi, v->position[2]);
    }
    out.z0 = lo - 0.001f;
    const auto slice_of = [&](float z) {
        return common::saturating_cast<std::size_t>(std::floor((z - out.z0) / slice_length));
    };
    out.slices.resize(slice_of(hi + 0.001f) + 1);
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        const LengthSlices::Triangle triangle = {vec(corners[t]->position), vec(corners[t + 1]->position),
                                                 vec(corners[t + 2]->position)};
        const float z_lo = std::min({triangle[0].z, triangle[1].z, triangle[2].z}) - 0.001f;
        const float z_hi = std::max({triangle[0].z, triangle[1].z, triangle[2].z}) + 0.001f;
        const std::size_t last = std::min(slice_of(z_hi), out.slices.size() - 1);
        for (std::size_t i = slice_of(z_lo); i <= last; ++i) out.slices[i].push_back(triangle);
    }
    return out;
}

std::span<const LengthSlices::Triangle> LengthSlices::at(float z) const {
    const float f = std::floor((z - z0) / slice_length);
    if (!(f >= 0.0f)) return {};
    const auto i = common::saturating_cast<std::size_t>(f);
    if (i >= slices.size()) return {};
    return slices[i];
}

const CarPart& body_part() {
    return content::sculpted_part(body_part_name);
}

const SculptedParts& sculpted_body_parts() {
    static const SculptedParts parts = sculpt(body_part());
    return parts;
}

const BodyBox& body_box() {
    static const BodyBox box = box_of(body_part());
    return box;
}

const BodyTop& body_top() {
    static const BodyTop top = top_of(body_part(), body_box());
    return top;
}

const LengthSlices& body_slices() {
    static const LengthSlices slices = slice_by_length(body_part());
    return slices;
}

std::optional<float> drawn_body_top(float x, float z) {
    std::optional<float> best;
    for (const auto& [a, b, c] : body_slices().at(z)) keep_highest(best, top_over(a, b, c, x, z));
    return best;
}

kelvane_impl::utils::RawMesh<StaticVertex> sculpted_mesh(const CarPart& part,
                                                         std::optional<std::string_view> material,
                                                         glm::vec3 origin, const SculptedParts* kinds) {
    std::vector<const PartVertex*> corners;
    for (const auto& s : part.surfaces) {
        if (material && s.material != *material) continue;
        for (const PartVertex& v : s.vertices) corners.push_back(&v);
    }
    if (corners.empty()) {
        const std::string which = material ? fmt::format(" of material '{}'", *material) : std::string();
        common::panic(
            fmt::format("{}: part '{}' has no corner{}", content::car_parts_name, part.name, which));
    }
    const auto kind_of = [&](std::size_t corner) { return kinds->kinds.at(corner / 3); };

    // Uprights shade smoothly across their seams: one normal per position.
    std::map<PositionKey, glm::vec3> mount_normals;
    if (kinds) {
        for (std::size_t c = 0; c < corners.size(); ++c) {
            if (kind_of(c) == BodyKind::SpoilerMount) {
                mount_normals[position_key(corners[c]->position)] += vec(corners[c]->normal);
            }
        }
        for (auto it = mount_normals.begin(); it != mount_normals.end();) {
            const float l = glm::length(it->second);
            if (l > 1e-6f) {
                it->second /= l;
                ++it;
            } else {
                it = mount_normals.erase(it);
            }
        }
    }

    MeshBuilder builder(corners.size(), corners.size());
    for (std::size_t c = 0; c < corners.size(); ++c) {
        const PartVertex& v = *corners[c];
        StaticVertex out =
            StaticVertex::from_pos_uv_normal(vec(v.position) - origin, {v.uv[0], v.uv[1]}, vec(v.normal));
        if (kinds) {
            const BodyKind kind = kind_of(c);
            if (kind == BodyKind::SpoilerMount) {
                if (const auto it = mount_normals.find(position_key(v.position)); it != mount_normals.end()) {
                    out.normal = it->second;
                }
            }
            if (kind == BodyKind::IntakeRing) {
                const float d = outline_distance(vec(v.position), kinds->intake_outline);
                out.third_tex_coord = {0.0f, 100.0f + std::round(d / 0.002f)};
            } else {
                out.third_tex_coord = {0.0f, static_cast<float>(kind)};
            }
        }
        builder.insert(out);
    }
    return std::move(builder).build();
}

SurfaceResource surface(const kelvane_impl::utils::RawMesh<StaticVertex>& mesh) {
    using kelvane_impl::scene::mesh::surface::SurfaceData;
    auto data = std::make_unique<SurfaceData>(SurfaceData::from_raw_mesh(mesh));
    if (!data->calculate_tangents())
        common::panic("a procedural car mesh has normals and texture coordinates");
    return SurfaceResource::new_embedded(std::move(data));
}

SurfaceResource surface(MeshBuilder&& builder) {
    return surface(std::move(builder).build());
}

SurfaceResource sculpted_surface(const CarPart& part, std::optional<std::string_view> material,
                                 glm::vec3 origin) {
    const bool tagged = part.name == body_part_name && !material;
    return surface(sculpted_mesh(part, material, origin, tagged ? &sculpted_body_parts() : nullptr));
}

}  // namespace client::car::car_mesh
