#pragma once
// One flag on a car: a thin mast standing on the body with a cloth pinned to
// it (cloth.hpp), drawn as a double-sided mesh that shows the flag's picture
// from the flag atlas on both faces; the mast bends with the cloth's tip
// deflection.
//
//   auto flag = CarFlag::build(graph, body, {-0.5f, 0.775f, -1.3f}, true, 0.0f, top, "de",
//                              cloth_material, mast_material);
//   // once per drawn frame, after the car's global transforms are current:
//   flag->advance(graph, frame_seconds, car_velocity);
//
// A frame runs as many 1/120 s substeps as its time holds (at most 0.05 s
// of it counts), so the cloth moves the same whatever the frame rate. The
// first frame after the build, a car that jumped farther than its speed
// explains, or a cloth gone non-finite lays the flag out afresh and lets it
// settle. Both meshes keep fixed vertex buffers (352 and 91 vertices) that
// each frame rewrites in place.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/car/car_flag/cloth.hpp"
#include "client/car/car_mesh/sculpted.hpp"
#include "client/car/car_mesh/shapes.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-material/material.hpp"

namespace client::car::car_flag {

using NodeHandle = kelvane_impl::scene::graph::NodeHandle;
using StaticVertex = car_mesh::StaticVertex;

inline constexpr std::size_t cloth_vertex_count = 2 * cloth_particles;  // front, then back
inline constexpr std::size_t cloth_triangle_count = 600;
inline constexpr std::size_t mast_vertex_count = 91;
inline constexpr std::size_t mast_triangle_count = 136;
inline constexpr float mast_radius = 0.012f;

struct CarFlag {
    Cloth cloth;
    std::array<glm::vec3, cloth_particles> local_positions{};  // the particles in the pivot's space
    std::vector<StaticVertex> cloth_vertices;                  // 352
    std::vector<StaticVertex> mast_vertices;                   // 91
    const car_mesh::BodyTop* body_top = nullptr;
    NodeHandle parent, pivot, cloth_node, mast_node;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // the pivot's lean
    glm::vec3 foot{0.0f};                        // in the parent's space
    float length = 0.0f;                         // the mast, foot to top

    // The flag under `parent`, its mast standing from `foot` and leaning by
    // `lean` (radians, about the parent's z axis) up to the height `top`;
    // big flags are 0.68 × 0.51 m, small ones 0.4 × 0.3 m. None, with both
    // materials let go and no node made, when the key names no flag. A mast
    // no taller than its flag stops the program.
    static std::optional<CarFlag> build(kelvane_impl::scene::graph::Graph& graph, NodeHandle parent,
                                        glm::vec3 foot, bool big, float lean, float top, std::string_view key,
                                        kelvane_material::MaterialResource cloth_material,
                                        kelvane_material::MaterialResource mast_material);

    // One drawn frame of `frame_seconds` with the car moving at
    // `car_velocity` (world): steps the cloth and rewrites both meshes. A
    // parent whose world matrix is singular (scaled to zero) leaves the
    // flag as it was.
    void advance(kelvane_impl::scene::graph::Graph& graph, float frame_seconds, glm::vec3 car_velocity);
};

// The mast's 91 vertices (emptied first), foot at the origin along +y, the
// tip deflected by `bend` (the pivot's space).
void mast_tube(glm::vec3 bend, std::vector<StaticVertex>& vertices, float length);

}  // namespace client::car::car_flag
