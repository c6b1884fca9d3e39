#include "client/menu/menu_records.hpp"

#include <variant>

#include "client/menu/menu_sounds.hpp"

namespace client::menu {

MenuAction MenuRecords::on_key(MenuKey key, const MenuEnv& env, const audio::blip::Link* sounds) {
    const common::OwnText before = menu.look(env).text;
    MenuAction action = menu.on_key(key, env);
    const bool answered = !std::holds_alternative<act::Nothing>(action);
    const bool changed = !answered && menu.look(env).text != before;
    if (const auto sound = main_menu_sound(key, answered, changed)) send_menu_sound(sounds, *sound);
    return action;
}

}  // namespace client::menu
