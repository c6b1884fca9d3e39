#pragma once
// The menu backdrop's side of a session: whether the session is the one
// behind the menu, the recording its car replays and the car driving it.
// Filled by backdrop_session and the backdrop's drives (backdrop.hpp) and
// stepped by the frame; dropped with the session. The car's nodes leave the
// scene with the session's other cars, never by dropping the record.

#include <cstdint>
#include <optional>
#include <vector>

#include "client/session/backdrop.hpp"
#include "client/session/car_nodes.hpp"
#include "game/race/run_state.hpp"
#include "game/wire/wire_input.hpp"

namespace client::session {

struct BackdropSide {
    bool on = false;           // the session is the one behind the menu
    bool unrecorded = false;   // the backdrop shows its track without a car
    bool ghost_asked = false;  // the record run of the backdrop's track was asked for
    std::optional<std::vector<game::wire::WireInput>> inputs;
    std::optional<game::race::RunState> run;
    std::optional<CarNodes> car;
    std::optional<KeptDriver> driver;   // the record holder whose look the backdrop car wears
    std::optional<CarAppearance> look;  // the look the backdrop car's nodes were built with
    std::optional<std::uint64_t> end_tick;
    Pose pose;  // the backdrop car at the start of the last tick
};

}  // namespace client::session
