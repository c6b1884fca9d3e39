// Built by the compile check of client/tests/tick_rows_compile/CMakeLists.txt:
// case 0 runs the tick's table as it is over the records a tick gathers and
// must compile; case 1 runs a copy of it, the same duties with the same
// records, whose row `room_lets_drive` (which reads the session on a loaded
// track) stands above the gate `on_a_track` that finds it, and the compiler
// must refuse it.
#include "client/app/tick_rows.hpp"

namespace client::app::tick_step {

#if TICK_CASE == 0
constexpr const auto& TABLE = TICK_ROWS;
#elif TICK_CASE == 1
constexpr auto TABLE = rows(
    row<&session::mark_tuned, Tuning, SessionSlot>,
    row<&session::room_lets_drive, Session>,  // above its gate
    gate<&session::on_a_track, SessionSlot>,
    row<&session::frame::note_race_close, Session>,
    gate<&session::has_run, Session>,
    gate<&tick_wire, Session, SessionSlot, Driven, Inputs, Settings, Tuning, SessionRecords, Menus, Sound, Scenario,
         GameState, ClientConfig, Clock>,
    gate<&race_step, Session, Driven, WireInput, Tuning, SessionRecords, Settings, Menus, Sound, Scenario, Clock>,
    row<&session::respawn, Session, Driven, RaceStepped, WireInput>,
    row<&session::wheel_effects, Session, Driven, Tuning, Sound>,
    row<&count_tick, Scenario, SessionSlot, GameState, ClientConfig, Inputs>,
    row<&session::checkpoints, Session, Clock, Driven, RaceStepped>,
    row<&session::water_rings, Session, Driven, Tuning, Clock>,
    row<&session::backdrop_run, Session, Driven, Tuning, SessionRecords, Sound, RaceStepped>,
    row<&green_light, Session, Driven, RaceStepped, SessionRecords, Sound, Scenario, Clock>,
    row<&finish, Session, Driven, RaceStepped, Sound, Hud, Settings, Scenario, Clock, ClientConfig, RoomLink,
        Menus, Account, SessionRecords, Inputs, Tuning>,
    row<&session::upload_tick, Session>,
    rows(gate<&session::run_after_finish, SessionSlot>,
         row<&session::music_cues, MusicCues, Session, Driven, RunState, Sound, Clock>,
         row<&input::rumble, Inputs, Session, RunState, Tuning, Sound, Driven>,
         row<&session::car_sound, Sound, Session, RunState, Tuning, SessionRecords, Cameras, Settings, RaceStepped>));
#endif

void run_the_table(const TickRecords& records);
void run_the_table(const TickRecords& records) { common::steps::run(TABLE, records); }

}  // namespace client::app::tick_step
