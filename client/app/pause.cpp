// Pausing play: the menu opens over the track while the session, its runs
// and its scene stay as they are; going on restarts a run that had not
// finished, so time spent in the menu never helps a lap. Which menu opens
// and whether play comes back are the session's (session/session_flow.hpp);
// the app state, the frame's clock and the controls are the game's.
#include "client/app/game.hpp"
#include "client/session/session_flow.hpp"

namespace client::app {

namespace pause_detail {

// Nothing stays held or waits to be taken across the menu, and the mouse
// lets go; the pads' last set is kept so a button still down is no press.
void release(client::input::InputState& input) {
    input.held.clear();
    input.pressed.clear();
    input.analog_active = false;
    input.mouse_buttons = 0;
    input.drag = glm::vec2{0.0f};
}

}  // namespace pause_detail

void Game::pause() {
    session::pause(session, session_records.campaign, menus.menu);
    state = GameState::MainMenu;
    pause_detail::release(inputs.input);
    // The stick that opened the menu moves nothing in it until let go.
    inputs.pad_keep.stick.locked = true;
}

void Game::resume() {
    const session::Resumed resumed = session::resume(session);
    if (!resumed.resumes) return;
    state = GameState::Playing;
    // The time spent in the menu is not simulated.
    frame_records.frame_driver.tick_anchor.reset();
    pause_detail::release(inputs.input);
    if (resumed.restart) inputs.input.press_action(client::settings::Action::Restart);
}

}  // namespace client::app
