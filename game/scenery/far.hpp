#pragma once
// Far scenery: the ambient life around a track keeps its distance from the
// track's solids and from the air a car can reach over them. The track is
// measured once as a grid of columns grouped in blocks; every life node whose
// path comes too near is moved out, up or onto a wider circle until it keeps
// the distance its kind gives in life_kinds.csv.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/scenery/life.hpp"
#include "game/sim/collision/triangle.hpp"

namespace game::scenery {

// One column of the track over a square cell, its top raised by FAR_AIR.
struct Column {
    float x0 = 0.0f, low = 0.0f, z0 = 0.0f, x1 = 0.0f, high = 0.0f, z1 = 0.0f;
    bool operator==(const Column&) const = default;
};

struct Block {
    std::array<std::int32_t, 2> index{};  // (i, k) of the block
    std::vector<Column> columns;          // in cell order
    std::array<float, 6> box{};           // min x, y, z, max x, y, z
};

struct TrackShape {
    std::vector<Block> blocks;      // by block index, i first
    std::array<float, 2> centre{};  // middle of all columns in x and z
    float top = 0.0f;               // the greatest column high

    // Measures the track's static triangles. A track without any is refused;
    // rules that are not over 0 stop the program.
    static common::Result<TrackShape> of(std::span<const sim::collision::Triangle> triangles);
    // The same from corner triples already in single precision.
    static common::Result<TrackShape> of_corners(
        std::span<const std::array<std::array<float, 3>, 3>> triangles);

    // The least distance from a point to any column.
    float distance(const std::array<float, 3>& p) const;
};

enum class Way { Out, Wider, Up };

std::string_view way_name(Way way);  // "Out", "Wider", "Up"

struct Path {
    std::vector<std::array<float, 3>> points;
    float reach = 0.0f;  // the room the node fills around its points
};

struct Kept {
    std::string name;
    std::string kind;
    float came = 0.0f;
    std::array<float, 3> came_at{};
    float now = 0.0f;
    std::array<float, 3> now_at{};
    float keeps = 0.0f;
    float moved = 0.0f;
    std::array<float, 3> place{};
    Way way = Way::Out;
};

// The life kind a node name gives: the text after its last "_life_", a
// trailing "_<digits>" dropped; trains and cars are traffic.
std::string far_kind(std::string_view name);

// The points a life node passes through, or none for life without a path.
std::optional<Path> path_of(const Life& life, const TrackShape& shape);

// 64 points on a horizontal circle for each height, in turn.
std::vector<std::array<float, 3>> ring(const std::array<float, 3>& centre, float radius,
                                       std::span<const float> heights);

// Moves every life node that comes too near; one record per node that has a
// distance to keep, in list order. A node that cannot be moved clear within
// FAR_MOST metres is refused.
common::Result<std::vector<Kept>> keep_far(std::vector<Life>& life, const TrackShape& shape);

// The direction a node at the track's centre moves out along, as an angle
// from its name's hash.
float hash_angle(std::string_view name);

}  // namespace game::scenery
