// Pausing play: the menu opens over the track while the session, its runs
// and its scene stay as they are; going on restarts a run that had not
// finished, so time spent in the menu never helps a lap. Which menu opens
// and whether play comes back are the session's (session/session_flow.hpp);
// the app state, the frame's clock and the controls are the game's.
#include "client/app/flows.hpp"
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

void pause(const Pausing& r) {
    client::input::InputRecords& inputs = r.get<client::input::InputRecords>();
    session::pause(r.get<SessionSlot>(), r.get<session::SessionRecords>().campaign,
                   r.get<client::menu::MenuRecords>().menu);
    r.get<GameState>() = GameState::MainMenu;
    pause_detail::release(inputs.input);
    // The stick that opened the menu moves nothing in it until let go.
    inputs.pad_keep.stick.locked = true;
}

void resume(const Resuming& r) {
    const session::Resumed resumed = session::resume(r.get<SessionSlot>());
    if (!resumed.resumes) return;
    r.get<GameState>() = GameState::Playing;
    // The time spent in the menu is not simulated.
    r.get<FrameRecords>().frame_driver.tick_anchor.reset();
    client::input::InputState& input = r.get<client::input::InputRecords>().input;
    pause_detail::release(input);
    if (resumed.restart) input.press_action(client::settings::Action::Restart);
}

void Game::pause() { client::app::pause(game_records(*this)); }

void Game::resume() { client::app::resume(game_records(*this)); }

}  // namespace client::app
