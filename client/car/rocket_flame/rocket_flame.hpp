#pragma once
// The rocket booster's look: two exhaust bells under the tail and the flame
// that burns from their mouths while the booster fires. The bells are plain
// static geometry; the flame is 16 vertices a car (a plume quad and a glow
// quad per mouth) that the flame shader shapes from the mouth, the corner,
// the quad's kind and a seed.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "game/sim/car/params.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-material/shader/shader.hpp"

namespace client::car::rocket_flame {

using StaticVertex = kelvane_impl::scene::mesh::vertex::StaticVertex;
using SurfaceResource = kelvane_impl::scene::mesh::surface::SurfaceResource;

inline constexpr const char* flame_shader_path = "data/shaders/rocket_flame.ron";
inline constexpr float mouth_radius = 0.068f;

// The exhaust's axis in car space: backwards, tilted 0.16 rad down.
inline constexpr glm::vec3 exhaust_axis{0.0f, -0.15931821f, -0.98722726f};

// A mesh under construction.
struct Skin {
    std::vector<StaticVertex> vertices;
    std::vector<std::array<std::uint32_t, 3>> triangles;

    // The skin as surface data with tangents.
    SurfaceResource surface() const;
};

// The two mouth centres, left first, under the tail. The underside is read
// from the main hull's planes no farther back than the main hull reaches;
// the mouths themselves stay at the body box's tail. Booster smoke leaves
// from here too.
std::pair<glm::vec3, glm::vec3> mouths(const game::sim::car::CarParams& params);

// Both bells: the outer faces with their lips, and the inner faces.
struct Bells {
    Skin outer, inner;
};
Bells bells(glm::vec3 first, glm::vec3 second);

// The flame's vertices: per mouth a plume quad and a glow quad.
SurfaceResource flame_surface(const std::array<glm::vec3, 2>& mouth_points);

// A new shader resource of the flame shader file.
kelvane_material::shader::ShaderResource flame_shader();

// What the flame material gets each frame while burning.
struct FlameValues {
    float length = 0.0f, heat = 0.0f, time = 0.0f;
};
FlameValues flame_values(float strength, float time);

}  // namespace client::car::rocket_flame
