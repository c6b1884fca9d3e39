#pragma once
// A track marks its pinball bumpers and bouncy rails with bumper zones. Each
// zone whose box has a bumper's shape becomes a post: round when its two
// level sides are alike and at most 6 m across, a rail when one level side
// is at least three times the other. A post's box is the zone's, reaching
// further down (below the drawn bumper, so its foot is cut too), and its up
// row always points upwards. The list keeps the zones' order: bumper n is
// post n − 1 in every node name and log line. Pure; no zone can fail.

#include <span>
#include <vector>

#include "client/scene/batch/post_cut.hpp"
#include "game/sim/environment/surface_motion.hpp"

namespace client::effects::bumpers {

using BumperPost = scene::map_batch::BumperPost;
using BumperKind = scene::map_batch::BumperKind;
// The box a post cuts, kept as a drawn bumper's hit box: the post itself,
// whose kind the cut ignores.
using BumperCut = scene::map_batch::BumperPost;

// The material-name fragments a rail is drawn with, in this order.
inline constexpr std::string_view led_fragment = "plastic_led_magenta";
inline constexpr std::string_view rubber_fragment = "plastic_tyre";

std::vector<BumperPost> posts(std::span<const game::sim::SurfaceZone> zones);

// The centres of the round posts among them, in the zones' order.
std::vector<glm::vec3> round_centres(std::span<const game::sim::SurfaceZone> zones);

}  // namespace client::effects::bumpers
