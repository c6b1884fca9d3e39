#include "client/scenario/keys.hpp"

#include <limits>

#include "common/panic.hpp"

namespace client::scenario {

void Keyboard::next() {
    if (step == std::numeric_limits<std::uint32_t>::max()) common::panic("attempt to add with overflow");
    step += 1;
    since = now;
}

void campaign_keys(Keyboard& k) {
    using client::input::MenuKey;
    const float elapsed = k.now - k.since;
    switch (k.step) {
        case 0:
            if (k.at_finish_menu && k.track == k.first_track) k.next();
            break;
        case 1:
            if (elapsed > 1.0f) {
                k.menu_keys.push_back(MenuKey::Down);
                k.menu_keys.push_back(MenuKey::Up);
                k.next();
            }
            break;
        case 2:
            if (elapsed > 0.5f) {
                k.menu_keys.push_back(MenuKey::Enter);
                k.next();
            }
            break;
        case 3:
            if (!k.next_in_cup) common::panic("the campaign's first track has a track after it in its cup");
            if (k.track == *k.next_in_cup && k.run.phase == game::race::Phase::Racing) k.next();
            break;
        case 4:
            // Pressed once and let go on the next step: a held pause key
            // would open and close the pause menu on every step.
            if (elapsed > 2.5f) {
                k.actions.emplace_back(client::settings::Action::Menu, true);
                k.done = true;
                k.next();
            }
            break;
        case 5:
            k.actions.emplace_back(client::settings::Action::Menu, false);
            k.done = true;
            k.next();
            break;
        default:
            k.done = true;
            break;
    }
}

void ghost_switch_keys(Keyboard& k) {
    const bool racing_6s = k.run.phase == game::race::Phase::Racing && k.run.racing_ticks >= 1200;
    switch (k.step) {
        case 0:
            if (k.runs >= 1 && racing_6s) {
                k.pick_ghost = "record";
                k.step = 1;
                k.since = k.now;
            }
            break;
        case 1:
            if (k.runs >= 2 && racing_6s) {
                k.actions.emplace_back(client::settings::Action::Restart, true);
                k.next();
            }
            break;
        case 2:
            k.actions.emplace_back(client::settings::Action::Restart, false);
            k.next();
            break;
        case 3:
            if (k.runs >= 3 && racing_6s) {
                k.pick_ghost = "own";
                k.step = 4;
                k.since = k.now;
            }
            break;
        case 4:
            if (k.runs >= 4 && racing_6s) {
                k.done = true;
                k.step = 5;
                k.since = k.now;
            }
            break;
        default:
            break;
    }
}

}  // namespace client::scenario
