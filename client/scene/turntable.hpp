#pragma once
// Turntables: spinning discs of the track, modelled with a "metal" top and
// perhaps arrows in "plastic_led_yellow". On load the top and arrows give way
// to an LED screen, a child mesh drawing the top's geometry with the
// "turntable" shader, whose arrows show which way the disc turns; it spins
// with the disc. The deck handed back lets the frame shape the arrows.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/sim/movers/mover.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-material/material.hpp"

namespace client::scene::turntable {

struct Deck {
    kelvane_material::MaterialResource material;
    float radius = 0.0f;  // of the top, metres
};

// What of a mover decides a turntable: whether it spins, and its signed
// rate about the vertical (only the sign is read).
struct Turning {
    bool spin = false;
    double rate = 0.0;
};
Turning turning_of(const game::sim::movers::Mover& mover);

// Node name to the names of its surfaces' materials, as the file lists them.
using MaterialNames = std::map<std::string, std::vector<std::string>>;

// None for a pair that is no turntable (not a spin, or no "turntable" in
// the node's name); the deck of a dressed one; a fault of the map as an
// error naming the track and the turntable.
common::Result<std::optional<Deck>> dress(std::string_view track, const Turning& mover,
                                          kelvane_impl::scene::graph::NodeHandle node,
                                          kelvane_impl::scene::graph::Graph& graph,
                                          const MaterialNames& names);

}  // namespace client::scene::turntable
