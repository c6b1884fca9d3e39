#pragma once
// The ghost's car in a drawn frame: built in the look of whoever drove the
// recording (the player's own look for the player's best, the record
// holder's for a record run, the pale see-through stock ghost for a shipped
// recording), built again only when that look changes, drawn between its
// last two ticks and cleared away as the player's car drives into it.

#include <cstdint>
#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "client/car/car_mesh/car_nodes.hpp"
#include "client/session/car_nodes.hpp"
#include "client/session/session.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::session::frame {

// Whether the ghost's nodes are to be built (again) for a ghost of `kind`
// wearing `driver`'s look: never built, or built for another kind or driver
// (name, flag and style compared).
bool ghost_rebuild_due(const std::optional<GhostWorn>& worn, std::uint8_t kind,
                       const std::optional<KeptDriver>& driver);

// The look a ghost of `kind` wears; none for the stock see-through ghost.
// The player's own best wears `own`; a kept driver's run wears the driver's
// look, or `own` when the driver is the signed-in player (`account`, the
// account's name when signed in); shipped and unknown recordings wear none.
std::optional<CarAppearance> ghost_look(std::uint8_t kind, const std::optional<KeptDriver>& driver,
                                        const std::string* account, const std::optional<CarAppearance>& own);

// The session's ghost for the frame: its nodes dropped without a ghost run,
// else built in `looks` when due, drawn at the share `alpha` of its tick,
// with its gauges, and as opaque as its distance from the player's drawn
// car (`player_at`) allows.
void place_ghost(Session& session, kelvane_impl::scene::Scene& scene, const CarLooks& looks,
                 glm::vec3 player_at, float alpha, const car::car_mesh::FrameView& view);

}  // namespace client::session::frame
