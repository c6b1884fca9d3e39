#pragma once
// The track's ropes and chains drawn: two meshes, "ropes" and "chains",
// whose vertices are rewritten every frame from the simulated rope points,
// smoothed along a Catmull-Rom curve, their two ends following the bodies
// they hang on between ticks.
//
//   auto ropes = ropes::build(track, name, graph, root);   // at the load
//   ropes->place(graph, pieces, before, alpha);             // each frame

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "common/error.hpp"
#include "game/sim/bodies/pieces_run.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"

namespace client::scene {

// One end of a drawn link: on a body (its offset in the body's frame) or a
// fixed point of the map.
struct RopeEnd {
    std::uint8_t tag = 0;  // 0 on a body, 1 a fixed point
    glm::vec3 position{0.0f};
    std::uint64_t body = 0;  // the track's body index, when on a body
};

struct Rope {
    RopeEnd body_end;
    RopeEnd anchor_end;
    std::uint64_t group = 0;
    std::uint64_t group_first_body = 0;
    std::uint64_t first_point = 0;
    std::uint64_t point_count = 0;
    std::uint32_t links = 0;  // chain links; 0 for a rope
    std::uint64_t first_vertex = 0, vertex_count = 0;
    float thickness = 0.0f;
    std::uint8_t kind = 0;  // 0 rope, 1 chain: also its mesh's index
};

struct RopeBatch {
    std::vector<kelvane_impl::scene::mesh::vertex::StaticVertex> vertices;
    kelvane_impl::scene::graph::NodeHandle node;
};

struct Ropes {
    std::vector<Rope> ropes;
    std::array<RopeBatch, 2> meshes;
    std::vector<glm::vec3> points, curve;
    std::vector<float> lengths;

    // Rewrites both meshes from the run's rope points: `before` holds every
    // body's pose before the last tick in track order (empty when unknown),
    // `alpha` how far the frame lies past it.
    void place(kelvane_impl::scene::graph::Graph& graph,
               std::span<const game::sim::Shared<game::sim::bodies::PieceRun>> pieces,
               std::span<const game::sim::bodies::BodyPose> before, float alpha);
};

namespace ropes {

inline constexpr std::string_view log_target = "velarkin_client::ropes";

// Vertices of a rope of `segments` simulated segments: 9 a ring, three
// rings a segment and one more.
std::uint64_t rope_vertices(std::uint64_t segments);
inline constexpr std::uint64_t chain_link_vertices = 133;

// The chain links drawn along a chain: floor(length / (1.15 × thickness)),
// 0 for a negative or undefined quotient; refused when their vertices would
// not fit a mesh's 32-bit indices.
common::Result<std::uint32_t> chain_links(std::string_view track, float length, float thickness);

// The smoothed curve through the drawn points: three points a segment and
// the last point.
void curve_through(std::span<const glm::vec3> points, std::vector<glm::vec3>& curve);

common::Result<Ropes> build(const game::track::Track& track, std::string_view name,
                            kelvane_impl::scene::graph::Graph& graph,
                            kelvane_impl::scene::graph::NodeHandle root);

}  // namespace ropes
}  // namespace client::scene
