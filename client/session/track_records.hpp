#pragma once
// The player's best on the loaded track as a finish changes it: the finished
// run offered to the records folder, and the session's `personal_best`
// lowered when the run beat it.

namespace velarkin_client {
class Game;
}

namespace client::session {

// After a finished run of a stock car: offers it as the track build's
// personal best; true when it was kept.
bool offer_finished_run(velarkin_client::Game& game);

}  // namespace client::session
