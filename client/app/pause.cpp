// Pausing play: the menu opens over the track while the session, its runs
// and its scene stay as they are; going on restarts a run that had not
// finished, so time spent in the menu never helps a lap.
#include "client/app/game.hpp"
#include "client/content/cups.hpp"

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
    // A campaign track driven alone opens its own cup, to pick the next one;
    // a room's menu is the room's.
    if (session && session->campaign_index && (!session->net || session->backdrop)) {
        open_cup_of_track(*session->campaign_index);
    } else {
        menus.menu.screen = ::client::menu::Screen::Root;
    }
    state = GameState::MainMenu;
    pause_detail::release(inputs.input);
    // The stick that opened the menu moves nothing in it until let go.
    inputs.pad_keep.stick.locked = true;
}

void Game::open_cup_of_track(std::size_t campaign_index) {
    const auto [cup, place] = ::client::content::campaign::cup_of(static_cast<std::uint32_t>(campaign_index));
    menus.menu.campaign_cursor = cup;
    menus.menu.cup_cursor = place;
    // Opening the campaign keeps this place rather than the player's progress.
    menus.menu.campaign_opened = true;
    menus.menu.screen = ::client::menu::Screen::Cup;
}

void Game::resume() {
    if (!session || !session->track || session->backdrop) return;
    state = GameState::Playing;
    // The time spent in the menu is not simulated.
    frame_records.frame_driver.tick_anchor.reset();
    pause_detail::release(inputs.input);
    const session::Session& s = *session;
    if (s.run && s.run->phase != game::race::Phase::Finished)
        inputs.input.press_action(client::settings::Action::Restart);
}

}  // namespace client::app
