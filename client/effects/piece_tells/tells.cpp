#include "client/effects/piece_tells/tells.hpp"

#include "client/effects/piece_tells/piece_tells.hpp"

namespace client::effects::piece_tells {

namespace tells_detail {

glm::vec3 v3(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

// The pivot of a tell put at the pose of global body `b`.
void place(kelvane_impl::scene::graph::Graph& graph, kelvane_impl::scene::graph::NodeHandle pivot,
           const game::track::Track& track, const game::race::RunState& run, std::size_t b) {
    const auto& pieces = track.pieces;
    if (b >= pieces.bodies.size()) return;
    const std::size_t piece = pieces.bodies[b].piece;
    if (piece >= run.pieces.pieces.size() || piece >= pieces.pieces.size()) return;
    const std::size_t first = pieces.pieces[piece].bodies.first;
    const auto& bodies = run.pieces.pieces[piece]->bodies;
    if (b < first || b - first >= bodies.size()) return;
    const auto& body = bodies[b - first];
    auto* node = graph.try_get_mut(pivot);
    if (node == nullptr) return;
    const auto& q = body.orientation;
    const glm::quat rotation(static_cast<float>(q.w.to_f64()), static_cast<float>(q.x.to_f64()),
                             static_cast<float>(q.y.to_f64()), static_cast<float>(q.z.to_f64()));
    node->base_mut().local_transform_mut().set_local_position(v3(body.position)).set_local_rotation(rotation);
}

}  // namespace tells_detail

std::optional<std::uint64_t> features_clock(std::uint64_t tick) {
    // The features' clock starts when the countdown ends.
    if (tick < game::sim::bodies::countdown_ticks) return std::nullopt;
    return tick - game::sim::bodies::countdown_ticks;
}

void show_tells(PieceTells& tells, kelvane_impl::scene::Scene& scene, const game::track::Track& track,
                const game::race::RunState& run, std::uint64_t tick) {
    auto& graph = scene.graph;
    const auto& features = track.pieces.features;
    const auto& state = *run.pieces.features;
    const std::optional<std::uint64_t> clock = features_clock(tick);
    for (piece_tells::LaunchPad& pad : tells.pads) {
        if (pad.thruster < features.thrusters.size())
            tells_detail::place(graph, pad.pivot, track, run, features.thrusters[pad.thruster].body);
        const auto cycle =
            clock ? piece_tells::pad_cycle(pad.thruster, features, state, *clock) : std::nullopt;
        const piece_tells::PadLamps lamps = piece_tells::pad_lamps(cycle);
        pad.light(graph, lamps.lit, lamps.colour, tells.lamps);
    }
    for (piece_tells::FlipperLamp& lamp : tells.flipper_lamps) {
        if (lamp.thruster < features.thrusters.size())
            tells_detail::place(graph, lamp.pivot, track, run, features.thrusters[lamp.thruster].body);
        const auto colour = clock ? piece_tells::flipper_colour(lamp.thruster, features, state, *clock)
                                  : piece_tells::LampColour::Dark;
        lamp.light(graph, colour, tells.lamps);
    }
    tells.animate(graph, track.pieces, run.pieces, clock, &*scene.rendering_options);
}

}  // namespace client::effects::piece_tells
