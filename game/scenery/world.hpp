#pragma once
// What the scene build needs of a map file beyond what the simulation reads:
// where every node stands in the world, which materials each mesh node
// draws with, which surface look a material takes, which tiles are pool
// tiles, the world the map stands in (ground, sea, time of day, world
// sounds) and the look of its water volumes.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/track/node_matrix.hpp"
#include "game/track/surface_kind.hpp"
#include "gltf/document.hpp"
#include "gltf/glb.hpp"

namespace game::scenery {

struct NodeInWorld {
    std::uint32_t node = 0;   // index into the document's nodes
    track::NodeMatrix world;  // local space to the world
};

// Every node reachable from the file's scenes, depth first: the last root
// first and, under every node, the last child first. A node reachable twice
// is listed twice.
std::vector<NodeInWorld> nodes_in_world(const gltf::Document& doc);

// The surface kind whose look a material draws with, or none.
std::optional<track::SurfaceKind> surface_look_kind(std::string_view material);

// Whether a name (as the caller chooses: mesh or material) names a pool tile:
// "<surface>..._pooltile" with an optional modelling-tool suffix.
bool is_pool_tile(std::string_view name);

// Mesh node name → the names of its materials, in primitive order.
using SurfaceMaterials = std::map<std::string, std::vector<std::string>, std::less<>>;

common::Result<SurfaceMaterials> surface_materials_from_gltf(gltf::Bytes bytes, std::string_view map);

enum class WorldGround { Land, Island, None };
enum class TimeOfDay { Day, Dusk, Night, Space };

struct Sea {
    std::string name;
    std::array<float, 3> sea_color{};  // sRGB, 0 to 1
    float sea_swell = 0.0f;            // not negative
    float sea_level = 0.0f;            // metres

    bool operator==(const Sea&) const = default;
};

struct SoundMarker {
    std::string name;           // the node's name
    std::string sound_source;   // a row of the client's sound sources
    float sound_radius = 0.0f;  // metres, finite, not negative

    bool operator==(const SoundMarker&) const = default;
};

struct World {
    std::string world = "none";
    WorldGround world_ground = WorldGround::None;
    std::optional<Sea> sea;
    std::optional<std::array<float, 3>> water_color;  // water that names no sea, sRGB
    TimeOfDay time_of_day = TimeOfDay::Day;
    std::vector<SoundMarker> sounds;  // in node order

    bool operator==(const World&) const = default;
};

common::Result<World> world_from_gltf(gltf::Bytes bytes, std::string_view map);

enum class WaterVolumeLook : std::uint8_t { Natural = 0, Pool = 1 };

struct WaterNode {
    std::uint32_t node = 0;
    std::array<float, 3> position{};  // world position of the mesh's centre
    WaterVolumeLook look = WaterVolumeLook::Natural;

    bool operator==(const WaterNode&) const = default;
};

// The map's water volumes, in the order of `nodes_in_world`.
common::Result<std::vector<WaterNode>> water_nodes(gltf::Bytes bytes, std::string_view map);

// One node's look: natural unless its extras say "water_look": "pool".
common::Result<WaterVolumeLook> look_of(const gltf::Node& node, std::string_view node_name,
                                        std::string_view map);

// A point through a node matrix in single precision, the fourth row unused:
// row i is ((c0[i]·x + c1[i]·y) + c2[i]·z) + c3[i].
std::array<float, 3> apply_point(const track::NodeMatrix& m, const std::array<float, 3>& p);

// The name's modelling-tool suffix dropped and ASCII letters lowered.
std::string lowered_key(std::string_view name);

}  // namespace game::scenery
