#pragma once
// The --exit-after limit, late in every update step (upkeep.cpp): past it,
// a scenario without its verdict ends with "[TEST] {} TIMEOUT", anything
// else leaves its track and ends.
//
//   app::exit_after(records, now, started_at);
//
// Apart from upkeep.hpp because the frame's records include that one, and
// the records this takes are the frame's among them.

#include "client/app/flows.hpp"
#include "client/app/update_values.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app {

// Past the limit: the limit and the scenario's verdict read, the settings
// written, then the track left and the process ended (asked).
using ExitingAfter =
    flows::Records<ClientConfig, GameHooks, ScenarioSlot, flows::SettingsSaving, flows::GameSettings,
                   flows::AccountRecords, flows::RoomLink, SessionSlot, flows::MenuRecords, Asked>;

// Ends the process once --exit-after has passed: status 2 with "[TEST] {}
// TIMEOUT" for a scenario without its verdict, else 0 after flushing the
// settings and leaving the track.
void exit_after(const ExitingAfter& records, Now now, StartedAt started_at);

}  // namespace client::app
