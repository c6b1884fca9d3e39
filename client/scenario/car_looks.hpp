#pragma once
// The car-look walk: eight whole looks put on the parked car one after
// another, each photographed six times over 11 s, with what the car model
// says it draws recorded at the first photograph; and `car_looks_live`, the
// check that the car wore each look at once. Between them the looks cover
// paint finishes, patterns, bands and pinstripes, decals of every shape and
// projection, logos, plates, underglow, the mast flag and helmet colours.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/car/car_mesh/car_nodes.hpp"
#include "game/wire/style/car_style.hpp"

namespace client::scenario {

using client::car::car_mesh::DrawnLooks;

struct CarLook {
    std::string_view name;
    game::wire::style::CarStyle style;
};

// "stripes", "roundels", "flames", "camo", "chrome", "chameleon", "sponsors",
// "tiger", each from the stock style.
std::vector<CarLook> car_looks();

// How long (s of the walk's clock) a look with decals waits for its painted
// decal picture before its first photograph.
inline constexpr float DECAL_PICTURE_WAIT_SECS = 30.0f;

// The longest the walk over `looks` can take, in seconds of its clock: six
// photographs 2 s apart from 1 s after a look goes on, a look with decals
// waiting up to DECAL_PICTURE_WAIT_SECS for its picture before the first.
float longest_car_look_walk_secs(std::span<const CarLook> looks);

// The car_looks scenario's tick limit: the longest walk over the eight
// looks, and 5 s (1,000 ticks) for the car to be built and the first look
// put on. The walk goes by the wall clock, and at the scenario's clock rate
// of 1 the run's ticks never run ahead of it (the frame driver steps the
// time that passed, at most, and none while the countdown holds), so the
// limit never cuts a walk short; a walk that ends sooner is judged when it
// ends.
std::uint64_t car_looks_limit_ticks();

// What the walk saw and where it is.
struct CarLookFacts {
    std::vector<std::pair<DrawnLooks, std::string>> seen;  // per look: drawn, the race flag then
    std::optional<float> applied_at;                       // s of the client clock; none while no look is on
    std::size_t index = 0;                                 // the current look
    std::uint32_t shots = 0;                               // photographs of the current look
};

// What the walk asks of the client.
struct CarLookHooks {
    std::function<void(const game::wire::style::CarStyle&)> put_on;  // the settings' style, the car repainted
    std::function<DrawnLooks()> drawn;
    std::function<std::string()> race_flag;
    std::function<void(const std::string&)> photograph;  // a screenshot of that name
};

// One update of the walk at client clock `now` (s); true on the update that
// took the last look's last photograph, when the scenario is to be judged.
bool car_look_walk(CarLookFacts& facts, std::span<const CarLook> looks, float now, const CarLookHooks& hooks);

// Whether every look seen was drawn as asked: (passed, "CarLooksLive: ...").
std::pair<bool, std::string> car_looks_live(std::span<const std::pair<DrawnLooks, std::string>> seen);

}  // namespace client::scenario
