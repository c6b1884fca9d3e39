#include "game/tests/support/road_builder.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/sim/bodies/assemble.hpp"
#include "game/sim/bodies/piece_node.hpp"
#include "game/sim/collision/world.hpp"
#include "game/tests/support/glb_builder.hpp"
#include "game/track/surface_kind.hpp"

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

// The surface of the road itself from centre point i to the next.
track::SurfaceKind road_surface(const RoadSpec& spec, std::size_t i) {
    track::SurfaceKind kind = track::SurfaceKind::Asphalt;
    for (const auto& [from, stretch] : spec.stretches)
        if (from <= i) kind = stretch;
    return kind;
}

// A body's joint j as its node's extras, holding the body.
nlohmann::json joint_extras(const RoadBody& body, std::size_t b, std::size_t j) {
    nlohmann::json extras = nlohmann::json::parse(body.joints[j]);
    extras["joint_a"] = fmt::format("phys_body_{}", b);
    return extras;
}

// The mover that carries a deck, its triangles about its pivot.
sim::movers::Mover deck_mover(const RoadDeck& deck, std::size_t index) {
    const Fixed x(deck.half[0]);
    const Fixed z(deck.half[1]);
    const Fixed y(0.0);
    std::vector<track::SurfacedTriangle> top;
    quad(top, Vec3{-x, y, -z}, Vec3{-x, y, z}, Vec3{x, y, z}, Vec3{x, y, -z}, deck.surface);
    auto built = sim::collision::CollisionWorld::build(std::move(top));
    if (!built) throw std::runtime_error(built.error().message);
    sim::movers::Mover mover;
    mover.name = std::make_shared<const std::string>(fmt::format("deck_{}", index));
    mover.motion = deck.motion;
    mover.world = std::make_shared<const sim::collision::CollisionWorld>(std::move(built->world));
    mover.pivot = deck.centre;
    mover.axis = deck.axis;
    mover.period = deck.period;
    mover.radius = Vec3{x, y, z}.length();
    return mover;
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

RoadSpec oval_road() {
    RoadSpec spec;
    spec.centre = oval_centre(120.0, 40.0, 2.0);
    spec.closed = true;
    spec.half_width = 6.0;
    spec.kerb = 1.0;
    spec.grass = 4.0;
    const std::size_t n = spec.centre.size();
    spec.gates = {n / 4, 3 * n / 4};
    spec.finish = n - 2;
    spec.name = "oval";
    return spec;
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
        strips[0].kind = road_surface(spec, i);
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
            for (std::size_t j = 0; j < body.joints.size(); ++j) {
                auto joined = node->child(fmt::format("phys_joint_{}_{}", b, j), joint_extras(body, b, j),
                                          {body.position, sim::Quat::identity()});
                if (!joined) throw std::runtime_error(joined.error().message);
            }
            nodes.push_back(std::move(*node));
        }
        auto pieces = sim::bodies::file::assemble(std::move(nodes));
        if (!pieces) throw std::runtime_error(pieces.error().message);
        t.pieces = std::move(*pieces);
    }
    for (std::size_t d = 0; d < spec.decks.size(); ++d) t.movers.push_back(deck_mover(spec.decks[d], d));
    t.bounds = sim::collision::Box{road_vec(-2000, -10, -2000), road_vec(2000, 10, 2000)};
    t.drive_hash[0] = 7;
    return t;
}

namespace {

Vec3f f3(const Vec3& p) {
    return {static_cast<float>(p.x.to_f64()), static_cast<float>(p.y.to_f64()),
            static_cast<float>(p.z.to_f64())};
}

// The turn about the vertical that takes +x to `side` (and +z along the
// road), as a node's rotation (x, y, z, w).
std::array<float, 4> yaw_to(const Vec3& side) {
    const double angle = std::atan2(-side.z.to_f64(), side.x.to_f64());
    return {0.0f, static_cast<float>(std::sin(angle / 2.0)), 0.0f, static_cast<float>(std::cos(angle / 2.0))};
}

// A material named as the surface kind reads, capitalised as a map writes
// it, in the road's colour for the kind when it gives one.
std::uint32_t surface_material(GlbBuilder& glb, const RoadSpec& spec, track::SurfaceKind kind) {
    std::string name(track::surface_name(kind));
    if (!name.empty()) name[0] = static_cast<char>(name[0] - 'a' + 'A');
    for (const auto& [coloured, colour] : spec.colours)
        if (coloured == kind) return glb.add_material(name, colour);
    return glb.add_material(name);
}

// A box marker across the road at point i, as `across` places it.
void marker_across(GlbBuilder& glb, const RoadSpec& spec, std::size_t i, const std::string& name,
                   const track::Obb& box, std::optional<std::string> extras = std::nullopt) {
    NodeDesc node;
    node.name = name;
    node.translation = f3(box.center);
    node.rotation = yaw_to(side_at(spec, i));
    node.mesh =
        glb.add_box_mesh({static_cast<float>(box.half0.to_f64()), static_cast<float>(box.half1.to_f64()),
                          static_cast<float>(box.half2.to_f64())},
                         std::nullopt);
    node.extras = std::move(extras);
    glb.add_node(node);
}

std::string deck_extras(const RoadDeck& deck) {
    // The axis in Blender's axes (z up): the map reader turns (x, y, z) into
    // (x, z, −y).
    nlohmann::json extras = {
        {"mover_period", static_cast<double>(deck.period) / 200.0},
        {"mover_axis", {deck.axis.x.to_f64(), -deck.axis.z.to_f64(), deck.axis.y.to_f64()}}};
    if (const auto* shuttle = std::get_if<sim::movers::Shuttle>(&deck.motion))
        extras["mover_travel"] = shuttle->travel.to_f64();
    else if (!std::holds_alternative<sim::movers::Spin>(deck.motion))
        throw std::invalid_argument("a road map's deck spins or shuttles");
    return extras.dump();
}

}  // namespace

std::vector<std::uint8_t> road_map(const RoadSpec& spec) {
    // The collision of the road is `road_track`'s: its triangles become the
    // strips' meshes, a mesh a surface kind.
    const track::Track built = road_track(spec);
    GlbBuilder glb;
    std::vector<track::SurfaceKind> kinds;
    for (const sim::collision::Triangle& t : built.collision.triangles)
        if (std::find(kinds.begin(), kinds.end(), t.surface) == kinds.end()) kinds.push_back(t.surface);
    for (const track::SurfaceKind kind : kinds) {
        // Corners that neighbouring quads share are written once.
        std::vector<Vec3f> positions;
        std::map<Vec3f, std::uint32_t> index_of;
        std::vector<std::uint32_t> indices;
        for (const sim::collision::Triangle& t : built.collision.triangles) {
            if (t.surface != kind) continue;
            // Wound to face up, as ground is drawn.
            const Vec3 up = (t.b - t.a).cross(t.c - t.a);
            const bool flip = up.y < Fixed(0.0);
            for (const Vec3& p : {t.a, flip ? t.c : t.b, flip ? t.b : t.c}) {
                const auto [at, added] =
                    index_of.try_emplace(f3(p), static_cast<std::uint32_t>(positions.size()));
                if (added) positions.push_back(at->first);
                indices.push_back(at->second);
            }
        }
        const std::vector<Vec3f> normals(positions.size(), Vec3f{0.0f, 1.0f, 0.0f});
        const std::uint32_t mesh = glb.add_mesh(glb.add_positions(positions), glb.add_indices(indices),
                                                surface_material(glb, spec, kind));
        glb.add_attribute(mesh, 0, "NORMAL", glb.add_vec3s(normals));
        NodeDesc node;
        node.name = fmt::format("Road_{}", track::surface_name(kind));
        node.mesh = mesh;
        glb.add_node(node);
    }

    NodeDesc start;
    start.name = "Start";
    start.translation = f3(built.start.position);
    start.rotation = yaw_to(side_at(spec, 0));
    glb.add_node(start);
    for (std::size_t g = 0; g < spec.gates.size(); ++g)
        marker_across(glb, spec, spec.gates[g], fmt::format("Checkpoint_{}", g + 1),
                      built.checkpoints[g].gates[0]);
    marker_across(glb, spec, spec.finish.value_or(spec.centre.size() - 1), "Finish", built.finish);
    for (std::size_t p = 0; p < spec.pads.size(); ++p) {
        const auto& [at, kind] = spec.pads[p];
        marker_across(glb, spec, at, fmt::format("Effect_{}_{}", sim::name_of(kind), p),
                      built.effect_zones[p].box);
    }
    for (std::size_t w = 0; w < spec.water.size(); ++w) {
        const track::Obb& box = spec.water[w];
        NodeDesc node;
        node.name = fmt::format("Pool_{}_water_volume", w);
        node.translation = f3(box.center);
        node.rotation = yaw_to(box.axis0);
        node.mesh =
            glb.add_box_mesh({static_cast<float>(box.half0.to_f64()), static_cast<float>(box.half1.to_f64()),
                              static_cast<float>(box.half2.to_f64())},
                             std::nullopt);
        glb.add_node(node);
    }
    if (!spec.bodies.empty()) {
        const std::uint32_t wood = surface_material(glb, spec, track::SurfaceKind::Wood);
        for (std::size_t b = 0; b < spec.bodies.size(); ++b) {
            const RoadBody& body = spec.bodies[b];
            NodeDesc piece;
            piece.name = fmt::format("phys_piece_{}", b);
            piece.extras = nlohmann::json{{"piece_kind", body.kind}}.dump();
            const std::uint32_t piece_node = glb.add_node(piece);
            NodeDesc child;
            child.name = fmt::format("phys_body_{}", b);
            child.translation = f3(body.position);
            child.mesh = glb.add_box_mesh({static_cast<float>(body.half[0]), static_cast<float>(body.half[1]),
                                           static_cast<float>(body.half[2])},
                                          wood);
            child.extras = nlohmann::json{
                {"body_shape", "box"},
                {"body_size", {2 * body.half[0], 2 * body.half[2], 2 * body.half[1]}},
                {"body_mass", body.mass},
                {"body_material",
                 "wood"}}.dump();
            glb.add_child(piece_node, glb.add_node(child));
            for (std::size_t j = 0; j < body.joints.size(); ++j) {
                NodeDesc joint;
                joint.name = fmt::format("phys_joint_{}_{}", b, j);
                joint.translation = f3(body.position);
                joint.extras = joint_extras(body, b, j).dump();
                glb.add_child(piece_node, glb.add_node(joint));
            }
        }
    }
    for (std::size_t d = 0; d < spec.decks.size(); ++d) {
        const RoadDeck& deck = spec.decks[d];
        const auto x = static_cast<float>(deck.half[0]);
        const auto z = static_cast<float>(deck.half[1]);
        const std::uint32_t mesh =
            glb.add_mesh(glb.add_positions({{-x, 0, -z}, {-x, 0, z}, {x, 0, z}, {x, 0, -z}}),
                         glb.add_indices({0, 1, 2, 0, 2, 3}), surface_material(glb, spec, deck.surface));
        glb.add_attribute(mesh, 0, "NORMAL", glb.add_vec3s({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}));
        NodeDesc node;
        node.name = fmt::format("mover_{}_deck_{}", sim::movers::kind_word(deck.motion), d);
        node.translation = f3(deck.centre);
        node.mesh = mesh;
        node.extras = deck_extras(deck);
        glb.add_node(node);
    }
    if (!spec.scene_extras) return glb.build();
    nlohmann::json doc = nlohmann::json::parse(glb.json_text());
    doc["scenes"][0]["extras"] = nlohmann::json::parse(*spec.scene_extras);
    return pack_glb(doc.dump(), std::span<const std::uint8_t>(glb.bin()));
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
