#pragma once
// What the session draws of the effects around the player's car and the
// track: the car's dust, smoke and marks with the movers' poses they ride
// on, the wheels against the water and the rings they made, the ticks'
// bumper hits and the pieces' sound watchers, and the track's air specks.
// Part of the `Session` (`effects`): the wheel effects are made with the
// player's car and the air at the end of a track's load; their nodes leave
// the scene with the car's and the map's (`clear_from_scene`), never by
// dropping the record.

#include <optional>
#include <vector>

#include "client/effects/wheel_effects/nodes.hpp"
#include "client/session/air.hpp"
#include "client/session/frame/tick_effects.hpp"
#include "client/session/frame/track_effects.hpp"

namespace client::session {

struct Effects {
    // Declared first so that, dropped in reverse, it goes after the wheel
    // effects, as the session has always let them go.
    std::optional<AirRecord> air;  // the track's air specks; none when its air is clear
    // The player's car's dust, smoke and marks; its nodes leave with the car's.
    std::optional<effects::wheel_effects::WheelEffects> wheel;
    effects::wheel_effects::Carriers carriers;  // the movers' poses at the drawn frame
    // The player's wheels against the water, and the rings this frame's
    // ticks made for the water to draw (emptied as each frame begins).
    frame::WaterWatch water_watch;
    std::vector<frame::WaterRing> water_rings;
    frame::TrackEffects track;  // the ticks' bumper hits and the pieces' sound watchers
};

}  // namespace client::session
