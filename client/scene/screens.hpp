#pragma once
// Screens: meshes of a map drawn by one of the game's own shaders instead of
// the map's materials, marked by "shader_dynamic_" or "shader_no_shadow_"
// and the kind in their node name (the two prefixes mean the same). The node
// pass hands every such mesh to `dress`, which picks the shader, makes or
// reuses its material in the load's cache, rewrites the vertex data the kind
// needs, and gives every surface that material, drawn forward without
// shadows:
// - pad screens learn the size of their piece in metres per screen unit,
//   and show their pad's row of the pads atlas or, on a speed band, the
//   band's sign;
// - belts learn their width, so their texture keeps its proportions on a
//   belt of any width;
// - sign screens' billboards are given their pictures.
// A screen whose geometry cannot be read as its kind needs is a fault of
// the map, given back as an error naming the track and the node.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "common/error.hpp"
#include "game/scenery/speed_bands.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-math/triangle.hpp"

namespace client::scene::screens {

// In the order the node pass tests them.
enum class Kind { LedPanel, Sea, Belt, PadScreen, SignScreen };
inline constexpr std::array<std::string_view, 5> kind_names{"led_panel", "sea", "belt", "pad_screen",
                                                            "sign_screen"};

// The kind a lower-cased node name marks, if any.
std::optional<Kind> kind_of(std::string_view lowered);

// The cache of the load's screen materials, by shader name.
using Materials = std::map<std::string, kelvane_material::MaterialResource>;

// What the screens of one load share.
struct Load {
    std::string track;
    Materials materials;
    std::unordered_map<std::uint64_t, kelvane_impl::scene::mesh::surface::SurfaceResource> copies;
    std::vector<game::scenery::SpeedBand> bands;
    bool miles = false;
    std::uint32_t round_to = 1;
};

// The sample at count / 2 of the samples sorted in the total order: the
// upper of the two middle ones for an even count. Not for an empty list.
float upper_median(std::vector<float> samples);

// The size of each vertex's piece, (length, width) in metres per unit of
// u and of v, measured from the edges that run along one screen axis only.
common::Result<std::vector<glm::vec2>> pad_sizes(std::span<const glm::vec3> world,
                                                 std::span<const glm::vec2> screen,
                                                 std::span<const kelvane_math::TriangleDefinition> triangles,
                                                 std::string_view track, std::string_view name);
// The same written into TexCoord0 of one geometry, positions taken into the
// world by the node's transform.
common::Result<void> pad_screen_sizes(kelvane_impl::scene::mesh::surface::SurfaceData& data,
                                      const glm::mat4& global_transform, std::string_view track,
                                      std::string_view name);

// Each belt vertex's new coordinates: (u, distance across from the middle
// line) and (half width, 0).
struct BeltVertex {
    glm::vec2 coordinates{0.0f};
    glm::vec2 half_width{0.0f};
};
common::Result<std::vector<BeltVertex>> belt_coordinates(
    std::span<const glm::vec3> positions, std::span<const glm::vec2> belt,
    std::span<const kelvane_math::TriangleDefinition> triangles, std::string_view track,
    std::string_view name);
common::Result<void> belt_across_in_metres(kelvane_impl::scene::mesh::surface::SurfaceData& data,
                                           std::string_view track, std::string_view name);

// Dresses a screen mesh of the given kind; `written` is its node's name.
common::Result<void> dress(kelvane_impl::scene::mesh::Mesh& mesh, Kind kind, std::string_view written,
                           Load& load);

// Applies a change to a material just made from a shader file; one that is
// not loaded is a broken invariant.
void edit(const kelvane_material::MaterialResource& resource,
          const std::function<void(kelvane_material::Material&)>& change);

}  // namespace client::scene::screens
