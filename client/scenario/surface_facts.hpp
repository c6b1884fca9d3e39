#pragma once
// What a scenario saw of the surfaces' detail in pretty mode: what the
// surface looks applied to the loaded track, and the surfaces drawn (with
// detail among them) when it loaded and in the first drawn frame whose
// counts differed. `SurfaceDetail` wants detail drawn from the start and
// never lost.

#include <optional>
#include <string>
#include <utility>

#include "client/scene/looks/applied.hpp"

namespace client::scenario {

struct SurfaceFacts {
    std::optional<client::scene::surface_look::Applied> applied;
    // At load, and the first frame that differed (a copy of the first until then).
    std::optional<std::pair<client::scene::surface_look::Drawn, client::scene::surface_look::Drawn>> counts;

    // A track finished loading with these.
    void loaded(const client::scene::surface_look::Applied& done,
                const client::scene::surface_look::Drawn& at_load);
    // A drawn frame's counts: kept when they are the first to differ from those at load.
    void drawn(const client::scene::surface_look::Drawn& now);
};

// (passed, "SurfaceDetail: Some(Applied { … }), (surfaces drawn, with
// detail) when the track loaded and in the first frame that differed
// Some(((12, 4), (12, 4)))").
std::pair<bool, std::string> surface_detail(const SurfaceFacts& facts);

}  // namespace client::scenario
