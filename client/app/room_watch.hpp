#pragma once
// Following and watching the room's races as the game runs them: the
// session's step (session/spectate/), then what it asks of the game (a run
// started, the camera placed afresh, the car's sound hushed) and the
// scenario's hook with what the step returned. `follow_room` and
// `watch_room` are flows of the game (flows.hpp):
//
//   client::app::follow_room(records, hud_records.standings, now);  // a room state or standings came
//   client::app::watch_room(records, now);                          // every playing update in a room
#include "client/app/flows.hpp"
