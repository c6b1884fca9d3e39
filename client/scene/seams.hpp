#pragma once
// A stand-in for the look knobs of the settings file, which lands beside the
// track scene: each knob the load reads at the default the settings give it
// (the fog's from the built-in rules, as the knobs take them). The lead
// replaces this with `look_tune::look` at the merge.

#include <span>
#include <string_view>
#include <vector>

#include "client/scene/batch/post_cut.hpp"
#include "game/scenery/fog_shape.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace client::scene_seams {

struct Look {
    float least_sun_degrees = 15.0f;
    float cloud_refresh_secs = 0.25f;
    double fog_height = 0.0;
    double fog_air_height = 0.0;
    double fog_air_depth = 0.0;
};

inline Look look() {
    const game::scenery::FogShape stock = game::scenery::FogShape::stock();
    Look look;
    look.fog_height = stock.height;
    look.fog_air_height = stock.air_height;
    look.fog_air_depth = stock.air_depth;
    return look;
}

// The bumpers land after the batching: until then a track has no bumper
// posts, so the batching cuts nothing out, and nothing is built from the
// cuts. The lead replaces these with `bumpers::posts` and
// `BumperNodes::build` at the merge.
inline std::vector<map_batch::BumperPost> bumper_posts(const game::track::Track&) {
    return {};
}
inline void build_bumpers(kelvane_impl::scene::graph::Graph&, kelvane_impl::scene::graph::NodeHandle,
                          std::span<const map_batch::BumperPost>, std::span<const map_batch::PostCut>,
                          std::string_view) {}

}  // namespace client::scene_seams
