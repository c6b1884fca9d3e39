#include "game/scenery/far.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "game/scenery/tables.hpp"

namespace game::scenery {

namespace {

using P = std::array<float, 3>;

constexpr float far_two_pi = 6.28318530717958647692f;

std::int32_t to_i32(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t floor_div(std::int32_t a, std::int32_t b) {
    std::int32_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

float box_distance(const P& p, float x0, float y0, float z0, float x1, float y1, float z1) {
    const float dx = std::max({x0 - p[0], p[0] - x1, 0.0f});
    const float dy = std::max({y0 - p[1], p[1] - y1, 0.0f});
    const float dz = std::max({z0 - p[2], p[2] - z1, 0.0f});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

struct Reached {
    float distance = std::numeric_limits<float>::infinity();
    P at{};
};

Reached path_distance(const Path& path, const TrackShape& shape) {
    Reached best;
    for (const P& p : path.points) {
        const float d = shape.distance(p) - path.reach;
        if (d < best.distance) {
            best.distance = d;
            best.at = p;
        }
    }
    return best;
}

std::vector<P> over_columns(const TrackShape& shape, float height) {
    std::vector<P> out;
    for (const Block& block : shape.blocks)
        for (const Column& c : block.columns)
            out.push_back({(c.x0 + c.x1) / 2.0f, height, (c.z0 + c.z1) / 2.0f});
    return out;
}

std::optional<Way> way_of(const Life& life, const TrackShape& shape) {
    if (const auto* swarm = std::get_if<Swarm>(&life.movement)) {
        if (std::holds_alternative<Murmuration>(*swarm) || std::holds_alternative<Fleet>(*swarm))
            return Way::Out;
        if (std::holds_alternative<Skein>(*swarm) || std::holds_alternative<Flight>(*swarm)) return Way::Up;
        return std::nullopt;
    }
    if (std::holds_alternative<Line>(life.movement)) return Way::Up;
    if (const auto* circle = std::get_if<Circle>(&life.movement)) {
        const float dx = life.place[0] - shape.centre[0];
        const float dz = life.place[2] - shape.centre[1];
        return std::sqrt(dx * dx + dz * dz) < circle->radius ? Way::Wider : Way::Out;
    }
    return std::nullopt;
}

Life moved_copy(const Life& original, Way way, float moved, const std::array<float, 2>& out_direction) {
    Life copy = original;
    switch (way) {
        case Way::Out:
            copy.place[0] += out_direction[0] * moved;
            copy.place[2] += out_direction[1] * moved;
            break;
        case Way::Up:
            copy.place[1] += moved;
            break;
        case Way::Wider: {
            auto& circle = std::get<Circle>(copy.movement);
            const float r = circle.radius;
            circle.radius = r + moved;
            circle.period = circle.period * (r + moved) / r;
            break;
        }
    }
    return copy;
}

}  // namespace

std::string_view way_name(Way way) {
    switch (way) {
        case Way::Out:
            return "Out";
        case Way::Wider:
            return "Wider";
        case Way::Up:
            return "Up";
    }
    return "Out";
}

common::Result<TrackShape> TrackShape::of(std::span<const sim::collision::Triangle> triangles) {
    std::vector<std::array<P, 3>> corners;
    corners.reserve(triangles.size());
    for (const auto& t : triangles) {
        auto narrow = [](const sim::Vec3& v) -> P {
            return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
                    static_cast<float>(v.z.to_f64())};
        };
        corners.push_back({narrow(t.a), narrow(t.b), narrow(t.c)});
    }
    return of_corners(corners);
}

common::Result<TrackShape> TrackShape::of_corners(std::span<const std::array<P, 3>> triangles) {
    const auto cell = static_cast<float>(environment_rule("FAR_CELL"));
    const auto air = static_cast<float>(environment_rule("FAR_AIR"));
    const std::int32_t block_cells = to_i32(static_cast<float>(environment_rule("FAR_BLOCK")));
    if (!(cell > 0.0f) || block_cells <= 0)
        common::panic(fmt::format("environment_rules.csv: FAR_CELL {} and FAR_BLOCK {} must be over 0",
                                  common::display_f32(cell), block_cells));
    if (triangles.empty()) return common::fail("the track has no solids to keep distant scenery clear of");

    std::map<std::array<std::int32_t, 2>, std::array<float, 2>> cells;  // (i, k) → low, high
    for (const auto& t : triangles) {
        float lx = t[0][0], hx = t[0][0], ly = t[0][1], hy = t[0][1], lz = t[0][2], hz = t[0][2];
        for (const P& v : t) {
            lx = std::min(lx, v[0]);
            hx = std::max(hx, v[0]);
            ly = std::min(ly, v[1]);
            hy = std::max(hy, v[1]);
            lz = std::min(lz, v[2]);
            hz = std::max(hz, v[2]);
        }
        const std::int32_t i0 = to_i32(std::floor(lx / cell)), i1 = to_i32(std::floor(hx / cell));
        const std::int32_t k0 = to_i32(std::floor(lz / cell)), k1 = to_i32(std::floor(hz / cell));
        for (std::int64_t i = i0; i <= i1; ++i)
            for (std::int64_t k = k0; k <= k1; ++k) {
                auto [place, fresh] =
                    cells.try_emplace({static_cast<std::int32_t>(i), static_cast<std::int32_t>(k)},
                                      std::array<float, 2>{ly, hy});
                if (!fresh) {
                    place->second[0] = std::min(place->second[0], ly);
                    place->second[1] = std::max(place->second[1], hy);
                }
            }
    }

    TrackShape shape;
    std::map<std::array<std::int32_t, 2>, Block> blocks;
    float least_x = std::numeric_limits<float>::infinity(), most_x = -least_x;
    float least_z = least_x, most_z = -least_x;
    shape.top = -std::numeric_limits<float>::infinity();
    for (const auto& [index, span] : cells) {
        Column c;
        c.x0 = static_cast<float>(index[0]) * cell;
        c.x1 = static_cast<float>(index[0] + 1) * cell;
        c.z0 = static_cast<float>(index[1]) * cell;
        c.z1 = static_cast<float>(index[1] + 1) * cell;
        c.low = span[0];
        c.high = span[1] + air;
        const std::array<std::int32_t, 2> at{floor_div(index[0], block_cells),
                                             floor_div(index[1], block_cells)};
        auto [place, fresh] = blocks.try_emplace(at);
        Block& block = place->second;
        if (fresh) {
            block.index = at;
            block.box = {c.x0, c.low, c.z0, c.x1, c.high, c.z1};
        } else {
            block.box = {std::min(block.box[0], c.x0),   std::min(block.box[1], c.low),
                         std::min(block.box[2], c.z0),   std::max(block.box[3], c.x1),
                         std::max(block.box[4], c.high), std::max(block.box[5], c.z1)};
        }
        block.columns.push_back(c);
        least_x = std::min(least_x, c.x0);
        most_x = std::max(most_x, c.x1);
        least_z = std::min(least_z, c.z0);
        most_z = std::max(most_z, c.z1);
        shape.top = std::max(shape.top, c.high);
    }
    for (auto& [index, block] : blocks) shape.blocks.push_back(std::move(block));
    shape.centre = {(least_x + most_x) / 2.0f, (least_z + most_z) / 2.0f};
    return shape;
}

float TrackShape::distance(const P& p) const {
    float best = std::numeric_limits<float>::infinity();
    for (const Block& block : blocks) {
        const auto& b = block.box;
        if (!(box_distance(p, b[0], b[1], b[2], b[3], b[4], b[5]) < best)) continue;
        for (const Column& c : block.columns)
            best = std::min(best, box_distance(p, c.x0, c.low, c.z0, c.x1, c.high, c.z1));
    }
    return best;
}

std::vector<P> ring(const P& centre, float radius, std::span<const float> heights) {
    std::vector<P> out;
    out.reserve(heights.size() * 64);
    for (float h : heights)
        for (int j = 0; j < 64; ++j) {
            const float a = static_cast<float>(j) * far_two_pi / 64.0f;
            out.push_back(
                {centre[0] + radius * std::cos(a), centre[1] + h, centre[2] + radius * std::sin(a)});
        }
    return out;
}

std::optional<Path> path_of(const Life& life, const TrackShape& shape) {
    const P& p = life.place;
    if (const auto* swarm = std::get_if<Swarm>(&life.movement)) {
        if (const auto* m = std::get_if<Murmuration>(swarm))
            return Path{{p}, m->radius * static_cast<float>(environment_rule("STARLING_SPREAD"))};
        if (std::holds_alternative<Skein>(*swarm)) return Path{over_columns(shape, p[1] - 45.0f), 0.0f};
        if (const auto* fleet = std::get_if<Fleet>(swarm)) {
            const std::array<float, 1> level{0.0f};
            return Path{ring(p, fleet->radius, level), 0.0f};
        }
        if (const auto* flight = std::get_if<Flight>(swarm)) {
            const float drop = flight->craft == Craft::Plane ? 60.0f
                               : flight->craft == Craft::Jet ? 300.0f
                                                             : 40.0f;
            return Path{over_columns(shape, p[1] - drop), 0.0f};
        }
        return std::nullopt;
    }
    if (const auto* circle = std::get_if<Circle>(&life.movement)) {
        const std::array<float, 2> heights{-circle->bob, circle->bob};
        return Path{ring(p, circle->radius, heights), 0.0f};
    }
    if (const auto* line = std::get_if<Line>(&life.movement)) {
        const float theta = line->heading * 0.017453292f;
        Path path;
        for (int step = 0; step <= 64; ++step) {
            const float s = -0.5f + static_cast<float>(step) / 64.0f;
            for (float bob : {-line->bob, line->bob})
                path.points.push_back({p[0] + std::cos(theta) * s * line->travel, p[1] + bob,
                                       p[2] - std::sin(theta) * s * line->travel});
        }
        return path;
    }
    if (const auto* route = std::get_if<Route>(&life.movement)) {
        Path path;
        for (const P& q : route->points) path.points.push_back({p[0] + q[0], p[1] + q[2], p[2] - q[1]});
        return path;
    }
    return std::nullopt;
}

std::string far_kind(std::string_view name) {
    std::string_view kind = name;
    if (const std::size_t life = name.rfind("_life_"); life != std::string_view::npos)
        kind = name.substr(life + 6);
    if (const std::size_t underscore = kind.rfind('_'); underscore != std::string_view::npos) {
        const std::string_view tail = kind.substr(underscore + 1);
        if (std::all_of(tail.begin(), tail.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
            kind = kind.substr(0, underscore);
    }
    if (kind == "train" || kind == "car") return "traffic";
    return std::string(kind);
}

float hash_angle(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : name) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    const auto top = static_cast<std::uint32_t>((hash >> 32) >> 8);
    return static_cast<float>(top) * (1.0f / 16777216.0f) * far_two_pi;
}

common::Result<std::vector<Kept>> keep_far(std::vector<Life>& life, const TrackShape& shape) {
    const auto farthest = static_cast<float>(environment_rule("FAR_MOST"));
    std::vector<Kept> out;
    for (Life& node : life) {
        const std::string kind = far_kind(node.name);
        const auto& kinds = life_far();
        const auto entry =
            std::find_if(kinds.begin(), kinds.end(), [&](const LifeFar& k) { return k.kind == kind; });
        if (entry == kinds.end() || !entry->far) continue;
        const auto way = way_of(node, shape);
        if (!way) continue;
        const auto path = path_of(node, shape);
        if (!path) continue;
        const float keeps = *entry->far;
        const Reached came = path_distance(*path, shape);

        std::array<float, 2> direction{};
        const float dx = node.place[0] - shape.centre[0];
        const float dz = node.place[2] - shape.centre[1];
        const float across = std::sqrt(dx * dx + dz * dz);
        if (across > 1.0f) {
            direction = {dx / across, dz / across};
        } else {
            const float theta = hash_angle(node.name);
            direction = {std::cos(theta), std::sin(theta)};
        }

        float moved = 0.0f;
        Reached now = came;
        Life copy = node;
        while (now.distance < keeps) {
            moved += std::max(keeps - now.distance, 1.0f);
            if (moved > farthest)
                return common::fail(
                    fmt::format("the {} '{}' is still {} m from the track (it keeps {} m) after moving {} m "
                                "{}: its path cannot "
                                "keep its distance",
                                kind, node.name, common::display_f32(now.distance),
                                common::display_f32(keeps), common::display_f32(farthest), way_name(*way)));
            copy = moved_copy(node, *way, moved, direction);
            const auto moved_path = path_of(copy, shape);
            now = moved_path ? path_distance(*moved_path, shape) : Reached{};
        }
        if (moved > 0.0f) node = copy;
        out.push_back(
            {node.name, kind, came.distance, came.at, now.distance, now.at, keeps, moved, node.place, *way});
    }
    return out;
}

}  // namespace game::scenery
