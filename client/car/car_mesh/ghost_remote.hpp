#pragma once
// The two cars besides the player's own: the ghost, a replayed run drawn as
// a pale see-through stock car whatever the player's style, and a remote
// driver's car in the driver's style, its body in the driver's own hue when
// the style leaves the colour open.

#include <cstdint>
#include <string>
#include <string_view>

#include "client/car/car_mesh/appearance.hpp"
#include "client/car/car_mesh/car_look.hpp"
#include "client/car/car_mesh/car_nodes.hpp"
#include "game/sim/car/params.hpp"
#include "game/wire/player_id.hpp"
#include "game/wire/style/car_style.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::car::car_mesh {

// The ghost's fixed look: a plain pale stock car with no name, flag or number.
CarAppearance ghost_appearance();

// The ghost under the root `name`: every mesh see-through without shadows,
// fully opaque, with no clear coat or mirror on any of its looks.
CarNodes build_ghost(kelvane_impl::scene::Scene& scene, const game::sim::car::CarParams& params,
                     std::string_view name, const CarLook& look);

// A driver's hue from the player id: well spread over the colour wheel by
// the 32-bit golden ratio, the same for the same id.
Color remote_hue(game::wire::PlayerId id);

// "remote_#7"; "remote_#?" for the id without a number.
std::string remote_root_name(game::wire::PlayerId id);

// A remote driver's car. The style comes from the room, which anyone may
// run: one that does not pass the style check is drawn, with a warning, as
// the stock look in the driver's hue.
CarNodes build_remote_car(kelvane_impl::scene::Scene& scene, const game::sim::car::CarParams& params,
                          const CarLook& look, game::wire::PlayerId id,
                          const game::wire::style::CarStyle& style, const std::string& driver_name,
                          const std::string& country_flag);

}  // namespace client::car::car_mesh
