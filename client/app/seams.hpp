#pragma once
// Stand-ins for the update step's duties that later work on the client object
// fills: the graphics step-down, display upkeep, performance lines,
// exit-after and the debounced settings save; and the scenery table's
// horizon until the scenery tables land.

namespace velarkin_client {

class Game;

namespace app {

void step_down_graphics(Game& game);
// Retro-TV look, render scale, pointer visibility and the shift hint.
void display_upkeep(Game& game, float dt);
void perf_lines(Game& game, float dt);
void exit_after(Game& game);
void save_settings_when_due(Game& game);

// The far plane of the client's camera, m: the scenery table's HORIZON_VIEW.
float horizon_view();

}  // namespace app
}  // namespace velarkin_client
