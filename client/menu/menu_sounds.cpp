#include "client/menu/menu_sounds.hpp"

namespace client::menu {

std::optional<MenuSound> main_menu_sound(MenuKey key, bool answered, bool text_changed) {
    switch (key) {
        case MenuKey::Enter:
            return MenuSound::Select;
        case MenuKey::Escape:
            return MenuSound::Back;
        case MenuKey::Backspace:
            if (answered || text_changed) return MenuSound::Back;
            return std::nullopt;
        case MenuKey::Up:
        case MenuKey::Down:
        case MenuKey::Left:
        case MenuKey::Right:
            if (answered || text_changed) return MenuSound::Move;
            return std::nullopt;
    }
    return std::nullopt;
}

void send_menu_sound(const client::audio::blip::Link* link, MenuSound sound) {
    if (link == nullptr) return;
    // A stopped mix gives the byte back; there is nobody left to hear it.
    (void)link->send(sound);
}

}  // namespace client::menu
