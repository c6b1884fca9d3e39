#include "game/tests/support/road_builder.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/sim/bodies/assemble.hpp"
#include "game/sim/bodies/piece_node.hpp"
#include "game/sim/collision/world.hpp"

namespace game::tests {

namespace {

using sim::Fixed;
using sim::Vec3;

Vec3 road_vec(double x, double y, double z) {
    return Vec3{Fixed(x), Fixed(y), Fixed(z)};
}

// The horizontal unit vector to the left of travel at centre point i (up ×
// travel), from the neighbouring points.
Vec3 side_at(const RoadSpec& spec, std::size_t i) {
    const std::size_t n = spec.centre.size();
    const std::size_t before = i > 0 ? i - 1 : (spec.closed ? n - 1 : 0);
    const std::size_t after = i + 1 < n ? i + 1 : (spec.closed ? 0 : n - 1);
    Vec3 t = spec.centre[after] - spec.centre[before];
    t.y = Fixed(0.0);
    t = t * (Fixed(1.0) / t.length());
    return Vec3{t.z, Fixed(0.0), -t.x};
}

void quad(std::vector<track::SurfacedTriangle>& out, Vec3 a, Vec3 b, Vec3 c, Vec3 d,
          track::SurfaceKind kind) {
    out.push_back({a, b, c, kind});
    out.push_back({a, c, d, kind});
}

// A box across the road at point i: 1 m along it, 4 m high, as wide as the
// whole road.
track::Obb across(const RoadSpec& spec, std::size_t i) {
    const Vec3 side = side_at(spec, i);
    const Vec3 up = road_vec(0, 1, 0);
    const Vec3 along = up.cross(side) * Fixed(-1.0);
    const double half = spec.half_width + spec.kerb + spec.grass;
    return track::Obb{.center = spec.centre[i] + up * Fixed(1.5),
                      .axis0 = side,
                      .axis1 = up,
                      .axis2 = along,
                      .half0 = Fixed(half),
                      .half1 = Fixed(2.0),
                      .half2 = Fixed(0.5)};
}

}  // namespace

std::vector<Vec3> straight_centre(std::size_t points, double spacing) {
    std::vector<Vec3> out;
    for (std::size_t i = 0; i < points; ++i) out.push_back(road_vec(0, 0, spacing * static_cast<double>(i)));
    return out;
}

std::vector<Vec3> oval_centre(double straight, double radius, double spacing) {
    std::vector<Vec3> out;
    const auto along = static_cast<std::size_t>(std::round(straight / spacing));
    const auto round = static_cast<std::size_t>(std::round(std::numbers::pi * radius / spacing));
    // Up the right side along +z, round the far end, back down the left
    // side, round the near end.
    for (std::size_t i = 0; i < along; ++i)
        out.push_back(road_vec(radius, 0, straight * static_cast<double>(i) / along));
    for (std::size_t i = 0; i < round; ++i) {
        const double a = std::numbers::pi * static_cast<double>(i) / round;
        out.push_back(road_vec(radius * std::cos(a), 0, straight + radius * std::sin(a)));
    }
    for (std::size_t i = 0; i < along; ++i)
        out.push_back(road_vec(-radius, 0, straight - straight * static_cast<double>(i) / along));
    for (std::size_t i = 0; i < round; ++i) {
        const double a = std::numbers::pi * static_cast<double>(i) / round;
        out.push_back(road_vec(-radius * std::cos(a), 0, -radius * std::sin(a)));
    }
    return out;
}

track::Track road_track(const RoadSpec& spec) {
    const std::size_t n = spec.centre.size();
    if (n < 2) throw std::invalid_argument("a road needs two points");
    std::vector<track::SurfacedTriangle> tris;
    struct Strip {
        double from, to;
        track::SurfaceKind kind;
    };
    std::vector<Strip> strips{{-spec.half_width, spec.half_width, track::SurfaceKind::Asphalt}};
    const double k = spec.half_width + spec.kerb;
    if (spec.kerb > 0) {
        strips.push_back({-k, -spec.half_width, track::SurfaceKind::Kerb});
        strips.push_back({spec.half_width, k, track::SurfaceKind::Kerb});
    }
    if (spec.grass > 0) {
        strips.push_back({-k - spec.grass, -k, track::SurfaceKind::Grass});
        strips.push_back({k, k + spec.grass, track::SurfaceKind::Grass});
    }
    const std::size_t segments = spec.closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        if (std::find(spec.holes.begin(), spec.holes.end(), i) != spec.holes.end()) continue;
        const std::size_t j = (i + 1) % n;
        // Open ends run on 2 m so a car at either end has road under it.
        Vec3 a = spec.centre[i];
        Vec3 b = spec.centre[j];
        const Vec3 dir = (b - a) * (Fixed(1.0) / (b - a).length());
        if (!spec.closed && i == 0) a = a - dir * Fixed(4.0);
        if (!spec.closed && j == n - 1) b = b + dir * Fixed(4.0);
        const Vec3 sa = side_at(spec, i);
        const Vec3 sb = side_at(spec, j);
        for (const Strip& s : strips)
            quad(tris, a + sa * Fixed(s.from), b + sb * Fixed(s.from), b + sb * Fixed(s.to),
                 a + sa * Fixed(s.to), s.kind);
    }
    track::Track t;
    t.name = spec.name;
    auto built = sim::collision::CollisionWorld::build(std::move(tris));
    if (!built) throw std::runtime_error(built.error().message);
    t.collision = std::move(built->world);
    for (const track::Obb& box : spec.water) {
        auto volume = sim::WaterVolume::from_obb(box, false);
        if (!volume) throw std::runtime_error(volume.error().message);
        t.collision.water.push_back(*volume);
    }
    const Vec3 forward = spec.centre[1] - spec.centre[0];
    t.start = track::Start{spec.centre[0] + road_vec(0, 1, 0), forward * (Fixed(1.0) / forward.length())};
    for (const std::size_t g : spec.gates) t.checkpoints.push_back(track::Checkpoint{{across(spec, g)}});
    t.finish = across(spec, spec.finish.value_or(n - 1));
    for (const auto& [at, kind] : spec.pads) {
        track::Obb box = across(spec, at);
        box.half0 = Fixed(spec.half_width);
        box.half1 = Fixed(0.5);
        box.center = spec.centre[at];
        t.effect_zones.push_back(track::EffectZone{sim::EffectSpan{}, box, kind});
    }
    if (!spec.bodies.empty()) {
        std::vector<sim::bodies::PieceNode> nodes;
        for (std::size_t b = 0; b < spec.bodies.size(); ++b) {
            const RoadBody& body = spec.bodies[b];
            auto node =
                sim::bodies::PieceNode::read(fmt::format("phys_piece_{}", b), {{"piece_kind", body.kind}});
            if (!node) throw std::runtime_error(node.error().message);
            // A map gives a box's size as Blender measures it, its height last.
            const nlohmann::json extras = {
                {"body_shape", "box"},
                {"body_size", {2 * body.half[0], 2 * body.half[2], 2 * body.half[1]}},
                {"body_mass", body.mass},
                {"body_material", "wood"}};
            auto added =
                node->child(fmt::format("phys_body_{}", b), extras, {body.position, sim::Quat::identity()});
            if (!added) throw std::runtime_error(added.error().message);
            nodes.push_back(std::move(*node));
        }
        auto pieces = sim::bodies::file::assemble(std::move(nodes));
        if (!pieces) throw std::runtime_error(pieces.error().message);
        t.pieces = std::move(*pieces);
    }
    t.bounds = sim::collision::Box{road_vec(-2000, -10, -2000), road_vec(2000, 10, 2000)};
    t.drive_hash[0] = 7;
    return t;
}

std::string road_line_json(const RoadSpec& spec) {
    nlohmann::json points = nlohmann::json::array();
    for (const Vec3& p : spec.centre) points.push_back({p.x.to_f64(), p.y.to_f64(), p.z.to_f64()});
    if (spec.closed) points.push_back(points.front());
    nlohmann::json file = {{"points", points}};
    if (spec.closed) file["closed"] = true;
    return file.dump();
}

pilot::Line road_line(const RoadSpec& spec) {
    const std::string text = road_line_json(spec);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto line = pilot::Line::from_bytes(bytes, spec.name);
    if (!line) throw std::runtime_error(line.error().message);
    return std::move(*line);
}

}  // namespace game::tests
