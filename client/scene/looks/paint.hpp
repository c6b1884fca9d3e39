#pragma once
// Road paint fitted to ground that is drawn with a depth. A map draws its
// lines as geometry laid on or just above the ground, on surfaces whose
// material name begins with "paint_". Gravel, grass, turf, sand, snow and
// mud draw a volume above their surface, so paint there is lifted by the
// volume's depth onto its top; paint wholly on grass or turf is painted
// onto the blades instead (a new surface with a blade detail material made
// from the paint's own); paint under the belts, pads and speed bands is
// taken away. The ground under each paint vertex is found by casting along
// the paint's normal against the track's collision world.
//
// Shared surface data is changed once, however many meshes use it; every
// mesh that uses it gets the same blade surfaces and stops casting shadows
// when its paint was lifted. A map whose paint cannot be settled (no
// positions, a transform that cannot be inverted, paint on grass with no
// grass colour to paint with, positions that are not numbers) is refused
// with a sentence that names the map first.

#include <cstdint>
#include <span>
#include <string_view>

#include <glm/vec3.hpp>

#include "client/scene/looks/surface_look.hpp"
#include "common/error.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace client::scene::surface_look {

struct PaintSettled {
    std::uint64_t lifted_vertices = 0;
    std::uint64_t blade_triangles = 0;
    std::uint64_t taken_triangles = 0;
    friend bool operator==(const PaintSettled&, const PaintSettled&) = default;
};

// The look's pull towards its own colour baked into its colour scale
// against the ground's colour g, channel by channel mix(scale · g, pull,
// amount) / max(g, 0.001), and the pull then cleared: blades painted with
// the paint's colour keep the ground's tone.
DetailLook baked_against(DetailLook look, glm::vec3 ground);

common::Result<PaintSettled> settle_on_volumes(kelvane_impl::scene::graph::Graph& graph,
                                               kelvane_impl::scene::graph::NodeHandle root,
                                               std::span<const std::uint8_t> glb, std::string_view map,
                                               const game::track::Track& track);

}  // namespace client::scene::surface_look
