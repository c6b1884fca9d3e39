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
    row<&session::mark_tuned>,
    row<&session::room_lets_drive>,  // above its gate
    gate<&session::on_a_track>,
    row<&session::frame::note_race_close>,
    gate<&session::has_run>,
    gate<&tick_wire>,
    gate<&race_step>,
    row<&session::respawn>,
    row<&session::wheel_effects>,
    row<&count_tick>,
    row<&session::checkpoints>,
    row<&session::water_rings>,
    row<&session::backdrop_run>,
    row<&green_light>,
    row<&finish>,
    row<&session::upload_tick>,
    rows(gate<&session::run_after_finish>,
         row<&session::music_cues>,
         row<&input::rumble>,
         row<&session::car_sound>));
#endif

void run_the_table(const TickRecords& records);
void run_the_table(const TickRecords& records) { common::steps::run(TABLE, records); }

}  // namespace client::app::tick_step
